/*
 * Checks the text file that carries shop products into Cogilog, from its name to each of its 85
 * tab-separated fields. Small builders make a shop, a product and an export item; the tests then
 * go from single rules (slug, price, rate, VAT code, accounts) to one line, and from there to
 * whole files. Whole files are compared either with text built in the test or with the golden
 * fixtures, so a change of format must be carried into both. The last tests cover the reading of
 * tax rates from the shop's JSON, which feeds the price rule. No shop or database is needed.
 */
#include "golden_files.h"
#include "screens/product_creation/import_produits.h"
#include "screens/product_creation/taxes_boutique.h"

#include <QMap>
#include <QTest>

#include <clocale>

using namespace Qt::StringLiterals;

namespace {

// Only the address varies, as the file names are derived from it. The tests also pass plain labels
// through this field.
WooStoreConfiguration shopAt(const QString &url)
{
    WooStoreConfiguration s;
    s.id = u"S"_s;
    s.urlBoutique = url;
    s.consumerKey = u"ck"_s;
    s.consumerSecret = u"cs"_s;
    return s;
}

// The amount goes into price alone; the regular and sale prices stay unset, so the price rule
// falls back to it. The empty tax class is present but blank, which means standard.
ProduitsWoo product(qint64 id, const QString &name, const QString &price)
{
    ProduitsWoo p;
    p.id = id;
    p.name = name;
    p.price = price;
    p.tax_status = u"taxable"_s;
    p.tax_class = QString();
    p.parent_id = 0;
    return p;
}

// Without a family the line carries N/A in its first field.
ProduitAExporter item(const ProduitsWoo &p, const std::optional<QString> &famille, const QString &code = u"1"_s)
{
    return ProduitAExporter{p, famille, code};
}

// The final line break is removed first, or it would stick to the last field. Empty fields are
// kept by the split, so positions hold; the list counts from 0 where the column numbers count from
// 1.
QStringList fieldsOf(const QByteArray &line)
{
    QString text = QString::fromUtf8(line);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\t'));
}

// Rates are percentages. The standard class has a key of its own here, although the shop sends it
// as an empty text.
const TauxParClasse ratesFr{{u"standard"_s, 20.0}, {u"reduced-rate"_s, 5.5}, {u"zero-rate"_s, 0.0}};

} // namespace

class TestImportProduits : public QObject {
    Q_OBJECT

private slots:
    // The slug is in lower case, each run of characters other than a to z and digits becomes one
    // hyphen, and hyphens at the ends go. An accented letter is not turned into its base letter:
    // Été leaves only t.
    void fileNames_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("products");
        QTest::addColumn<QString>("match");
        QTest::newRow("label with accents") << u"Boutique Été 2"_s << u"produits-boutique-t-2.txt"_s
                                            << u"correspondances-produits-boutique-t-2-42.txt"_s;
        QTest::newRow("host") << u"https://www.ma-boutique.fr/"_s << u"produits-ma-boutique-fr.txt"_s
                              << u"correspondances-produits-ma-boutique-fr-42.txt"_s;
        QTest::newRow("runs and ends") << u"--Été__Bio!!"_s << u"produits-t-bio.txt"_s
                                       << u"correspondances-produits-t-bio-42.txt"_s;
        // When nothing is left of the label, the hyphen before the slug goes too, so the name is
        // produits.txt and not produits-.txt.
        QTest::newRow("empty slug") << u"Éé !"_s << u"produits.txt"_s << u"correspondances-produits-42.txt"_s;
    }
    void fileNames()
    {
        QFETCH(QString, url);
        QFETCH(QString, products);
        QFETCH(QString, match);
        QCOMPARE(nomFichierCreationProduits(shopAt(url)), products);
        QCOMPARE(nomFichierRapprochementProduit(shopAt(url), 42), match);
    }

    // No shop at all gives the same names as an empty slug.
    void noShopFileNames()
    {
        QCOMPARE(nomFichierCreationProduits(std::nullopt), u"produits.txt"_s);
        QCOMPARE(nomFichierRapprochementProduit(std::nullopt, 7), u"correspondances-produits-7.txt"_s);
        QCOMPARE(slugBoutique(u"Boutique Été 2"_s), u"boutique-t-2"_s);
    }

    // With conversion on, a readable price is divided by 1 + rate / 100 and written with a point
    // and two decimals: 24,00 at 20 % gives 24 / 1.2 = 20.00. Text that is not a number comes back
    // unchanged.
    void priceRule_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("taxStatus");
        QTest::addColumn<QString>("taxClass");
        QTest::addColumn<bool>("conversion");
        QTest::addColumn<QString>("expected");
        QTest::newRow("24,00 at 20 %") << u"24,00"_s << u"taxable"_s << QString() << true << u"20.00"_s;
        QTest::newRow("tax_status none") << u"24,00"_s << u"none"_s << QString() << true << u"24.00"_s;
        // A rate of 0 leaves the amount alone but still rewrites it, so 12,5 becomes 12.50.
        QTest::newRow("rate 0 reformats") << u"12,5"_s << u"taxable"_s << u"zero-rate"_s << true << u"12.50"_s;
        // 10.55 / 1.055 = 10.00, which shows that the rate of the product's own class is used.
        QTest::newRow("reduced class") << u"10.55"_s << u"taxable"_s << u"reduced-rate"_s << true << u"10.00"_s;
        // A class missing from the rates counts as 0 % and does not fall back to the standard 20
        // %, which would give 10.00.
        QTest::newRow("class without rates carries none") << u"12"_s << u"taxable"_s << u"luxe"_s << true << u"12.00"_s;
        QTest::newRow("tax_status shipping") << u"24,00"_s << u"shipping"_s << QString() << true << u"24.00"_s;
        // A class made of blanks is read as standard: 36 / 1.2 = 30.00.
        QTest::newRow("blank class is standard") << u"36"_s << u"taxable"_s << u"  "_s << true << u"30.00"_s;
        QTest::newRow("unreadable price") << u"douze"_s << u"taxable"_s << QString() << true << u"douze"_s;
        QTest::newRow("empty price") << QString() << u"taxable"_s << QString() << true << QString();
        QTest::newRow("blanks around") << u" 24.00\n"_s << u"taxable"_s << QString() << true << u"20.00"_s;
        // The comma is read as a decimal sign, so a price with a point and a comma is no number
        // and is kept whole.
        QTest::newRow("two separators") << u"1.200,00"_s << u"taxable"_s << QString() << true << u"1.200,00"_s;
        // Without conversion even the format stays: the comma is kept and no second decimal is
        // added.
        QTest::newRow("no conversion keeps the text") << u"12,5"_s << u"taxable"_s << QString() << false << u"12,5"_s;
        QTest::newRow("C locale, no grouping") << u"1234567.891"_s << u"none"_s << QString() << true << u"1234567.89"_s;
        QTest::newRow("negative") << u"-2.4"_s << u"taxable"_s << QString() << true << u"-2.00"_s;
        // Qt's own number parsing accepts inf, so the price rule has to turn it down itself.
        QTest::newRow("infinity is no number") << u"inf"_s << u"none"_s << QString() << true << u"inf"_s;
    }
    void priceRule()
    {
        QFETCH(QString, price);
        QFETCH(QString, taxStatus);
        QFETCH(QString, taxClass);
        QFETCH(bool, conversion);
        QFETCH(QString, expected);
        ProduitsWoo p = product(1, u"P"_s, price);
        p.tax_status = taxStatus;
        p.tax_class = taxClass;
        QCOMPARE(textePrixProduit(p, conversion, ratesFr), expected);
    }

    // A French locale would write a decimal comma and group the thousands; the import file needs
    // 1234.50 whatever the process is set to.
    void priceRuleIgnoresTheProcessLocale()
    {
        const char *old = std::setlocale(LC_NUMERIC, nullptr);
        // The text returned by setlocale may be overwritten by the next call, so it is copied
        // before the locale changes.
        const QByteArray saved = old ? QByteArray(old) : QByteArray("C");
        // Where this locale is not installed the call changes nothing, and only the Qt default
        // below puts the rule to the test.
        std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        ProduitsWoo p = product(1, u"P"_s, u"1234,5"_s);
        p.tax_status = u"none"_s;
        QCOMPARE(textePrixProduit(p, true, {}), u"1234.50"_s);
        // Both locales are global to the process; left in French, they would reach the tests that
        // run after this one.
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_NUMERIC, saved.constData());
    }

    // The sale price comes first, then the regular price, then price: here 25 wins over 30.
    void priceSources()
    {
        ProduitsWoo p = product(1, u"P"_s, u"30"_s);
        p.tax_status = u"none"_s;
        p.regularPrice = u"25"_s;
        QCOMPARE(textePrixProduit(p, true, {}), u"25.00"_s);
        // Assigning an empty text sets the optional, so the search stops here and does not go on
        // to the regular price of 25.
        p.salePrice = QString();
        QCOMPARE(textePrixProduit(p, true, {}), QString()); // an empty sale price counts as present
    }

    // A rate applies only to the status taxable; none and shipping give 0, as does an empty table
    // of rates.
    void productRate()
    {
        ProduitsWoo p = product(1, u"P"_s, u"1"_s);
        p.tax_status = u"taxable"_s;
        QCOMPARE(tauxTaxeProduit(p, {}), 0.0);
        p.tax_status = u"none"_s;
        QCOMPARE(tauxTaxeProduit(p, ratesFr), 0.0);
        p.tax_status = u"shipping"_s;
        QCOMPARE(tauxTaxeProduit(p, ratesFr), 0.0);
        p.tax_status = u"taxable"_s;
        // An unset class means standard, just like an empty one.
        p.tax_class.reset();
        QCOMPARE(tauxTaxeProduit(p, ratesFr), 20.0);
        p.tax_class = u"reduced-rate"_s;
        QCOMPARE(tauxTaxeProduit(p, ratesFr), 5.5);
        p.tax_class = u" reduced-rate"_s; // untrimmed: not that class, and no rate rows of its own
        QCOMPARE(tauxTaxeProduit(p, ratesFr), 0.0);
    }

    // A code above 0 given by the caller wins, then the product's own tauxTVAId, and 1 is used
    // when neither is set.
    void vatCode()
    {
        ProduitsWoo p = product(1, u"P"_s, u"1"_s);
        QCOMPARE(codeTVAProduit(0, p), u"1"_s);
        p.tauxTVAId = u"3"_s;
        QCOMPARE(codeTVAProduit(0, p), u"3"_s);
        QCOMPARE(codeTVAProduit(5, p), u"5"_s);
    }

    // Field 8 repeats the account as typed; fields 9 and 10 add 100 and 200 to it. An account that
    // is not a whole 64-bit number, or is 0, gives 0 in both, and a blank one is replaced by the
    // default before the sums.
    void accounts_data()
    {
        QTest::addColumn<std::optional<QString>>("sales");
        QTest::addColumn<QStringList>("expected"); // fields 8, 9, 10
        QTest::newRow("default") << std::optional<QString>() << QStringList{u"701100"_s, u"701200"_s, u"701300"_s};
        QTest::newRow("blank means default")
            << std::optional<QString>(u""_s) << QStringList{u"701100"_s, u"701200"_s, u"701300"_s};
        QTest::newRow("blanks mean default")
            << std::optional<QString>(u"  "_s) << QStringList{u"701100"_s, u"701200"_s, u"701300"_s};
        QTest::newRow("letters") << std::optional<QString>(u"70A"_s) << QStringList{u"70A"_s, u"0"_s, u"0"_s};
        // A space inside the text is not skipped: the text is kept in field 8, but it is no
        // number, so the sums give 0.
        QTest::newRow("inner blank") << std::optional<QString>(u"701 100"_s)
                                     << QStringList{u"701 100"_s, u"0"_s, u"0"_s};
        // The sums are plain arithmetic: -100 + 100 = 0 and -100 + 200 = 100.
        QTest::newRow("negative") << std::optional<QString>(u"-100"_s) << QStringList{u"-100"_s, u"0"_s, u"100"_s};
        // The sign is kept in the copied text and absent from the computed accounts.
        QTest::newRow("plus sign") << std::optional<QString>(u"+706000"_s)
                                   << QStringList{u"+706000"_s, u"706100"_s, u"706200"_s};
        // Zero is a case of its own: adding to it would give 100 and 200.
        QTest::newRow("zero") << std::optional<QString>(u"0"_s) << QStringList{u"0"_s, u"0"_s, u"0"_s};
        QTest::newRow("decimal point") << std::optional<QString>(u"7011.5"_s)
                                       << QStringList{u"7011.5"_s, u"0"_s, u"0"_s};
        // One more than the largest signed 64-bit number, so the text cannot be read as a number.
        QTest::newRow("out of range") << std::optional<QString>(u"9223372036854775808"_s)
                                      << QStringList{u"9223372036854775808"_s, u"0"_s, u"0"_s};
        // Adding 100 lands exactly on the largest signed 64-bit number and is kept; adding 200
        // would overflow, so that field alone becomes 0. The two sums are checked separately.
        QTest::newRow("sum out of range") << std::optional<QString>(u"9223372036854775707"_s)
                                          << QStringList{u"9223372036854775707"_s, u"9223372036854775807"_s, u"0"_s};
    }
    void accounts()
    {
        QFETCH(std::optional<QString>, sales);
        QFETCH(QStringList, expected);
        ProduitsWoo p = product(5, u"P"_s, u"1"_s);
        // The same text goes to both accounts, so a single list of expected values serves for
        // sales and purchases.
        p.compteComptableVentes = sales;
        p.compteComptableAchats = sales;
        const QStringList f = fieldsOf(ligneFichierCreationProduit(item(p, u"F"_s), u"1"_s));
        QCOMPARE(QStringList({f.at(7), f.at(8), f.at(9)}), expected);
        // The two sides differ only in their defaults: a blank purchase account becomes 601100
        // where a blank sales account becomes 701100.
        QString purchase = expected.at(0);
        if (purchase == u"701100"_s)
            purchase = u"601100"_s;
        QCOMPARE(f.at(30), purchase);
        if (expected.at(0) == u"701100"_s) {
            // The purchase account is in field 31, its sum with 100 in field 33 and its sum with
            // 200 in field 84; the indexes here are one less.
            QCOMPARE(f.at(32), u"601200"_s);
            QCOMPARE(f.at(83), u"601300"_s);
        } else {
            QCOMPARE(f.at(32), expected.at(1));
            QCOMPARE(f.at(83), expected.at(2));
        }
    }

    // A line has 85 fields, hence 84 tabs, and ends with a single line break. The count must not
    // depend on which values the product has.
    void lineShape()
    {
        ProduitsWoo p = product(9, u"Nom"_s, u"5"_s);
        p.manage_stock = true;
        // Negative stock is written as it is, not raised to 0.
        p.stock_quantity = -3;
        p.weight = u"0.25"_s;
        const QByteArray line = ligneFichierCreationProduit(item(p, std::nullopt, u"2"_s), u"5"_s);
        QCOMPARE(line.count('\t'), 84);
        QVERIFY(line.endsWith('\n'));
        QCOMPARE(line.count('\n'), 1);
        const QStringList f = fieldsOf(line);
        QCOMPARE(f.size(), 85);
        QCOMPARE(f.at(0), u"N/A"_s);
        QCOMPARE(f.at(1), u"9"_s);
        QCOMPARE(f.at(2), u"Nom"_s);
        QCOMPARE(f.at(3), u"U"_s);
        QCOMPARE(f.at(4), u"5"_s);
        QCOMPARE(f.at(5), u"0"_s);
        QCOMPARE(f.at(6), u"2"_s);
        QCOMPARE(f.at(10), u"OUI"_s);
        QCOMPARE(f.at(11), u"OUI"_s);
        QCOMPARE(f.at(12), u"-3"_s);
        QCOMPARE(f.at(70), u"0.25"_s);
        // The empty positions are neighbours of filled ones, so a shift by one field shows here.
        // The message gives the column number counted from 1.
        for (const int empty : {13, 29, 31, 33, 69, 71, 82, 84})
            QVERIFY2(f.at(empty).isEmpty(), qPrintable(QString::number(empty + 1)));
        // Unset values leave their fields empty but keep the tabs, so the later columns stay in
        // place. Managed stock turns from OUI to NON in field 11.
        p.name.reset();
        p.manage_stock = false;
        p.stock_quantity.reset();
        p.weight.reset();
        const QStringList g = fieldsOf(ligneFichierCreationProduit(item(p, u"F"_s), u"5"_s));
        QCOMPARE(g.at(2), QString());
        QCOMPARE(g.at(10), u"NON"_s);
        QCOMPARE(g.at(12), QString());
        QCOMPARE(g.at(70), QString());
    }

    // A tab or line break inside a value would start a new field or a new line, so each becomes a
    // blank. They are replaced one for one: the pair \r\n leaves two blanks in the name.
    void breaksBecomeBlanks()
    {
        ProduitsWoo p = product(3, u"Bille\tverre\r\nbleue"_s, u"2\t5"_s);
        p.weight = u"1\n2"_s;
        p.compteComptableVentes = u"701\t100"_s;
        const QByteArray line = ligneFichierCreationProduit(item(p, u"Fa\tmille"_s), u"2\t5"_s);
        // The counts are those of an ordinary line, though the family, name, price, weight and
        // account all held breaks.
        QCOMPARE(line.count('\t'), 84);
        QCOMPARE(line.count('\n'), 1);
        QVERIFY(!line.contains('\r'));
        const QStringList f = fieldsOf(line);
        QCOMPARE(f.at(0), u"Fa mille"_s);
        QCOMPARE(f.at(2), u"Bille verre  bleue"_s);
        QCOMPARE(f.at(4), u"2 5"_s);
        QCOMPARE(f.at(7), u"701 100"_s);
        QCOMPARE(f.at(70), u"1 2"_s);
    }

    // With no products the file still has its header, which ends with a tab before the line break.
    // The line count covers products only, so it is 0.
    void emptyContentHasTheHeader()
    {
        const ContenuFichierCreation c = contenuFichierCreationProduits({}, false, {});
        QCOMPARE(c.texte, QByteArray("**Gestion\tProduits\t\n"));
        QCOMPARE(c.lignes, 0);
    }

    // One product whose every written field holds a value of its own, the
    // whole file against the column list (fields not listed are empty): two
    // fields swapped or shifted show here.
    void fileFieldByField()
    {
        // The three prices differ, so the field shows which one was taken. Conversion is off in
        // the call below, so 17.35 stays as it is although rates are passed.
        ProduitsWoo p = product(4242, u"Chinon rouge 2019"_s, u"21.00"_s);
        p.regularPrice = u"19.99"_s;
        p.salePrice = u"17.35"_s;
        p.manage_stock = false;
        p.stock_quantity = 57;
        p.weight = u"1.375"_s;
        p.compteComptableVentes = u"706512"_s;
        p.compteComptableAchats = u"607320"_s;
        const ContenuFichierCreation c =
            contenuFichierCreationProduits({item(p, u"Vins de Loire"_s, u"13"_s)}, false, ratesFr);
        QCOMPARE(c.lignes, 1);
        // Keys are column numbers counted from 1, unlike the list indexes in the tests above.
        const QMap<int, QString> listed{
            {1, u"Vins de Loire"_s}, // the family
            {2, u"4242"_s},          // the shop product id
            {3, u"Chinon rouge 2019"_s},
            {4, u"U"_s},
            {5, u"17.35"_s}, // the sale price, first of the three
            {6, u"0"_s},
            {7, u"13"_s},     // the VAT code
            {8, u"706512"_s}, // the sales account, then plus 100 and plus 200
            {9, u"706612"_s},
            {10, u"706712"_s},
            {11, u"NON"_s}, // stock not managed
            {12, u"OUI"_s},
            {13, u"57"_s},
            {31, u"607320"_s}, // the purchase account, plus 100 in 33 and plus 200 in 84
            {33, u"607420"_s},
            {71, u"1.375"_s}, // the weight
            {84, u"607520"_s},
        };
        QStringList fields;
        // A column missing from the map gives an empty text, so anything written in an unlisted
        // field makes the comparison fail.
        for (int f = 1; f <= 85; ++f)
            fields.append(listed.value(f));
        const QByteArray expected = "**Gestion\tProduits\t\n" + fields.join(QLatin1Char('\t')).toUtf8() + '\n';
        QCOMPARE(c.texte, expected);
    }

    // -- golden files ------------------------------------------------------

    void goldenSimple()
    {
        ProduitsWoo a = product(101, u"Filament PLA Rouge 1 kg"_s, u"24.90"_s);
        a.manage_stock = true;
        a.stock_quantity = 10;
        a.weight = u"1.2"_s;
        // Without conversion the comma of 3,50 goes into the file unchanged, next to the point of
        // 24.90.
        ProduitsWoo b = product(102, u"Buse laiton 0,4 mm"_s, u"3,50"_s);
        b.compteComptableVentes = QString(); // cleared by the operator: the default
        b.compteComptableAchats = u"607000"_s;
        const auto c = contenuFichierCreationProduits(
            {item(a, u"Vins"_s, u"1"_s), item(b, u"Cadeaux & coffrets"_s, u"2"_s)}, false, {});
        QCOMPARE(c.lignes, 2);
        QVERIFY(golden::matches(u"simple.txt"_s, c.texte));
    }

    void goldenVariation()
    {
        // The name holds double quotes and commas as a variation's name does; in a tab-separated
        // file neither of them parts fields.
        ProduitsWoo v = product(2051, u"T-shirt [Taille: \"M\", Couleur: \"Noir\"]"_s, u"19.90"_s);
        v.parent_id = 2050;
        v.type = u"variation"_s;
        v.sku = u"TS-M-NOIR"_s;
        // The call below passes 0 as the chosen code, so this value becomes the VAT code of the
        // line.
        v.tauxTVAId = u"3"_s;
        v.compteComptableVentes = u"706000"_s;
        // The weight is present but empty here, unlike the unset weight of the other products.
        v.weight = QString();
        const auto c = contenuFichierCreationProduits({item(v, std::nullopt, codeTVAProduit(0, v))}, false, {});
        QVERIFY(golden::matches(u"variation.txt"_s, c.texte));
    }

    // The prices written are 20.00, 24.00 for the untaxed product, 10.00 at 5.5 %, the unreadable
    // text as it stands, and 15.00 for the sale.
    void goldenPricesIncludingTax()
    {
        ProduitsWoo standard = product(301, u"Standard"_s, u"24,00"_s);
        ProduitsWoo none = product(302, u"Sans taxe"_s, u"24,00"_s);
        none.tax_status = u"none"_s;
        ProduitsWoo reduced = product(303, u"Taux réduit"_s, u"10.55"_s);
        reduced.tax_class = u"reduced-rate"_s;
        ProduitsWoo unreadable = product(304, u"Prix illisible"_s, u"sur devis"_s);
        ProduitsWoo sale = product(305, u"Soldé"_s, u"99"_s);
        // The sale price is the one converted, 18 / 1.2 = 15.00; the 99 is not used.
        sale.salePrice = u"18"_s;
        const auto c = contenuFichierCreationProduits({item(standard, u"Vins"_s), item(none, u"Vins"_s),
                                                       item(reduced, u"Épicerie fine"_s), item(unreadable, u"Vins"_s),
                                                       item(sale, u"Vins"_s)},
                                                      true, ratesFr);
        QCOMPARE(c.lignes, 5);
        QVERIFY(golden::matches(u"prix-ttc.txt"_s, c.texte));
    }

    void goldenAccents()
    {
        ProduitsWoo p = product(401, u"Crème brûlée « maison » — pot 125 g"_s, u"4.20"_s);
        p.weight = u"0,125"_s;
        const auto c = contenuFichierCreationProduits({item(p, u"Épicerie fine"_s)}, false, {});
        QVERIFY(golden::matches(u"accents.txt"_s, c.texte));
        // The bytes are written out to show that the file is UTF-8. The literal is cut before the
        // last letter because e is a hexadecimal digit and would be read as part of the escape
        // \xa9.
        QVERIFY(c.texte.contains("Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9"
                                 "e"));
    }

    void goldenTabInName()
    {
        // The golden file covers the same replacement of breaks in a whole file, where a stray
        // line break would add a line.
        ProduitsWoo p = product(501, u"Bille\tverre\nbleue"_s, u"1.00"_s);
        const auto c = contenuFichierCreationProduits({item(p, u"Vins"_s)}, false, {});
        QVERIFY(golden::matches(u"tabulation.txt"_s, c.texte));
    }

    // -- shop rates ----------------------------------------------------------

    void ratesByClass()
    {
        // The empty class and standard are the same key and the first readable row of a class
        // wins, so 20 stays and 5.5 is passed over. For luxe, the texts with a leading blank and
        // with a percent sign are skipped, which leaves 2.1.
        const QByteArray body = R"([{"id":1,"rate":"20.0000","class":""},{"id":2,"rate":"5.5","class":"standard"},
            {"id":3,"rate":"5.5000","class":"reduced-rate"},{"id":4,"rate":" 7","class":"luxe"},
            {"id":5,"rate":"8%","class":"luxe"},{"id":6,"rate":"2.1","class":"luxe"}])";
        const auto rates = tauxDepuisJson(body);
        // The result is optional: it must be checked before it is read on the next line.
        QVERIFY(rates);
        QCOMPARE(*rates, (TauxParClasse{{u"standard"_s, 20.0}, {u"reduced-rate"_s, 5.5}, {u"luxe"_s, 2.1}}));
    }

    // A rate that is a JSON number makes the whole reading fail, even after a good row, whereas a
    // text that cannot be read only skips its own row. The reason is put into the second argument
    // when one is given.
    void ratesNeedBothTexts()
    {
        QString why;
        QVERIFY(!tauxDepuisJson(R"([{"rate":"20","class":""},{"rate":20,"class":""}])", &why));
        QVERIFY(!why.isEmpty());
        // The body must be an array; a single rate object is refused.
        QVERIFY(!tauxDepuisJson(R"({"rate":"20","class":""})"));
        // An empty array is a success with no rates, which a caller can tell apart from a failed
        // reading.
        QCOMPARE(tauxDepuisJson("[]"), TauxParClasse());
    }
};

// The code under test needs no window, so the test runs on a core application without a display.
QTEST_GUILESS_MAIN(TestImportProduits)
#include "tst_import_produits.moc"
