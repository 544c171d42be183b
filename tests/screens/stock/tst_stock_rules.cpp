// The stock screen's rules without state: filter, sort order, codes read as
// shop ids, push addresses and bodies, price conversions and panel texts.

#include "records/tax.h"
#include "screens/product_creation/import_produits.h"
#include "screens/stock/resolution_code.h"
#include "screens/stock/stock_rules.h"
#include "woocommerce/shop_api.h"

#include <QTest>

using namespace stock;

namespace {

// Builds a product from the few fields the rules look at. The price text must be readable as a
// Decimal, because the result of fromString is dereferenced without a check. The defaults of stock
// 0, price "0" and family 0 let a test state just the value it is about.
ProduitCogilog produit(qint64 id, const QString &nom, qint64 stockQte = 0, const QString &prix = QStringLiteral("0"),
                       qint64 famille = 0)
{
    ProduitCogilog p;
    p.id = id;
    p.nom = nom;
    p.stock = stockQte;
    p.prix = *Decimal::fromString(prix);
    p.idfamille = famille;
    return p;
}

// Two inputs matter to the code rules: the legacy flag decides whether a prefix is taken off a
// code, and ns is the prefix itself. An empty ns makes effectiveNamespace() fall back on one made
// from the address.
WooStoreConfiguration boutique(bool legacy, const QString &ns = QStringLiteral("ns"))
{
    WooStoreConfiguration shop;
    shop.id = QStringLiteral("S1");
    shop.urlBoutique = QStringLiteral("https://boutique.example");
    shop.codeNamespace = ns;
    shop.usesLegacyIdentifiers = legacy;
    return shop;
}

// Locale data may put a no-break space (U+00A0) or a narrow no-break space (U+202F) between an
// amount and its currency sign. Both become plain spaces, so the expected text holds whichever the
// Qt version uses.
QString espacesNormaux(QString text)
{
    text.replace(QChar(0x00A0), QLatin1Char(' '));
    text.replace(QChar(0x202F), QLatin1Char(' '));
    return text;
}

} // namespace

// Qt Test calls each private slot as a test, and a slot with a matching _data slot runs once per
// row of that table. The column names and types given there must match the QFETCH calls in the
// test. No slot leaves anything behind for another, so they can run alone or in any order.
class TestStockRules : public QObject {
    Q_OBJECT

private slots:
    void recherche_data()
    {
        QTest::addColumn<QString>("recherche");
        QTest::addColumn<QStringList>("trouves");
        // The same list stands in recherche(), in the same order. The expected lists are compared
        // with their order, so a name added or moved in one place must be changed in the other
        // too.
        const QStringList noms{QStringLiteral("Bureau"), QStringLiteral("EAU MINÉRALE"), QStringLiteral("élan"),
                               QStringLiteral("ÉTÉ"),    QStringLiteral("ete"),          QStringLiteral("Vin rouge")};
        QTest::newRow("vide") << QString() << noms;
        // The text may stand anywhere in the name and its case is ignored: "eau" is found at the
        // end of "Bureau" and at the start of "EAU MINÉRALE".
        QTest::newRow("eau") << QStringLiteral("eau")
                             << QStringList{QStringLiteral("Bureau"), QStringLiteral("EAU MINÉRALE")};
        // Case is folded but accents are kept: "É" finds "élan" and the É inside "MINÉRALE", yet
        // not "ete".
        QTest::newRow("É sans repli des accents")
            << QStringLiteral("É")
            << QStringList{QStringLiteral("EAU MINÉRALE"), QStringLiteral("élan"), QStringLiteral("ÉTÉ")};
        // A single blank is searched for as it is, not trimmed to an empty search, so just the two
        // names of two words remain.
        QTest::newRow("un blanc") << QStringLiteral(" ")
                                  << QStringList{QStringLiteral("EAU MINÉRALE"), QStringLiteral("Vin rouge")};
    }

    void recherche()
    {
        QFETCH(QString, recherche);
        QFETCH(QStringList, trouves);
        const QStringList noms{QStringLiteral("Bureau"), QStringLiteral("EAU MINÉRALE"), QStringLiteral("élan"),
                               QStringLiteral("ÉTÉ"),    QStringLiteral("ete"),          QStringLiteral("Vin rouge")};
        QStringList obtenus;
        // Each name goes through the filter alone, with family 0 so that the text decides. Kept
        // names are gathered in list order, which makes a missing name and an extra one both show
        // up in the comparison.
        for (const QString &nom : noms)
            if (passeLeFiltre(produit(1, nom), recherche, 0))
                obtenus.append(nom);
        QCOMPARE(obtenus, trouves);
    }

    // The search text stays empty here so that the family alone decides. Filter 12 keeps a product
    // of family 12 and drops one of family 3, while filter 0 means no family filter and lets
    // family 3 through.
    void familleFiltre()
    {
        QVERIFY(passeLeFiltre(produit(1, QStringLiteral("a"), 0, QStringLiteral("0"), 12), QString(), 12));
        QVERIFY(!passeLeFiltre(produit(1, QStringLiteral("a"), 0, QStringLiteral("0"), 3), QString(), 12));
        QVERIFY(passeLeFiltre(produit(1, QStringLiteral("a"), 0, QStringLiteral("0"), 3), QString(), 0));
    }

    // Names sort by code point, not by dictionary: "A" (U+0041), "Z" (U+005A), "a" (U+0061), "é"
    // (U+00E9). The last check needs whole scalar values: in UTF-16, U+1F600 starts with the unit
    // D83D, which is below FFFD, so comparing unit by unit would reverse the two.
    void ordreDesNoms()
    {
        QList<ProduitCogilog> liste{produit(1, QStringLiteral("abricot")), produit(2, QStringLiteral("Zèbre")),
                                    produit(3, QStringLiteral("Abricot")), produit(4, QStringLiteral("éclair"))};
        // std::stable_sort needs a strict ordering, so the comparison must give false for two
        // equal products. Products with equal names then keep their incoming order.
        std::stable_sort(liste.begin(), liste.end(), [](const ProduitCogilog &a, const ProduitCogilog &b) {
            return comparerProduits(a, b, colonneDesignation, true);
        });
        QStringList noms;
        for (const ProduitCogilog &p : liste)
            noms.append(p.nom);
        QCOMPARE(noms,
                 (QStringList{QStringLiteral("Abricot"), QStringLiteral("Zèbre"), QStringLiteral("abricot"),
                              QStringLiteral("éclair")}));
        // Composed and decomposed accents are the same name.
        const ProduitCogilog compose = produit(5, QStringLiteral("é"));
        // The second form is a plain "e" followed by the combining acute accent U+0301, so the two
        // strings differ in length and content until they are normalised.
        const ProduitCogilog decompose = produit(6, QStringLiteral("e\u0301"));
        // Both directions must be false: one alone would also hold if the first name simply sorted
        // after the second. The ids 5 and 6 differ, so this also shows that the id does not break
        // a tie.
        QVERIFY(!comparerProduits(compose, decompose, colonneDesignation, true));
        QVERIFY(!comparerProduits(decompose, compose, colonneDesignation, true));
        // Beyond the basic plane, by scalar value: U+1F600 after U+FFFD.
        QVERIFY(comparerScalaires(QStringLiteral("\uFFFD"), QString::fromUcs4(U"\U0001F600")) < 0);
    }

    void lectureDesEntiers_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("lu");
        QTest::addColumn<qint64>("valeur");
        QTest::newRow("42") << QStringLiteral("42") << true << qint64(42);
        QTest::newRow("+7") << QStringLiteral("+7") << true << qint64(7);
        QTest::newRow("-3") << QStringLiteral("-3") << true << qint64(-3);
        // The two limits of qint64 are still read. The next value up, 9223372036854775808, must
        // give no result rather than wrap round to a negative number.
        QTest::newRow("max") << QStringLiteral("9223372036854775807") << true << std::numeric_limits<qint64>::max();
        QTest::newRow("min") << QStringLiteral("-9223372036854775808") << true << std::numeric_limits<qint64>::min();
        QTest::newRow("trop grand") << QStringLiteral("9223372036854775808") << false << qint64(0);
        // Reading is strict: a leading blank or a trailing letter refuses the whole text, with no
        // trimming and no partial read of 42.
        QTest::newRow("blanc") << QStringLiteral(" 42") << false << qint64(0);
        QTest::newRow("lettre") << QStringLiteral("42a") << false << qint64(0);
        QTest::newRow("signe seul") << QStringLiteral("-") << false << qint64(0);
        QTest::newRow("vide") << QString() << false << qint64(0);
    }

    void lectureDesEntiers()
    {
        QFETCH(QString, code);
        QFETCH(bool, lu);
        QFETCH(qint64, valeur);
        const std::optional<qint64> resultat = lireEntier(code);
        // Presence is compared first because QCOMPARE leaves the test on failure, so the
        // dereference below is never reached with an empty result. In refused rows the 0 of the
        // table is not compared.
        QCOMPARE(resultat.has_value(), lu);
        if (lu)
            QCOMPARE(*resultat, valeur);
    }

    // An id is digits and nothing else, once the shop's prefix is removed outside legacy mode. The
    // expected -1 can mean "none" because no row accepts a signed code.
    void identifiantsDeBoutique_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("id"); // -1: none
        QTest::newRow("chiffres") << true << QStringLiteral("57") << qint64(57);
        QTest::newRow("préfixe de la boutique") << false << QStringLiteral("ns_57") << qint64(57);
        // With the legacy flag set, no prefix is taken off. "ns_57" is then read whole, is not all
        // digits, and gives no id, although the same code gives 57 without the flag.
        QTest::newRow("préfixe sans mode hérité") << true << QStringLiteral("ns_57") << qint64(-1);
        QTest::newRow("autre préfixe") << false << QStringLiteral("xx_57") << qint64(-1);
        QTest::newRow("préfixe seul") << false << QStringLiteral("ns_") << qint64(-1);
        // A code holding a path or a query is refused as a whole. It is not read up to its first
        // foreign character: "12/variations/5" and "12?force=true" must not come out as product
        // 12.
        QTest::newRow("chemin de variation") << true << QStringLiteral("12/variations/5") << qint64(-1);
        QTest::newRow("remontée") << true << QStringLiteral("../orders") << qint64(-1);
        QTest::newRow("requête") << true << QStringLiteral("12?force=true") << qint64(-1);
        // Stricter than lireEntier, which accepts "+7": an id takes no sign.
        QTest::newRow("signe") << true << QStringLiteral("+12") << qint64(-1);
        // No trimming happens at this level. rechercheDuCode, tested further down, does clean the
        // blanks around a code before it looks for an id.
        QTest::newRow("blanc final") << true << QStringLiteral("12 ") << qint64(-1);
        QTest::newRow("SKU") << true << QStringLiteral("VR-CDR75") << qint64(-1);
    }

    void identifiantsDeBoutique()
    {
        QFETCH(bool, legacy);
        QFETCH(QString, code);
        QFETCH(qint64, id);
        const std::optional<qint64> lu = idBoutique(code, boutique(legacy));
        QCOMPARE(lu.value_or(-1), id);
    }

    // One rule for the tax rate of a product: the push value, the panel's
    // net price and the product file's net price agree for every tax status,
    // class and tax setting.
    void regleDuTaux_data()
    {
        QTest::addColumn<QString>("taxStatus");
        QTest::addColumn<QString>("taxClass");
        QTest::addColumn<bool>("ttc");
        QTest::addColumn<QString>("envoye");     // Cogilog 10.00 HT pushed
        QTest::addColumn<QString>("netPanneau"); // shop price 12.00 seen without tax
        QTest::addColumn<QString>("netFichier"); // shop price 12.00 in the product file
        const QStringList statuts{QStringLiteral("taxable"), QStringLiteral("none"), QStringLiteral("shipping")};
        // Three statuses, two classes and two tax settings make twelve rows. Just one of them
        // converts: a taxable product of the standard class in a shop whose prices include tax.
        for (const QString &statut : statuts) {
            const bool taxable = statut == QStringLiteral("taxable");
            for (const QString &classe : {QString(), QStringLiteral("sans-taux")}) {
                const bool avecTaux = classe.isEmpty(); // the standard class has 20 %
                for (const bool ttc : {true, false}) {
                    // All three conditions are needed for a conversion. When they hold, 10.00
                    // becomes 10.00 × 1.20 = 12.00 on the way out and 12.00 becomes 12.00 / 1.20 =
                    // 10.00 on the way in; otherwise both amounts pass unchanged.
                    const bool converti = ttc && taxable && avecTaux;
                    QTest::addRow("%s, classe %s, TTC %s", qPrintable(statut), avecTaux ? "avec taux" : "sans taux",
                                  ttc ? "oui" : "non")
                        << statut << classe << ttc << (converti ? QStringLiteral("12.00") : QStringLiteral("10.00"))
                        << (converti ? QStringLiteral("10") : QStringLiteral("12"))
                        << (converti ? QStringLiteral("10.00") : QStringLiteral("12.00"));
                }
            }
        }
    }

    void regleDuTaux()
    {
        QFETCH(QString, taxStatus);
        QFETCH(QString, taxClass);
        QFETCH(bool, ttc);
        QFETCH(QString, envoye);
        QFETCH(QString, netPanneau);
        QFETCH(QString, netFichier);
        // The shop's rate rows: 20 % for the standard class, none for "sans-taux".
        Taxe vingt;
        vingt.rate = QStringLiteral("20.0000");
        const QHash<QString, QList<Taxe>> lignes{{QStringLiteral("standard"), {vingt}},
                                                 {QStringLiteral("sans-taux"), {}}};
        const std::optional<QString> classe = taux_produit::classeATaxer(taxStatus, taxClass);
        // No class to tax means a known rate of 0, not an unknown one. A class with an empty list
        // of rows also gives 0, so the QVERIFY below fails just when a rate could not be read.
        const std::optional<double> taux = classe ? taux_produit::tauxDeLaClasse(lignes.value(*classe)) : 0.0;
        QVERIFY(taux);
        const std::optional<Decimal> tauxDecimal = Decimal::fromDouble(*taux);

        // The pushed price is compared as text, so its two decimals count. The panel's net price
        // is compared as a number after rounding, which is why the table can say "10" for it.
        QCOMPARE(prixAEnvoyer(*Decimal::fromString(u"10.00"), ttc, tauxDecimal), envoye);
        QCOMPARE(arrondi2(*prixWooHT(QStringLiteral("12.00"), ttc, tauxDecimal)), *Decimal::fromString(netPanneau));

        // Inside this test the local variable hides the helper function of the same name.
        ProduitsWoo produit;
        produit.id = 1;
        produit.price = QStringLiteral("12.00");
        produit.tax_status = taxStatus;
        produit.tax_class = taxClass;
        // The map holds the standard class alone. "sans-taux" is absent from it, and a class
        // without an entry must leave the price at 12.00.
        const TauxParClasse parClasse{{QStringLiteral("standard"), 20.0}};
        QCOMPARE(textePrixProduit(produit, ttc, parClasse), ttc ? netFichier : QStringLiteral("12.00"));
    }

    // Keeps apart two cases that are easy to merge: no rate rows means 0 %, while a row whose rate
    // is not a number gives no value. A missing or blank class name leads to the key "standard",
    // and a named class is its own key.
    void tauxDesLignesDeLaClasse()
    {
        QCOMPARE(taux_produit::tauxDeLaClasse({}), 0.0);
        Taxe ligne;
        ligne.rate = QStringLiteral("5.5000");
        QCOMPARE(taux_produit::tauxDeLaClasse({ligne}), 5.5);
        ligne.rate = QStringLiteral("cinq");
        QVERIFY(!taux_produit::tauxDeLaClasse({ligne}));
        QCOMPARE(taux_produit::cleClasse(std::nullopt), QStringLiteral("standard"));
        QCOMPARE(taux_produit::cleClasse(QStringLiteral(" ")), QStringLiteral("standard"));
        QCOMPARE(taux_produit::cleClasse(QStringLiteral("reduced-rate")), QStringLiteral("reduced-rate"));
    }

    // What a code asks of the shop, after the active shop's prefix.
    void rechercheDUnCode_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("cle");
        QTest::addColumn<qint64>("id"); // -1: no id lookup
        // A code made of digits gives both a key and an id, so it can be looked up as a product id
        // and as a SKU. The other rows with a text but no id leave the SKU lookup alone.
        QTest::newRow("id") << true << QStringLiteral("794") << QStringLiteral("794") << qint64(794);
        QTest::newRow("id après le préfixe")
            << false << QStringLiteral("ns_794") << QStringLiteral("794") << qint64(794);
        QTest::newRow("SKU après le préfixe")
            << false << QStringLiteral("ns_ABC-1") << QStringLiteral("ABC-1") << qint64(-1);
        QTest::newRow("préfixe gardé en mode hérité")
            << true << QStringLiteral("ns_794") << QStringLiteral("ns_794") << qint64(-1);
        // A sign rules out the id but not the search: "-3" stays as the key, since it can still be
        // a SKU.
        QTest::newRow("signe : pas un id") << true << QStringLiteral("-3") << QStringLiteral("-3") << qint64(-1);
        // Blanks and tabs around the code are removed before the id is read, so " 12\t" gives key
        // "12" and id 12, where idBoutique alone refuses "12 ".
        QTest::newRow("nettoyé comme le magasin")
            << true << QStringLiteral(" 12\t") << QStringLiteral("12") << qint64(12);
        QTest::newRow("vide") << false << QString() << QString() << qint64(-1);
    }

    void rechercheDUnCode()
    {
        QFETCH(bool, legacy);
        QFETCH(QString, code);
        QFETCH(QString, cle);
        QFETCH(qint64, id);
        const RechercheCode recherche = rechercheDuCode(code, boutique(legacy));
        QCOMPARE(recherche.cle, cle);
        QCOMPARE(recherche.id.value_or(-1), id);
        // A shop without its own namespace takes the one made from its address.
        const WooStoreConfiguration sansEspace = boutique(false, QString());
        QCOMPARE(rechercheDuCode(sansEspace.effectiveNamespace() + QStringLiteral("_12"), sansEspace).id.value_or(0),
                 12);
    }

    // The product a code designates, from what the two lookups answered.
    void resolutionDUnCode_data()
    {
        QTest::addColumn<QString>("cle");
        QTest::addColumn<qint64>("parId"); // the id answer's product, 0: none
        QTest::addColumn<QString>("skuParId");
        // parSKU and skus are read with the same index, so both lists of a row must have the same
        // length: each id goes with the SKU at its position.
        QTest::addColumn<QList<qint64>>("parSKU"); // the SKU answer's products
        QTest::addColumn<QStringList>("skus");
        QTest::addColumn<int>("etat");
        QTest::addColumn<qint64>("produit");
        QTest::addColumn<qint64>("autre");
        using E = ResolutionCode::Etat;
        QTest::newRow("id seul") << QStringLiteral("123") << qint64(123) << QStringLiteral("X") << QList<qint64>{}
                                 << QStringList{} << int(E::Trouve) << qint64(123) << qint64(0);
        QTest::newRow("SKU seul") << QStringLiteral("ABC-1") << qint64(0) << QString() << QList<qint64>{900}
                                  << QStringList{QStringLiteral("ABC-1")} << int(E::Trouve) << qint64(900) << qint64(0);
        // Both lookups find product 555. The same id counts as one product, so the code is
        // resolved and not ambiguous.
        QTest::newRow("les deux, un produit")
            << QStringLiteral("555") << qint64(555) << QStringLiteral("555") << QList<qint64>{555}
            << QStringList{QStringLiteral("555")} << int(E::Trouve) << qint64(555) << qint64(0);
        // The code "123" is the id of one product and the SKU of another, 900. Neither wins: the
        // state is ambiguous, with the id's product first and the SKU's product as the other.
        QTest::newRow("deux produits") << QStringLiteral("123") << qint64(123) << QStringLiteral("X")
                                       << QList<qint64>{900} << QStringList{QStringLiteral("123")} << int(E::Ambigu)
                                       << qint64(123) << qint64(900);
        QTest::newRow("deux produits du même SKU")
            << QStringLiteral("AB") << qint64(0) << QString() << QList<qint64>{4, 5}
            << QStringList{QStringLiteral("AB"), QStringLiteral("AB")} << int(E::Ambigu) << qint64(4) << qint64(5);
        QTest::newRow("aucun") << QStringLiteral("4242") << qint64(0) << QString() << QList<qint64>{} << QStringList{}
                               << int(E::Aucun) << qint64(0) << qint64(0);
        // The SKU answer may hold products that merely resemble the code, so each SKU is compared
        // again with the key. For "1", "SKU-1" is dropped and "1 " is kept once its blank is
        // ignored, which leaves product 1001.
        QTest::newRow("recherche SKU approximative")
            << QStringLiteral("1") << qint64(0) << QString() << QList<qint64>{1000, 1001}
            << QStringList{QStringLiteral("SKU-1"), QStringLiteral("1 ")} << int(E::Trouve) << qint64(1001)
            << qint64(0);
        // Unlike the search by name, the SKU comparison respects case: "abc" does not designate
        // "ABC".
        QTest::newRow("SKU d'une autre casse")
            << QStringLiteral("abc") << qint64(0) << QString() << QList<qint64>{7} << QStringList{QStringLiteral("ABC")}
            << int(E::Aucun) << qint64(0) << qint64(0);
        // The id of the answer is checked against the id asked for. Product 124 returned for 123
        // is discarded, so nothing is found.
        QTest::newRow("id répondu par un autre produit")
            << QStringLiteral("123") << qint64(124) << QString() << QList<qint64>{} << QStringList{} << int(E::Aucun)
            << qint64(0) << qint64(0);
    }

    void resolutionDUnCode()
    {
        QFETCH(QString, cle);
        QFETCH(qint64, parId);
        QFETCH(QString, skuParId);
        QFETCH(QList<qint64>, parSKU);
        QFETCH(QStringList, skus);
        QFETCH(int, etat);
        QFETCH(qint64, produit);
        QFETCH(qint64, autre);
        // Legacy mode keeps the key exactly as the row gives it. A key of digits also carries an
        // id, which the answer by id has to match.
        const RechercheCode recherche = rechercheDuCode(cle, boutique(true));
        std::optional<ProduitDesigne> trouveParId;
        // Each product is named after its id, so that the ambiguity text can be searched below for
        // the two products it must mention.
        if (parId != 0)
            trouveParId = ProduitDesigne{parId, 0, skuParId, QStringLiteral("Produit %1").arg(parId)};
        QList<ProduitDesigne> trouvesParSKU;
        for (qsizetype i = 0; i < parSKU.size(); ++i)
            trouvesParSKU.append(
                ProduitDesigne{parSKU.at(i), 0, skus.at(i), QStringLiteral("Produit %1").arg(parSKU.at(i))});
        const ResolutionCode r = resoudreCode(recherche, trouveParId, trouvesParSKU);
        QCOMPARE(int(r.etat), etat);
        // Either product may be absent from the result, so absence is read as 0, the value the
        // table uses for none.
        QCOMPARE(r.produit ? r.produit->id : 0, r.etat == ResolutionCode::Etat::Aucun ? 0 : produit);
        QCOMPARE(r.autre ? r.autre->id : 0, autre);
        if (r.etat == ResolutionCode::Etat::Ambigu) {
            // An ambiguous code has to be explained by naming both products in French quotes; one
            // name would not tell the user where the conflict lies.
            const QString raison = raisonAmbiguite(cle, r);
            QVERIFY2(raison.contains(QStringLiteral("« Produit %1 »").arg(produit)), qPrintable(raison));
            QVERIFY2(raison.contains(QStringLiteral("« Produit %1 »").arg(autre)), qPrintable(raison));
        }
    }

    // A variation's address goes through its parent: var 57 with general 12 gives
    // products/12/variations/57. When one of the two is 0, the other is addressed as a plain
    // product, and two zeros give products/0.
    void adresses_data()
    {
        QTest::addColumn<qint64>("var");
        QTest::addColumn<qint64>("general");
        QTest::addColumn<QString>("chemin");
        QTest::newRow("simple") << qint64(57) << qint64(0) << QStringLiteral("products/57");
        QTest::newRow("variation") << qint64(57) << qint64(12) << QStringLiteral("products/12/variations/57");
        QTest::newRow("parent") << qint64(0) << qint64(12) << QStringLiteral("products/12");
        QTest::newRow("aucun") << qint64(0) << qint64(0) << QStringLiteral("products/0");
    }

    void adresses()
    {
        QFETCH(qint64, var);
        QFETCH(qint64, general);
        QFETCH(QString, chemin);
        QCOMPARE(shop_requests::productWritePath(var, general), chemin);
    }

    // Bodies are compared byte for byte, so key order and spacing count. A negative stock is sent
    // as 0, stock management is switched on with each quantity, and the price travels as a JSON
    // string, which keeps "12.50" from becoming 12.5.
    void corps()
    {
        QCOMPARE(shop_requests::stockBody(-3), QByteArray(R"({"manage_stock":true,"stock_quantity":0})"));
        QCOMPARE(shop_requests::stockBody(0), QByteArray(R"({"manage_stock":true,"stock_quantity":0})"));
        QCOMPARE(shop_requests::stockBody(7), QByteArray(R"({"manage_stock":true,"stock_quantity":7})"));
        QCOMPARE(shop_requests::priceBody(QStringLiteral("12.50")), QByteArray(R"({"regular_price":"12.50"})"));
    }

    // Failure texts name the product, then its id; the id alone without a name.
    void designationDuProduit()
    {
        QCOMPARE(designationProduit(QStringLiteral("Bille verte"), 794), QStringLiteral("« Bille verte » (794)"));
        // A name made of blanks counts as no name, so no empty pair of quotes appears in front of
        // the id.
        QCOMPARE(designationProduit(QStringLiteral("  "), 794), QStringLiteral("794"));
        QCOMPARE(designationProduit(std::nullopt, 12), QStringLiteral("12"));
    }

    void deuxDecimales_data()
    {
        QTest::addColumn<QString>("prix");
        QTest::addColumn<QString>("texte");
        QTest::newRow("19.999") << QStringLiteral("19.999") << QStringLiteral("20.00");
        QTest::newRow("0") << QStringLiteral("0") << QStringLiteral("0.00");
        QTest::newRow("12.5") << QStringLiteral("12.5") << QStringLiteral("12.50");
        QTest::newRow("10.004") << QStringLiteral("10.004") << QStringLiteral("10.00");
        // Halves round away from zero: 10.005 gives 10.01 and -1.005 gives -1.01. This relies on
        // exact decimals, as 1.005 held in a double is slightly below the half and would round to
        // 1.00.
        QTest::newRow("10.005") << QStringLiteral("10.005") << QStringLiteral("10.01");
        QTest::newRow("-1.005") << QStringLiteral("-1.005") << QStringLiteral("-1.01");
        // A negative amount that rounds to zero loses its sign, so "-0.00" is never the expected
        // text.
        QTest::newRow("-0.001") << QStringLiteral("-0.001") << QStringLiteral("0.00");
        QTest::newRow("0.995") << QStringLiteral("0.995") << QStringLiteral("1.00");
    }

    void deuxDecimales()
    {
        QFETCH(QString, prix);
        QFETCH(QString, texte);
        QCOMPARE(texteDeuxDecimales(*Decimal::fromString(prix)), texte);
    }

    void prixEnvoyes_data()
    {
        QTest::addColumn<QString>("prix");
        QTest::addColumn<bool>("ttc");
        QTest::addColumn<QString>("taux");
        QTest::addColumn<QString>("envoye");
        // Without tax in the shop's prices the 20 % rate is ignored, and the price just gets its
        // two decimals.
        QTest::newRow("HT") << QStringLiteral("12.5") << false << QStringLiteral("20") << QStringLiteral("12.50");
        QTest::newRow("TTC 20 %") << QStringLiteral("10") << true << QStringLiteral("20") << QStringLiteral("12.00");
        QTest::newRow("TTC 3.00") << QStringLiteral("3.00") << true << QStringLiteral("20") << QStringLiteral("3.60");
        // 21.99 × 1.20 = 26.388, rounded to 26.39 after the tax is added.
        QTest::newRow("TTC arrondi") << QStringLiteral("21.99") << true << QStringLiteral("20")
                                     << QStringLiteral("26.39");
        // 9.90 × 1.055 = 10.4445, which gives 10.44. Rounding happens once: passing through 10.445
        // first would end at 10.45.
        QTest::newRow("TTC 5,5 %") << QStringLiteral("9.90") << true << QStringLiteral("5.5")
                                   << QStringLiteral("10.44");
        // A rate of 0 leaves 0.125 as it is, so this row tests the rounding of an exact half on
        // the tax path.
        QTest::newRow("TTC demi") << QStringLiteral("0.125") << true << QStringLiteral("0") << QStringLiteral("0.13");
    }

    void prixEnvoyes()
    {
        QFETCH(QString, prix);
        QFETCH(bool, ttc);
        QFETCH(QString, taux);
        QFETCH(QString, envoye);
        QCOMPARE(prixAEnvoyer(*Decimal::fromString(prix), ttc, Decimal::fromString(taux)), envoye);
    }

    void prixHorsTaxe()
    {
        const Decimal vingt = *Decimal::fromString(u"20");
        QCOMPARE(arrondi2(*prixWooHT(QStringLiteral("12.00"), true, vingt)), *Decimal::fromString(u"10"));
        // The price is divided by 1.20 only when the shop is known to include tax and the rate is
        // known. An unset tax setting, prices without tax, or an unset rate each return 12
        // unchanged.
        QCOMPARE(*prixWooHT(QStringLiteral("12.00"), std::nullopt, vingt), *Decimal::fromString(u"12"));
        QCOMPARE(*prixWooHT(QStringLiteral("12.00"), false, vingt), *Decimal::fromString(u"12"));
        QCOMPARE(*prixWooHT(QStringLiteral("12.00"), true, std::nullopt), *Decimal::fromString(u"12"));
        // An empty or unreadable shop price gives no result at all, which callers must tell apart
        // from a price of 0. "12 €" is refused whole rather than read as 12.
        QVERIFY(!prixWooHT(QString(), true, vingt));
        QVERIFY(!prixWooHT(QStringLiteral("12 €"), true, vingt));
    }

    void boutonDeStock_data()
    {
        QTest::addColumn<qint64>("woo");
        QTest::addColumn<qint64>("cogilog");
        QTest::addColumn<bool>("offert");
        QTest::newRow("5 / 3") << qint64(5) << qint64(3) << true;
        QTest::newRow("3 / 3") << qint64(3) << qint64(3) << false;
        // A negative Cogilog stock is pushed as 0, so a shop already at 0 has nothing to receive,
        // while one at 4 does.
        QTest::newRow("0 / -2") << qint64(0) << qint64(-2) << false;
        QTest::newRow("4 / -2") << qint64(4) << qint64(-2) << true;
        // A shop at -1 differs from a Cogilog stock of 0 and gets the button, but not from a
        // Cogilog stock of -2, as the next row shows.
        QTest::newRow("-1 / 0") << qint64(-1) << qint64(0) << true;
        QTest::newRow("-1 / -2") << qint64(-1) << qint64(-2) << false;
    }

    void boutonDeStock()
    {
        QFETCH(qint64, woo);
        QFETCH(qint64, cogilog);
        QFETCH(bool, offert);
        QCOMPARE(stocksDifferent(woo, cogilog), offert);
    }

    void devises()
    {
        const Decimal montant = *Decimal::fromString(u"12.5");
        // The French text needs its spaces normalised before the comparison; the American one
        // below has none, so it is compared directly. Both show 12.5 with two decimals.
        QCOMPARE(espacesNormaux(formaterPrixDevise(montant, QLocale(QLocale::French, QLocale::France))),
                 QStringLiteral("12,50 €"));
        QCOMPARE(formaterPrixDevise(montant, QLocale(QLocale::English, QLocale::UnitedStates)),
                 QStringLiteral("$12.50"));
    }

    void texteEtLiens()
    {
        QCOMPARE(texteDepuisHTML(QStringLiteral("Sans balise")), QStringLiteral("Sans balise"));
        // Tags disappear, entities are decoded (&amp;amp; to &, &amp;eacute; to é) and the
        // paragraph leaves no line break behind.
        QCOMPARE(texteDepuisHTML(QStringLiteral("<p>Vin <b>rouge</b> &amp; fruit&eacute;</p>")),
                 QStringLiteral("Vin rouge & fruité"));
        QVERIFY(urlPourNavigateur(QStringLiteral("https://boutique.example/produit/1/")));
        // A text that is no web address gives no link, and so do the file and javascript schemes,
        // even though those two parse as URLs.
        QVERIFY(!urlPourNavigateur(QStringLiteral("pas une adresse")));
        QVERIFY(!urlPourNavigateur(QStringLiteral("file:///etc/passwd")));
        QVERIFY(!urlPourNavigateur(QStringLiteral("javascript:alert(1)")));
        QCOMPARE(lienModification(QStringLiteral("https://boutique.example"), 12),
                 QStringLiteral("https://boutique.example/wp-admin/post.php?post=12&action=edit"));
        // Line breaks and tabs each become a space, so a text from outside stays on one line of
        // the log.
        QCOMPARE(pourJournal(QStringLiteral("A\nB\tC")), QStringLiteral("A B C"));
    }
};

// Supplies main() and runs the slots of the class. The .moc include has to follow the class
// because Q_OBJECT is used in a .cpp file, and the generated code needs the full definition above
// it.
QTEST_MAIN(TestStockRules)
#include "tst_stock_rules.moc"
