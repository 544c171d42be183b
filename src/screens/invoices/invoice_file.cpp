/*
 * Lays out one order and its already gathered client data as tab-separated text, then joins such
 * texts into the whole file. orderBlock puts the clients block ahead of the invoices block, and
 * both carry idClientCalcule, which ties the invoice to the client line above it. Values are
 * placed by position alone, so the title lists, the value lists and the blank padding must be kept
 * in step. Fields go through joinFields, which cleans them, while product and shipping lines reach
 * invoicesBlock already joined. The only things kept between calls are constants.
 */
#include "screens/invoices/invoice_file.h"

#include "records/helpers.h"

#include <QRegularExpression>

#include <cmath>

namespace invoice_file {

namespace {

const QString tab = QStringLiteral("\t");
const QString lf = QStringLiteral("\n");
// Written literally into some columns where others are left empty. The two give different file
// text: the seventh field of a product line is empty, while a shipping line has this text there.
const QString star = QStringLiteral("*DEFAULT");

// The char16_t literals are UTF-16 already, so the accented titles do not depend on the compiler's
// narrow character set. Each entry must end with a null character, since fromUtf16 is given no
// length.
QStringList titles(std::initializer_list<const char16_t *> list)
{
    QStringList out;
    out.reserve(qsizetype(list.size()));
    for (const char16_t *t : list)
        out.append(QString::fromUtf16(t));
    return out;
}

// Each added field becomes one trailing tab in joinFields: two fields padded by 3 give five fields
// and four tabs. The list is taken by value, so padding a shared title list leaves the original as
// it was. A count of zero or less adds nothing.
QStringList withEmpty(QStringList fields, int count)
{
    for (int i = 0; i < count; ++i)
        fields.append(QString());
    return fields;
}

// Formats of the client record's fields.
QString text(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

// `empty` replaces an absent value only: a stored 0 gives "0" even in a column whose default is
// "1".
QString integer(const std::optional<qint64> &value, const QString &empty)
{
    return value ? QString::number(*value) : empty;
}

QString decimal(const std::optional<double> &value)
{
    return formatDecimal(value);
}

// `empty` is the column's default for an absent value, so an absent value with a default of true
// gives "true", while a stored false still gives "false".
QString flag(const std::optional<bool> &value, bool empty)
{
    return value.value_or(empty) ? QStringLiteral("true") : QStringLiteral("false");
}

// An absent value counts as true and gives "M"; only a stored false gives "F".
QString sexLetter(const std::optional<bool> &cmmme)
{
    return cmmme.value_or(true) ? QStringLiteral("M") : QStringLiteral("F");
}

// Holds 139 titles, as many as clientLine has values. A column added to or dropped from one list
// needs the same change at the same position in the other. The static list is built on the first
// call, and C++ lets only one thread build it even when several arrive together.
const QStringList &clientTitles()
{
    static const QStringList list = titles({
        u"#Catégorie",
        u"Code",
        u"Préfixe",
        u"Nom du client",
        u"Numéro (adresse)",
        u"Voie (adresse)",
        u"Complément (adresse)",
        u"Complément (adresse)",
        u"Code postal",
        u"Ville",
        u"Cedex",
        u"Pays",
        u"Contact principal sexe",
        u"Contact principal civilité",
        u"Contact principal nom",
        u"Contact principal prénom",
        u"Contact principal fonction",
        u"Téléphone 1",
        u"Téléphone 2",
        u"Fax",
        u"E-mail",
        u"Préfixe intracom",
        u"SIRET",
        u"Compte comptable",
        u"Préfixe (adresse facturation)",
        u"Nom (adresse facturation)",
        u"Complément 1 (adresse facturation)",
        u"Numéro (adresse facturation)",
        u"Voie (adresse facturation)",
        u"Complément 2 (adresse facturation)",
        u"Code Postal (adresse facturation)",
        u"Ville (adresse facturation)",
        u"Cedex (adresse facturation)",
        u"Pays (adresse facturation)",
        u"Vide",
        u"Vide",
        u"Vide",
        u"Vide",
        u"Vide",
        u"Vide",
        u"Vide",
        u"Vide",
        u"Vide",
        u"Vide",
        u"Vide",
        u"Vide",
        u"Vide",
        u"Vide",
        u"Vide",
        u"Vide",
        u"Vide",
        u"Nom de la banque 1",
        u"Code banque",
        u"Code guichet",
        u"N° de compte banque",
        u"Clé RIB",
        u"Mode de facturation",
        u"Mode de paiement (texte)",
        u"Remise type",
        u"Taux de remise générale",
        u"Délai",
        u"Nombre de jours",
        u"Paiement",
        u"Jour",
        u"Découvert autorisé",
        u"Avertir découvert",
        u"Relance 1",
        u"Relance 2",
        u"Relance 3",
        u"Relance 4",
        u"Nom du commercial",
        u"Prénom du commercial",
        u"Facture",
        u"Devis",
        u"Pro forma",
        u"Bon commande",
        u"Bon livraison",
        u"Conf. commande",
        u"Notation",
        u"Notes",
        u"Taux escompte",
        u"Nbre exemplaires factures",
        u"Texte 1",
        u"Texte 2",
        u"Texte 3",
        u"Texte 4",
        u"Texte 5",
        u"Texte 6",
        u"Texte 7",
        u"Texte 8",
        u"Texte 9",
        u"Nombre 1",
        u"Nombre 2",
        u"Nombre 3",
        u"Nombre 4",
        u"Nombre 5",
        u"Nombre 6",
        u"Nombre 7",
        u"Nombre 8",
        u"Nombre 9",
        u"Date 1",
        u"Date 2",
        u"Date 3",
        u"Date 4",
        u"Date 5",
        u"Date 6",
        u"Date 7",
        u"Date 8",
        u"Date 9",
        u"Pénalités",
        u"Client bloqué",
        u"IBAN 1",
        u"BIC 1",
        u"Date mandat prélèvements 1",
        u"Dossier attaché",
        u"Nom de la banque 2",
        u"IBAN 2",
        u"BIC 2",
        u"Date mandat prélèvements 2",
        u"Nom de la banque 3",
        u"IBAN 3",
        u"BIC 3",
        u"Date mandat prélèvements 3",
        u"Nom de la banque 4",
        u"IBAN 4",
        u"BIC 4",
        u"Date mandat prélèvements 4",
        u"Nbre exemplaires devis",
        u"Nbre exemplaires factures pro forma",
        u"Nbre exemplaires bons de commande",
        u"Nbre exemplaires bons de livraison",
        u"Nbre exemplaires confirmations de commandes",
        u"RUM 1",
        u"RUM 2",
        u"RUM 3",
        u"RUM 4",
        u"Site web",
        u"Compte d'acompte",
        u"Marqueur",
    });
    return list;
}

// Holds 116 titles. The invoice number belongs under the 100th, "Numéro de pièce", which
// invoicesBlock reaches by padding with blanks; a title inserted before it moves that column and
// needs a new padding count there.
const QStringList &invoiceTitles()
{
    static const QStringList list = titles({
        u"#Date pièce",
        u"Code client",
        u"Mode facturation",
        u"Paiement proposé",
        u"Date échéance",
        u"Acompte",
        u"Taux remise",
        u"Taux escompte",
        u"Commercial",
        u"Compte comptable",
        u"Civilité",
        u"Nom",
        u"Numéro",
        u"Voie",
        u"Complément 1",
        u"Complément 2",
        u"Code postal",
        u"Ville",
        u"Cedex",
        u"Pays",
        u"Téléphone",
        u"Fax",
        u"E-mail",
        u"Intracom",
        u"SIRET",
        u"Nom livraison",
        u"Numéro livraison",
        u"Voie livraison",
        u"Complément livraison",
        u"Complément livraison",
        u"Code postal livraison",
        u"Ville livraison",
        u"Cedex livraison",
        u"Pays livraison",
        u"Nom remise",
        u"Banque",
        u"Code banque",
        u"Code guichet",
        u"Compte banque",
        u"Clé banque",
        u"Message",
        u"Référence",
        u"Contact",
        u"Commentaires",
        u"Notes",
        u"Texte 1",
        u"Texte 2",
        u"Texte 3",
        u"Texte 4",
        u"Texte 5",
        u"Texte 6",
        u"Texte 7",
        u"Texte 8",
        u"Texte 9",
        u"Nombre 1",
        u"Nombre 2",
        u"Nombre 3",
        u"Nombre 4",
        u"Nombre 5",
        u"Nombre 6",
        u"Nombre 7",
        u"Nombre 8",
        u"Nombre 9",
        u"Date 1",
        u"Date 2",
        u"Date 3",
        u"Date 4",
        u"Date 5",
        u"Date 6",
        u"Date 7",
        u"Date 8",
        u"Date 9",
        u"IBAN",
        u"BIC",
        u"Contact livraison",
        u"Code affaire",
        u"Retenue",
        u"Service livraison",
        u"Téléphone livraison",
        u"Imprimée",
        u"Verrouillée",
        u"Archivée",
        u"Date heure transfert en comptabilité",
        u"Relance 1",
        u"Relance 2",
        u"Relance 3",
        u"Relance 4",
        u"Préfixe (adresse facturation)",
        u"Nom (adresse facturation)",
        u"Complément 1 (adresse facturation)",
        u"Numéro (adresse facturation)",
        u"Voie (adresse facturation)",
        u"Complément 2 (adresse facturation)",
        u"Code Postal (adresse facturation)",
        u"Ville (adresse facturation)",
        u"Cedex (adresse facturation)",
        u"Pays (adresse facturation)",
        u"Téléphone 2",
        u"Fonction contact",
        u"Numéro de pièce",
        u"Importer totaux",
        u"Net ht",
        u"Montant TVA",
        u"Marge",
        u"Libre",
        u"Libre",
        u"Mouvementer stock",
        u"Importer solde",
        u"Solde",
        u"N° commande site marchand",
        u"Nom site marchand",
        u"État commande site marchand",
        u"Date et heure commande site marchand",
        u"Compte d'acompte",
        u"Adresse e-mail livraison",
        u"ID commande site marchand",
    });
    return list;
}

// Holds 41 titles shared by product and shipping lines. Those lines fill only the start of the
// row: productLine writes ten fields, up to "Prix d'achat", and buildShippingLines writes nine, up
// to "Taux tva".
const QStringList &lineTitles()
{
    static const QStringList list = titles({
        u"#",
        u"Code produit",
        u"Libellé",
        u"Prix unitaire ht",
        u"Unité",
        u"Quantité",
        u"Taux remise",
        u"Code tva",
        u"Taux tva",
        u"Prix d'achat",
        u"Date 1",
        u"Date 2",
        u"Nombre 1",
        u"Nombre 2",
        u"Nombre 3",
        u"Nombre 4",
        u"Nombre 5",
        u"Nombre 6",
        u"Nombre 7",
        u"Texte 1",
        u"Texte 2",
        u"Texte 3",
        u"Texte 4",
        u"Texte 5",
        u"Texte 6",
        u"Texte 7",
        u"Texte 8",
        u"Texte 9",
        u"Section analytique",
        u"Style",
        u"Référence",
        u"Sous-total",
        u"Plusieurs lignes",
        u"Exclure remise générale",
        u"Avancement",
        u"Coefficient",
        u"Écotaxe",
        u"Avancement précédent",
        u"Longueur",
        u"Hauteur",
        u"Epaisseur",
    });
    return list;
}

// Mixes three sources: the billing data of the order, the values computed for this client in `d`,
// and the optional columns of its ClientInfo. An absent column is turned into a default text and
// never skipped, because a missing field would move every later value one column to the left.
QStringList clientLine(const StoreOrder &storeOrder, const InvoiceClientData &d, const QDate &today)
{
    const Billing &b = storeOrder.order.billing;
    const ClientInfo &ci = d.clientInfo;
    // The invoice_file:: prefix is needed here and on the next three lines: the local variable is
    // already in scope in its own initializer, so the bare name would mean the variable and not
    // the function.
    const QString houseNumber = invoice_file::houseNumber(b.address_1);
    const QString street = invoice_file::street(b.address_1);
    const QString clientName = invoice_file::clientName(b);
    const QString contactName = invoice_file::contactName(b);
    // Formatted once because thirteen columns can fall back on it, the nine pdate values and the
    // four mandate dates. The year has two digits: 5 March 2026 gives "05/03/26".
    const QString todayText = today.toString(QStringLiteral("dd/MM/yy"));
    // Only an absent date takes today's text; a stored one is formatted as it is. Capturing by
    // reference is fine as the lambda is used only within this function.
    const auto date = [&todayText](const std::optional<QDateTime> &value) {
        return value ? value->toString(QStringLiteral("dd/MM/yy")) : todayText;
    };
    // The numbers on the right count from zero, so the last value, 138, is the 139th. A QString()
    // entry holds a column open and must stay. Defaults vary by column: an absent nbexemplaires
    // gives "0" but nbexemplaires2 to nbexemplaires6 give "1", and appliquerpenalite defaults to
    // true while the other two flags default to false.
    return QStringList{
        d.categorieClient,                               // 0
        d.idClientCalcule,                               // 1
        QString(),                                       // 2
        clientName,                                      // 3
        houseNumber,                                     // 4
        street,                                          // 5
        contactName,                                     // 6
        text(ci.compad2),                                // 7
        b.postcode,                                      // 8
        b.city,                                          // 9
        text(ci.cedex),                                  // 10
        b.country,                                       // 11
        sexLetter(ci.cmmme),                             // 12
        text(ci.ccivil),                                 // 13
        text(ci.cnom),                                   // 14
        text(ci.cprenom),                                // 15
        text(ci.ctitre),                                 // 16
        b.phone,                                         // 17
        text(ci.tel2),                                   // 18
        text(ci.fax),                                    // 19
        b.email,                                         // 20
        d.intracom,                                      // 21
        d.numSIRET,                                      // 22
        d.compteComptable,                               // 23
        text(ci.invoicing_nom1),                         // 24
        text(ci.invoicing_nom2),                         // 25
        text(ci.invoicing_compad1),                      // 26
        text(ci.invoicing_num),                          // 27
        text(ci.invoicing_voie),                         // 28
        text(ci.invoicing_compad2),                      // 29
        text(ci.invoicing_cp),                           // 30
        text(ci.invoicing_ville),                        // 31
        text(ci.invoicing_cedex),                        // 32
        text(ci.invoicing_pays),                         // 33
        QString(),                                       // 34
        QString(),                                       // 35
        QString(),                                       // 36
        QString(),                                       // 37
        QString(),                                       // 38
        QString(),                                       // 39
        QString(),                                       // 40
        QString(),                                       // 41
        QString(),                                       // 42
        QString(),                                       // 43
        QString(),                                       // 44
        QString(),                                       // 45
        QString(),                                       // 46
        QString(),                                       // 47
        QString(),                                       // 48
        QString(),                                       // 49
        QString(),                                       // 50
        QString(),                                       // 51
        text(ci.banque),                                 // 52
        QString(),                                       // 53
        QString(),                                       // 54
        QString(),                                       // 55
        integer(ci.facturation, QStringLiteral("0")),    // 56
        text(ci.paiementpropose),                        // 57
        integer(ci.id_gtremi, QStringLiteral("0")),      // 58
        decimal(ci.tauxremise),                          // 59
        integer(ci.delaimode1, QStringLiteral("0")),     // 60
        integer(ci.delainbjours, QStringLiteral("0")),   // 61
        integer(ci.delaimode2, QStringLiteral("0")),     // 62
        integer(ci.delaile, QStringLiteral("0")),        // 63
        decimal(ci.decouvert),                           // 64
        flag(ci.avertirdecouvert, false),                // 65
        integer(ci.relance1, QStringLiteral("0")),       // 66
        integer(ci.relance2, QStringLiteral("0")),       // 67
        integer(ci.relance3, QStringLiteral("0")),       // 68
        integer(ci.relance4, QStringLiteral("0")),       // 69
        star,                                            // 70
        star,                                            // 71
        integer(ci.formatpiece1, QStringLiteral("0")),   // 72
        integer(ci.formatpiece2, QStringLiteral("0")),   // 73
        integer(ci.formatpiece3, QStringLiteral("0")),   // 74
        integer(ci.formatpiece4, QStringLiteral("0")),   // 75
        integer(ci.formatpiece5, QStringLiteral("0")),   // 76
        integer(ci.formatpiece6, QStringLiteral("0")),   // 77
        integer(ci.notenb, QStringLiteral("0")),         // 78
        text(ci.notes),                                  // 79
        decimal(ci.escomptetaux),                        // 80
        integer(ci.nbexemplaires, QStringLiteral("0")),  // 81
        text(ci.ptexte1),                                // 82
        text(ci.ptexte2),                                // 83
        text(ci.ptexte3),                                // 84
        text(ci.ptexte4),                                // 85
        text(ci.ptexte5),                                // 86
        text(ci.ptexte6),                                // 87
        text(ci.ptexte7),                                // 88
        text(ci.ptexte8),                                // 89
        text(ci.ptexte9),                                // 90
        decimal(ci.pnb1),                                // 91
        decimal(ci.pnb2),                                // 92
        decimal(ci.pnb3),                                // 93
        decimal(ci.pnb4),                                // 94
        decimal(ci.pnb5),                                // 95
        decimal(ci.pnb6),                                // 96
        decimal(ci.pnb7),                                // 97
        decimal(ci.pnb8),                                // 98
        decimal(ci.pnb9),                                // 99
        date(ci.pdate1),                                 // 100
        date(ci.pdate2),                                 // 101
        date(ci.pdate3),                                 // 102
        date(ci.pdate4),                                 // 103
        date(ci.pdate5),                                 // 104
        date(ci.pdate6),                                 // 105
        date(ci.pdate7),                                 // 106
        date(ci.pdate8),                                 // 107
        date(ci.pdate9),                                 // 108
        flag(ci.appliquerpenalite, true),                // 109
        flag(ci.interdit, false),                        // 110
        text(ci.iban),                                   // 111
        text(ci.bic),                                    // 112
        date(ci.sepadatemandat),                         // 113
        text(ci.chemindossier),                          // 114
        text(ci.banque2),                                // 115
        text(ci.iban2),                                  // 116
        text(ci.bic2),                                   // 117
        date(ci.sepadatemandat2),                        // 118
        text(ci.banque3),                                // 119
        text(ci.iban3),                                  // 120
        text(ci.bic3),                                   // 121
        date(ci.sepadatemandat3),                        // 122
        text(ci.banque4),                                // 123
        text(ci.iban4),                                  // 124
        text(ci.bic4),                                   // 125
        date(ci.sepadatemandat4),                        // 126
        integer(ci.nbexemplaires2, QStringLiteral("1")), // 127
        integer(ci.nbexemplaires3, QStringLiteral("1")), // 128
        integer(ci.nbexemplaires4, QStringLiteral("1")), // 129
        integer(ci.nbexemplaires5, QStringLiteral("1")), // 130
        integer(ci.nbexemplaires6, QStringLiteral("1")), // 131
        text(ci.rum),                                    // 132
        text(ci.rum2),                                   // 133
        text(ci.rum3),                                   // 134
        text(ci.rum4),                                   // 135
        text(ci.siteweb),                                // 136
        text(ci.compteacompte),                          // 137
        text(ci.codecomptadiese),                        // 138
    };
}

} // namespace

// Replaces characters one for one in a copy, so the length does not change: a carriage return
// followed by a line feed gives two blanks, not one.
QString cleanField(const QString &value)
{
    QString out = value;
    for (QChar &c : out) {
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    }
    return out;
}

// Gives one tab fewer than there are fields, and an empty field still counts: an empty field, "X"
// and another empty field give tab, X, tab. Each value is cleaned before it is appended, so the
// tabs in the result are separators only. An empty list gives an empty text.
QString joinFields(const QStringList &fields)
{
    QString out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += tab;
        out += cleanField(fields.at(i));
    }
    return out;
}

// Tells "not a number" apart from zero by returning nothing; the callers in this file then choose
// 0.0 themselves.
std::optional<double> readAmount(const QString &text)
{
    // Accepts "12", "12.", ".5" and "-1.5e3"; a lone sign, a lone point or an empty text does not
    // match.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    QString candidate = text;
    // Every comma is replaced, so a text that also has grouping fails the pattern: "1,234.50"
    // becomes "1.234.50", with two points, and is rejected.
    candidate.replace(u',', u'.');
    if (!number.match(candidate).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double value = candidate.toDouble(&ok);
    if (!ok && !std::isinf(value))
        return std::nullopt;
    return value;
}

QString formatAmount(double value)
{
    // Infinity and NaN have no digits to put in the column, so they are written as a zero amount.
    if (!std::isfinite(value))
        return QStringLiteral("0,000000");
    // QString::number does not follow the user's locale, so the point is the only separator to
    // change: 1234.5 gives "1234.500000", then "1234,500000".
    QString out = QString::number(value, 'f', 6);
    out.replace(u'.', u',');
    return out;
}

// Keeps the point, unlike formatAmount, so the two formats cannot stand in for each other. An
// absent, infinite or NaN value gives "0.0".
QString formatDecimal(const std::optional<double> &value)
{
    const double v = value.value_or(0.0);
    if (!std::isfinite(v))
        return QStringLiteral("0.0");
    // The shortest form drops a zero fraction, so 5.0 first gives "5" and the next step makes it
    // "5.0"; 12.5 already has its point and stays "12.5".
    QString out = QString::number(v, 'f', QLocale::FloatingPointShortest);
    if (!out.contains(u'.'))
        out += QStringLiteral(".0");
    return out;
}

// An address without leading digits gives an empty field rather than an error, so the column is
// still filled.
QString houseNumber(const QString &address1)
{
    return leadingDigits(address1).value_or(QString());
}

// The counterpart of houseNumber: "12 rue Haute" gives "rue Haute". Only digits and blanks are
// removed, so "12bis rue Haute" gives "bis rue Haute", and an address without a leading number
// comes back unchanged.
QString street(const QString &address1)
{
    // The anchor limits the replacement to the start of the text: in "12 34 rue Haute" only "12 "
    // goes, and digits further on stay.
    static const QRegularExpression leading(QStringLiteral("^[0-9]+\\s*"));
    QString out = address1;
    out.replace(leading, QString());
    return out;
}

// The company takes precedence over the person. When it does, contactName supplies the person for
// a separate column, so the two functions must test the company in the same way.
QString clientName(const Billing &billing)
{
    if (!billing.company.isEmpty())
        return billing.company;
    return billing.firstname + QStringLiteral(" ") + billing.lastname;
}

// Empty without a company, because clientName already gives the person's name then and it would
// appear twice in the client line.
QString contactName(const Billing &billing)
{
    if (billing.company.isEmpty())
        return QString();
    return billing.firstname + QStringLiteral(" ") + billing.lastname;
}

// The rows differ in width: the titles come to 139 + 1 = 140 fields and the values to 139 + 17 =
// 156. The closing line feed matters, as orderBlock appends the invoices block directly after it.
QString clientsBlock(const StoreOrder &storeOrder, const InvoiceClientData &client, const QDate &today)
{
    QString out =
        joinFields({QStringLiteral("**Gestion"), QStringLiteral("Clients"), QStringLiteral("**Modifier")}) + lf;
    out += joinFields(withEmpty(clientTitles(), 1)) + lf;
    out += joinFields(withEmpty(clientLine(storeOrder, client, today), 17)) + lf;
    return out;
}

// Fills the first ten columns of lineTitles: empty marker, code, label, unit price, unit,
// quantity, discount, two VAT columns and purchase price. Only code, price and quantity come from
// the arguments.
QString productLine(const LineItem &item, const QString &productCode)
{
    // A missing price and one that cannot be read both end up as 0.0, so neither stops the line
    // from being written: "12,5" gives "12,500000" and "abc" gives "0,000000".
    const double price = readAmount(item.price.value_or(QStringLiteral("0"))).value_or(0.0);
    return joinFields({QString(), productCode, star, formatAmount(price), star, formatAmount(double(item.quantity)),
                       QString(), star, star, star});
}

// Each shipping line is written like a product with a quantity of one, its price being the line's
// total and its label the method title. An empty input gives an empty list.
QStringList buildShippingLines(const QList<ShippingLine> &shippingLines, const QString &shippingProductCode)
{
    const QString code = shippingProductCode.isEmpty() ? QStringLiteral("FRAISPORT") : shippingProductCode;
    QStringList out;
    for (const ShippingLine &line : shippingLines) {
        // An unreadable total becomes zero and the line is still written, so there are as many
        // lines out as in.
        const double amount = readAmount(line.total).value_or(0.0);
        out.append(joinFields({QString(), code, line.method_title, formatAmount(amount), star,
                               QStringLiteral("1,000000"), star, star, star}));
    }
    return out;
}

// Expects product and shipping lines that productLine and buildShippingLines have already joined
// and cleaned: they are copied in without further cleaning, so a line feed inside one would split
// it.
QString invoicesBlock(const StoreOrder &storeOrder, const InvoiceClientData &client, qint64 invoiceNumber,
                      const QStringList &productLines, const QStringList &shippingLines)
{
    const Order &order = storeOrder.order;
    // These 25 entries fill the first 25 columns of invoiceTitles in order. The second entry
    // repeats the code given as second field of the client line, which is how the invoice refers
    // to its client.
    QStringList invoice{
        formaterDateJJMMAAAA(order.dateCreated),
        client.idClientCalcule,
        client.modePaiement,
        star,
        star,
        QStringLiteral("0,00"),
        star,
        star,
        star,
        star,
        QString(),
        star,
        houseNumber(order.billing.address_1),
        street(order.billing.address_1),
        QString(),
        QString(),
        order.billing.postcode,
        order.billing.city,
        QString(),
        QString(),
        star,
        QString(),
        star,
        star,
        star,
    };
    // The 25 entries above and 74 blanks make 99 fields, so the number appended next is the 100th,
    // under "Numéro de pièce". When an entry is added or removed above, the 25 has to follow, or
    // the number moves to another column.
    invoice = withEmpty(invoice, 99 - 25);
    invoice.append(QString::number(invoiceNumber));

    QString out = joinFields({QStringLiteral("**Gestion"), QStringLiteral("Factures")}) + lf;
    // Both title rows are padded to the same 140 fields as the client titles: 116 + 24 here and 41
    // + 99 on the next line.
    out += joinFields(withEmpty(invoiceTitles(), 24)) + lf;
    out += joinFields(withEmpty(lineTitles(), 99)) + lf;
    out += joinFields(invoice) + lf;
    // The join puts line feeds between product lines only, so the one added after it separates
    // them from the shipping lines. With no product lines that line feed leaves an empty line.
    out += productLines.join(lf);
    out += lf;
    // With no shipping lines nothing is added, and the block then ends on the line feed that
    // follows the product lines.
    out += shippingLines.join(lf);
    return out;
}

// Only the clients block needs `today`; the invoice line takes its date from the order's creation
// date.
QString orderBlock(const StoreOrder &storeOrder, const InvoiceClientData &client, qint64 invoiceNumber,
                   const QStringList &productLines, const QStringList &shippingLines, const QDate &today)
{
    return clientsBlock(storeOrder, client, today)
        + invoicesBlock(storeOrder, client, invoiceNumber, productLines, shippingLines);
}

// The first line feed ends the last line of a block and the second makes the empty line. A single
// block is returned unchanged, and an empty list gives an empty text.
QString fileText(const QStringList &blocks)
{
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace invoice_file
