/*
 * Plain value types carry Cogilog rows to the lists, matching and export that use them. The
 * client, product and family types have equality and a qHash over their whole field set, with
 * texts in canonical form, so they can be keys in QSet or QHash. The category and account types
 * offer only their id through identity(), and the rate offers neither. ClientInfo keeps absence
 * apart from zero or empty text by making each field optional. The macro after it repeats its
 * fields in the same order with a kind, so the two lists have to change together.
 */
#pragma once

#include "records/decimal.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

// Rows read from the Cogilog database. They are never written back.

// A Cogilog client as the client lists show it and the matching compares it.
struct ClientCogilog {
    // Takes part in equality and hash, so two clients with identical texts but ids 12 and 13 stay
    // distinct. A default-built client has 0 here, which cannot be told from a stored 0;
    // ClientInfo::id is optional and can.
    qint64 id = 0;
    // This type does not normalise its texts; the canonical form is made only while comparing or
    // hashing. Code that compares nom1 directly with QString's own == may therefore disagree with
    // the struct's ==.
    QString nom1;
    QString nom2;
    QString code;
    // Stands before num and voie here but after them in ClientInfo, so copy between the two types
    // by name. The neighbours are QStrings too, and a positional initialiser in the wrong order
    // would still compile.
    QString compad1;
    // Text rather than a number, so a value such as "12 bis" fits. The JSON value must be a text
    // as well: "12" is accepted, a bare 12 is refused.
    QString num;
    QString voie;
    // As text, a code such as 01000 keeps its leading zero; an integer would turn it into 1000.
    QString cp;
    QString ville;
    // Comes before cnom, the reverse of the order in ClientInfo.
    QString cprenom;
    QString cnom;

    // Every one of the eleven keys is required: "id" a JSON integer, the others
    // texts. On failure returns nothing and, when error is given, names the key
    // and the reason.
    static std::optional<ClientCogilog> fromJson(const QJsonObject &object, QString *error = nullptr);

    // Compares id first, then the ten texts, and stops at the first difference. This is equality
    // of content: the same client read before and after a change of address gives two unequal
    // values.
    friend bool operator==(const ClientCogilog &a, const ClientCogilog &b);
    // Derived from ==, so the two cannot drift apart when a field is added.
    friend bool operator!=(const ClientCogilog &a, const ClientCogilog &b) { return !(a == b); }
};
// Qt's containers find this by argument-dependent lookup, so it has to stay in the struct's
// namespace. They pass their own seed; the default 0 serves direct calls. A hash depends on its
// seed, so do not store one or compare it with a hash made from another seed.
size_t qHash(const ClientCogilog &client, size_t seed = 0);

// A Cogilog product.
struct ProduitCogilog {
    // One of six compared fields, so a shared id does not make two products equal. To follow one
    // product across reads, compare the ids explicitly.
    qint64 id = 0;
    QString nom;
    QString code;
    // A plain number: nothing in this type looks the family up or checks that it exists.
    qint64 idfamille = 0;
    // The only field here of type Decimal; its own == and hash decide when two prices count as the
    // same.
    Decimal prix;
    // Counts in equality and hash: product 7 with stock 5 and the same product with stock 4 are
    // two different keys. The type is signed, so a negative stock can be held.
    qint64 stock = 0;

    friend bool operator==(const ProduitCogilog &a, const ProduitCogilog &b);
    friend bool operator!=(const ProduitCogilog &a, const ProduitCogilog &b) { return !(a == b); }
};
// Uses the whole row, so a set filled before a price or stock change will not find the product by
// its newly read value.
size_t qHash(const ProduitCogilog &product, size_t seed = 0);

// A Cogilog product family.
struct FamilleCogilog {
    // The same id with another nom compares unequal, whereas categories and accounts have no ==
    // and are told apart by identity() alone.
    qint64 id = 0;
    QString nom;

    friend bool operator==(const FamilleCogilog &a, const FamilleCogilog &b);
    friend bool operator!=(const FamilleCogilog &a, const FamilleCogilog &b) { return !(a == b); }
};
size_t qHash(const FamilleCogilog &family, size_t seed = 0);

// A Cogilog client category, identified by id in lists and pickers.
struct CategorieClient {
    // Stays 0 until filled, and identity() then returns that 0 like any other id.
    qint64 id = 0;
    QString nom;

    // Leaves nom out, so a renamed category keeps its identity and a selection held by id survives
    // a reload. Entries left at the default id share identity 0 and cannot be told apart by it.
    qint64 identity() const { return id; }
};

// A Cogilog accounting account, identified by id.
struct CompteComptable {
    qint64 id = 0;
    // Held as text, so leading zeros and letters survive; sorting it gives text order, where "411"
    // comes before "42".
    QString compte;

    // The text in compte plays no part: two accounts with the same compte but different ids are
    // distinct entries.
    qint64 identity() const { return id; }
};

// A Cogilog VAT rate as stored.
struct TauxTVACogilog {
    // There is no identity() or == on this type, so code that searches a list of rates compares
    // this field itself.
    qint64 id = 0;
    // A binary double, unlike the Decimal used for prix. A rate of 5.5 is held exactly but 19.6
    // only approximately, so an exact == against a computed rate can fail.
    double taux = 0.0;
};

// The whole Cogilog client row read for the invoice export. Every field is
// absent by default: a null column, a value that did not convert, or a column
// not read. Field names are the column names of gclien00001.
struct ClientInfo {
    // From here to invoicing_pays the order is that of TAVELIN_CLIENT_INFO_FIELDS, with 126 fields
    // in both. A field added only here still compiles, but readers that walk the macro never fill
    // it. An entry added only to the macro fails to compile once a reader uses it to name the
    // member.
    std::optional<qint64> id;
    // An empty optional and a present but empty text differ: the first means no usable value was
    // read, the second that the text itself is empty. Calling value_or(QString()) folds the two
    // together.
    std::optional<QString> nom1;
    std::optional<QString> nom2;
    std::optional<QString> code;
    // Testing the optional asks about presence, not about zero: a stored 0 makes if (id_gtclie)
    // true. Reading an absent value with * is undefined behaviour, while value() throws
    // std::bad_optional_access.
    std::optional<qint64> id_gtclie;
    std::optional<qint64> id_gcomme;
    std::optional<qint64> facturation;
    std::optional<qint64> id_gtremi;
    // Binary floating point, so a figure such as 0.1 is approximate; round before comparing or
    // printing anything computed from it.
    std::optional<double> tauxremise;
    std::optional<double> decouvert;
    // Holds three states: absent, false and true. A bare if (avertirdecouvert) is true for a
    // stored false, because it only asks whether a value is there; use == true or value_or(false)
    // to ask for the value.
    std::optional<bool> avertirdecouvert;
    // Here value_or(false) would treat an unknown flag as not set, so a caller has to decide
    // whether that default suits its use.
    std::optional<bool> interdit;
    std::optional<QString> paiementpropose;
    std::optional<QString> compte;
    // An empty optional orders below any value: with relance1 absent, relance1 < 1 is true while
    // relance1 == 0 is false. Check for presence before a range test.
    std::optional<qint64> relance1;
    std::optional<qint64> relance2;
    std::optional<qint64> relance3;
    std::optional<qint64> relance4;
    // This and the next three are raw integers with no range check in the type, so a switch on one
    // needs a branch for absent and one for unexpected values.
    std::optional<qint64> delaimode1;
    std::optional<qint64> delaimode2;
    std::optional<qint64> delainbjours;
    std::optional<qint64> delaile;
    // Six separate members, not an array. Code that wants the nth has to name it or walk the
    // macro, where they are entries 23 to 28.
    std::optional<qint64> formatpiece1;
    std::optional<qint64> formatpiece2;
    std::optional<qint64> formatpiece3;
    std::optional<qint64> formatpiece4;
    std::optional<qint64> formatpiece5;
    std::optional<qint64> formatpiece6;
    std::optional<QString> intracom;
    // A SIRET has fourteen digits and may begin with 0, which text preserves. The type itself
    // checks neither length nor digits.
    std::optional<QString> siret;
    // The unsuffixed banque stands here, far from the unsuffixed iban and bic, while the sets
    // numbered 2 to 4 are contiguous. Pair them by name, never by distance.
    std::optional<QString> banque;
    std::optional<qint64> notenb;
    std::optional<QString> notes;
    std::optional<QString> num;
    std::optional<QString> voie;
    // Both compad fields follow voie here; in the invoicing_ group compad1 comes before num and
    // compad2 after voie.
    std::optional<QString> compad1;
    std::optional<QString> compad2;
    std::optional<QString> cp;
    std::optional<QString> ville;
    std::optional<QString> cedex;
    std::optional<QString> pays;
    std::optional<QString> tel1;
    std::optional<QString> tel2;
    std::optional<QString> fax;
    std::optional<QString> email;
    // The one Boolean among the texts from num to ctitre. A reader that assumed text for the whole
    // stretch would go wrong here, so take the kind from the macro entry.
    std::optional<bool> cmmme;
    std::optional<QString> ccivil;
    std::optional<QString> cnom;
    std::optional<QString> cprenom;
    std::optional<QString> ctitre;
    std::optional<bool> archive;
    std::optional<qint64> id_usersaisie;
    std::optional<qint64> id_usermod;
    // The macro's kind "date" means a QDateTime, which carries a time of day as well as the day. A
    // missing value is an empty optional rather than an invalid QDateTime, so test presence before
    // formatting.
    std::optional<QDateTime> tsmod;
    std::optional<double> escomptetaux;
    // Has no suffix 1, and its companions 2 to 6 come much later, so code that builds these names
    // from a number needs a special case for the first.
    std::optional<qint64> nbexemplaires;
    // Starts three runs of nine: texts, then doubles, then dates, entries 57 to 83 of the macro.
    // Each member can be absent on its own, so a filled ptexte3 says nothing about pnb3 or pdate3.
    std::optional<QString> ptexte1;
    std::optional<QString> ptexte2;
    std::optional<QString> ptexte3;
    std::optional<QString> ptexte4;
    std::optional<QString> ptexte5;
    std::optional<QString> ptexte6;
    std::optional<QString> ptexte7;
    std::optional<QString> ptexte8;
    std::optional<QString> ptexte9;
    // The doubles of this run can hold an approximate value; a stored 0.0 is present, not absent.
    std::optional<double> pnb1;
    std::optional<double> pnb2;
    std::optional<double> pnb3;
    std::optional<double> pnb4;
    std::optional<double> pnb5;
    std::optional<double> pnb6;
    std::optional<double> pnb7;
    std::optional<double> pnb8;
    std::optional<double> pnb9;
    std::optional<QDateTime> pdate1;
    std::optional<QDateTime> pdate2;
    std::optional<QDateTime> pdate3;
    std::optional<QDateTime> pdate4;
    std::optional<QDateTime> pdate5;
    std::optional<QDateTime> pdate6;
    std::optional<QDateTime> pdate7;
    std::optional<QDateTime> pdate8;
    std::optional<QDateTime> pdate9;
    std::optional<bool> appliquerpenalite;
    std::optional<QString> iban;
    std::optional<QString> bic;
    // In this unsuffixed set sepapremier comes before the mandate date; in the sets 2 to 4 the
    // date comes first. Reordering one to look like the others would break the match with the
    // macro.
    std::optional<bool> sepapremier;
    std::optional<QDateTime> sepadatemandat;
    std::optional<QString> chemindossier;
    // Begins three sets of five members suffixed 2, 3 and 4. A set can be partly filled, so check
    // the very member you use: a present iban2 does not imply a present bic2 or sepadatemandat2.
    std::optional<QString> banque2;
    std::optional<QString> iban2;
    std::optional<QString> bic2;
    std::optional<QDateTime> sepadatemandat2;
    std::optional<bool> sepapremier2;
    std::optional<QString> banque3;
    std::optional<QString> iban3;
    std::optional<QString> bic3;
    std::optional<QDateTime> sepadatemandat3;
    std::optional<bool> sepapremier3;
    std::optional<QString> banque4;
    std::optional<QString> iban4;
    std::optional<QString> bic4;
    std::optional<QDateTime> sepadatemandat4;
    std::optional<bool> sepapremier4;
    std::optional<qint64> nbexemplaires2;
    std::optional<qint64> nbexemplaires3;
    std::optional<qint64> nbexemplaires4;
    std::optional<qint64> nbexemplaires5;
    std::optional<qint64> nbexemplaires6;
    // The four rum texts stand after the account sets, not inside them; the first has no suffix,
    // like iban and bic.
    std::optional<QString> rum;
    std::optional<QString> rum2;
    std::optional<QString> rum3;
    std::optional<QString> rum4;
    std::optional<QString> siteweb;
    std::optional<QString> compteacompte;
    std::optional<QString> codecomptadiese;
    // The invoicing_ fields have no built-in fallback to the unprefixed ones. Since each can be
    // absent alone, falling back field by field can mix two addresses: an absent invoicing_voie
    // beside a present invoicing_ville would join the voie of one to the ville of the other.
    std::optional<QString> invoicing_nom1;
    std::optional<QString> invoicing_nom2;
    std::optional<QString> invoicing_compad1;
    std::optional<QString> invoicing_num;
    std::optional<QString> invoicing_voie;
    std::optional<QString> invoicing_compad2;
    std::optional<QString> invoicing_cp;
    std::optional<QString> invoicing_ville;
    std::optional<QString> invoicing_cedex;
    // The last field and the last macro entry, which ends without a backslash. To append a column,
    // first add a backslash to that entry, or the new line falls outside the macro.
    std::optional<QString> invoicing_pays;
};

// The fields of ClientInfo in order, as X(kind, name) with kind one of
// integer, text, double, Boolean, date; for readers that walk the row.
#define TAVELIN_CLIENT_INFO_FIELDS(X)                                                                                  \
    X(integer, id)                                                                                                     \
    X(text, nom1)                                                                                                      \
    X(text, nom2)                                                                                                      \
    X(text, code)                                                                                                      \
    X(integer, id_gtclie)                                                                                              \
    X(integer, id_gcomme)                                                                                              \
    X(integer, facturation)                                                                                            \
    X(integer, id_gtremi)                                                                                              \
    X(double, tauxremise)                                                                                              \
    X(double, decouvert)                                                                                               \
    X(Boolean, avertirdecouvert)                                                                                       \
    X(Boolean, interdit)                                                                                               \
    X(text, paiementpropose)                                                                                           \
    X(text, compte)                                                                                                    \
    X(integer, relance1)                                                                                               \
    X(integer, relance2)                                                                                               \
    X(integer, relance3)                                                                                               \
    X(integer, relance4)                                                                                               \
    X(integer, delaimode1)                                                                                             \
    X(integer, delaimode2)                                                                                             \
    X(integer, delainbjours)                                                                                           \
    X(integer, delaile)                                                                                                \
    X(integer, formatpiece1)                                                                                           \
    X(integer, formatpiece2)                                                                                           \
    X(integer, formatpiece3)                                                                                           \
    X(integer, formatpiece4)                                                                                           \
    X(integer, formatpiece5)                                                                                           \
    X(integer, formatpiece6)                                                                                           \
    X(text, intracom)                                                                                                  \
    X(text, siret)                                                                                                     \
    X(text, banque)                                                                                                    \
    X(integer, notenb)                                                                                                 \
    X(text, notes)                                                                                                     \
    X(text, num)                                                                                                       \
    X(text, voie)                                                                                                      \
    X(text, compad1)                                                                                                   \
    X(text, compad2)                                                                                                   \
    X(text, cp)                                                                                                        \
    X(text, ville)                                                                                                     \
    X(text, cedex)                                                                                                     \
    X(text, pays)                                                                                                      \
    X(text, tel1)                                                                                                      \
    X(text, tel2)                                                                                                      \
    X(text, fax)                                                                                                       \
    X(text, email)                                                                                                     \
    X(Boolean, cmmme)                                                                                                  \
    X(text, ccivil)                                                                                                    \
    X(text, cnom)                                                                                                      \
    X(text, cprenom)                                                                                                   \
    X(text, ctitre)                                                                                                    \
    X(Boolean, archive)                                                                                                \
    X(integer, id_usersaisie)                                                                                          \
    X(integer, id_usermod)                                                                                             \
    X(date, tsmod)                                                                                                     \
    X(double, escomptetaux)                                                                                            \
    X(integer, nbexemplaires)                                                                                          \
    X(text, ptexte1)                                                                                                   \
    X(text, ptexte2)                                                                                                   \
    X(text, ptexte3)                                                                                                   \
    X(text, ptexte4)                                                                                                   \
    X(text, ptexte5)                                                                                                   \
    X(text, ptexte6)                                                                                                   \
    X(text, ptexte7)                                                                                                   \
    X(text, ptexte8)                                                                                                   \
    X(text, ptexte9)                                                                                                   \
    X(double, pnb1)                                                                                                    \
    X(double, pnb2)                                                                                                    \
    X(double, pnb3)                                                                                                    \
    X(double, pnb4)                                                                                                    \
    X(double, pnb5)                                                                                                    \
    X(double, pnb6)                                                                                                    \
    X(double, pnb7)                                                                                                    \
    X(double, pnb8)                                                                                                    \
    X(double, pnb9)                                                                                                    \
    X(date, pdate1)                                                                                                    \
    X(date, pdate2)                                                                                                    \
    X(date, pdate3)                                                                                                    \
    X(date, pdate4)                                                                                                    \
    X(date, pdate5)                                                                                                    \
    X(date, pdate6)                                                                                                    \
    X(date, pdate7)                                                                                                    \
    X(date, pdate8)                                                                                                    \
    X(date, pdate9)                                                                                                    \
    X(Boolean, appliquerpenalite)                                                                                      \
    X(text, iban)                                                                                                      \
    X(text, bic)                                                                                                       \
    X(Boolean, sepapremier)                                                                                            \
    X(date, sepadatemandat)                                                                                            \
    X(text, chemindossier)                                                                                             \
    X(text, banque2)                                                                                                   \
    X(text, iban2)                                                                                                     \
    X(text, bic2)                                                                                                      \
    X(date, sepadatemandat2)                                                                                           \
    X(Boolean, sepapremier2)                                                                                           \
    X(text, banque3)                                                                                                   \
    X(text, iban3)                                                                                                     \
    X(text, bic3)                                                                                                      \
    X(date, sepadatemandat3)                                                                                           \
    X(Boolean, sepapremier3)                                                                                           \
    X(text, banque4)                                                                                                   \
    X(text, iban4)                                                                                                     \
    X(text, bic4)                                                                                                      \
    X(date, sepadatemandat4)                                                                                           \
    X(Boolean, sepapremier4)                                                                                           \
    X(integer, nbexemplaires2)                                                                                         \
    X(integer, nbexemplaires3)                                                                                         \
    X(integer, nbexemplaires4)                                                                                         \
    X(integer, nbexemplaires5)                                                                                         \
    X(integer, nbexemplaires6)                                                                                         \
    X(text, rum)                                                                                                       \
    X(text, rum2)                                                                                                      \
    X(text, rum3)                                                                                                      \
    X(text, rum4)                                                                                                      \
    X(text, siteweb)                                                                                                   \
    X(text, compteacompte)                                                                                             \
    X(text, codecomptadiese)                                                                                           \
    X(text, invoicing_nom1)                                                                                            \
    X(text, invoicing_nom2)                                                                                            \
    X(text, invoicing_compad1)                                                                                         \
    X(text, invoicing_num)                                                                                             \
    X(text, invoicing_voie)                                                                                            \
    X(text, invoicing_compad2)                                                                                         \
    X(text, invoicing_cp)                                                                                              \
    X(text, invoicing_ville)                                                                                           \
    X(text, invoicing_cedex)                                                                                           \
    X(text, invoicing_pays)
