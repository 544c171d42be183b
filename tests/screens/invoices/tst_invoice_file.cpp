// Field formats and structure of the Cogilog client and invoice import file.

#include "screens/invoices/invoice_file.h"
#include "screens/invoices/invoice_test_support.h"

#include <QTest>

using namespace invoicetest;

// Checks the text written to the import file, from single values up to whole blocks and their
// assembly. The formatting functions are called directly with values built in memory, so no shop,
// database or disk takes part. Tests with a table come in pairs: Qt Test runs the slot once for
// each row of the slot of the same name ending in _data. The block tests split the text at line
// feeds, then at tabs, and compare fields by zero-based column, so one field too many or too few
// shifts everything after it. The metatype declaration lets an optional number be a table column.
Q_DECLARE_METATYPE(std::optional<double>)

class TestInvoiceFile : public QObject {
    Q_OBJECT

private:
    // The date matters to the callers: blockShape expects it back as 05/03/2024 in the first field
    // of the invoice line.
    static StoreOrder simpleOrder()
    {
        return storeOrder(shopA(), orderJson(1201, QStringLiteral("2024-03-05T10:15:00"), 7));
    }

private slots:
    // Each row goes through reading and then writing. Input accepts a comma or a point as the
    // decimal separator, while output has a comma and six decimals.
    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("comma") << QStringLiteral("12,5") << QStringLiteral("12,500000");
        QTest::newRow("point") << QStringLiteral("12.5") << QStringLiteral("12,500000");
        QTest::newRow("whole") << QStringLiteral("2") << QStringLiteral("2,000000");
        QTest::newRow("19.9") << QStringLiteral("19.9") << QStringLiteral("19,900000");
        QTest::newRow("negative, ASCII minus") << QStringLiteral("-4.90") << QStringLiteral("-4,900000");
        QTest::newRow("exponent read, fixed written") << QStringLiteral("1.5e3") << QStringLiteral("1500,000000");
        // The digits change because a double near 1.2e19 can only hold multiples of 2048:
        // 12345678901234567890 is stored as 12345678901234567168, and that value is written out in
        // full.
        QTest::newRow("large, no grouping, no exponent")
            << QStringLiteral("12345678901234567890") << QStringLiteral("12345678901234567168,000000");
        // Surrounding blanks are not trimmed before the conversion, so this otherwise valid amount
        // ends as zero.
        QTest::newRow("blank around") << QStringLiteral(" 4.90") << QStringLiteral("0,000000");
        QTest::newRow("letters") << QStringLiteral("abc") << QStringLiteral("0,000000");
        QTest::newRow("empty") << QString() << QStringLiteral("0,000000");
        // A thousands separator is not understood: the text is refused as a whole instead of being
        // read as 1234.5 or cut to 1.
        QTest::newRow("two separators") << QStringLiteral("1,234.5") << QStringLiteral("0,000000");
        QTest::newRow("beyond double") << QStringLiteral("1e400") << QStringLiteral("0,000000");
    }
    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        // The fallback to 0.0 belongs to the test, so a refused text and a real zero look the same
        // here.
        QCOMPARE(invoice_file::formatAmount(invoice_file::readAmount(text).value_or(0.0)), written);
    }

    // Unlike the amounts, these fields use a point and as few decimals as the value needs, but at
    // least one: 20 becomes 20.0. An empty value is written like zero.
    void decimals_data()
    {
        QTest::addColumn<std::optional<double>>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("empty") << std::optional<double>() << QStringLiteral("0.0");
        QTest::newRow("12.5") << std::optional<double>(12.5) << QStringLiteral("12.5");
        QTest::newRow("20") << std::optional<double>(20) << QStringLiteral("20.0");
        QTest::newRow("100") << std::optional<double>(100) << QStringLiteral("100.0");
        QTest::newRow("negative") << std::optional<double>(-250.5) << QStringLiteral("-250.5");
        // Very small and very large values guard against exponent notation: 0.00005 must not come
        // out as 5e-05, nor 1.5e16 in that form.
        QTest::newRow("small, fixed") << std::optional<double>(0.00005) << QStringLiteral("0.00005");
        QTest::newRow("large, fixed") << std::optional<double>(1.5e16) << QStringLiteral("15000000000000000.0");
    }
    void decimals()
    {
        QFETCH(std::optional<double>, value);
        QFETCH(QString, written);
        QCOMPARE(invoice_file::formatDecimal(value), written);
    }

    // The number is the run of digits at the start and the street is what remains, without the
    // blank between them. A suffix such as "bis" stays with the street, and either part may be
    // empty.
    void address_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("street");
        QTest::newRow("number and street")
            << QStringLiteral("12 bis rue des Lilas") << QStringLiteral("12") << QStringLiteral("bis rue des Lilas");
        QTest::newRow("street only") << QStringLiteral("rue des Lilas") << QString() << QStringLiteral("rue des Lilas");
        QTest::newRow("number only") << QStringLiteral("12") << QStringLiteral("12") << QString();
        QTest::newRow("digits glued") << QStringLiteral("3rue Haute") << QStringLiteral("3")
                                      << QStringLiteral("rue Haute");
    }
    void address()
    {
        QFETCH(QString, address);
        QFETCH(QString, number);
        QFETCH(QString, street);
        QCOMPARE(invoice_file::houseNumber(address), number);
        QCOMPARE(invoice_file::street(address), street);
    }

    // The company, when there is one, takes the client name and moves the person to the contact
    // name. Without a company the person is the client and the contact stays empty.
    void names()
    {
        Billing billing;
        billing.firstname = QStringLiteral("Claire");
        billing.lastname = QStringLiteral("Martin");
        QCOMPARE(invoice_file::clientName(billing), QStringLiteral("Claire Martin"));
        QCOMPARE(invoice_file::contactName(billing), QString());
        billing.company = QStringLiteral("Atelier Martin");
        QCOMPARE(invoice_file::clientName(billing), QStringLiteral("Atelier Martin"));
        QCOMPARE(invoice_file::contactName(billing), QStringLiteral("Claire Martin"));
        billing.company = QStringLiteral(" "); // blanks count as a company
        QCOMPARE(invoice_file::clientName(billing), QStringLiteral(" "));
        // An empty record also gives a single blank, but for another reason than the line above:
        // it is the separator between an empty first name and an empty last name.
        QCOMPARE(invoice_file::clientName(Billing()), QStringLiteral(" "));
    }

    // A tab, carriage return or line feed in a value becomes a blank.
    void controlCharactersBecomeBlanks()
    {
        // Characters are replaced one for one and not merged, so the carriage return and line feed
        // pair leaves two blanks.
        QCOMPARE(invoice_file::cleanField(QStringLiteral("a\tb\r\nc")), QStringLiteral("a b  c"));
        // Each value is cleaned before joining, so the tabs left in the result are separators and
        // the number of fields stays equal to the number of values.
        QCOMPARE(invoice_file::joinFields({QStringLiteral("x\ty"), QStringLiteral("z")}), QStringLiteral("x y\tz"));
    }

    // The price arrives as a JSON string, null or number, and all three must end in the same
    // amount format. A null price is written as zero, and negative prices and quantities keep
    // their sign. A line has ten fields, the first one empty.
    void productLines_data()
    {
        QTest::addColumn<QJsonValue>("price");
        QTest::addColumn<qint64>("quantity");
        QTest::addColumn<QString>("line");
        QTest::newRow("comma price")
            << QJsonValue(QStringLiteral("12,5")) << qint64(3)
            << QStringLiteral("\tCODE\t*DEFAULT\t12,500000\t*DEFAULT\t3,000000\t\t*DEFAULT\t*DEFAULT\t*DEFAULT");
        QTest::newRow("no price")
            << QJsonValue(QJsonValue::Null) << qint64(1)
            << QStringLiteral("\tCODE\t*DEFAULT\t0,000000\t*DEFAULT\t1,000000\t\t*DEFAULT\t*DEFAULT\t*DEFAULT");
        QTest::newRow("negative")
            << QJsonValue(-5) << qint64(-2)
            << QStringLiteral("\tCODE\t*DEFAULT\t-5,000000\t*DEFAULT\t-2,000000\t\t*DEFAULT\t*DEFAULT\t*DEFAULT");
    }
    void productLines()
    {
        QFETCH(QJsonValue, price);
        QFETCH(qint64, quantity);
        QFETCH(QString, line);
        // The order is built from JSON, not filled in by hand, so the price passes through the
        // order parsing before it reaches productLine.
        const StoreOrder order =
            storeOrder(shopA(), orderJson(1, QStringLiteral("2024-03-05T10:15:00"), 7, [&](QJsonObject &json) {
                           json.insert(QStringLiteral("line_items"),
                                       QJsonArray{lineItem(1, QStringLiteral("P"), 1, 0, quantity, price)});
                       }));
        QCOMPARE(invoice_file::productLine(order.order.line_items.first(), QStringLiteral("CODE")), line);
    }

    // A shipping line has nine fields against ten for a product, carries the method's title in the
    // third and has a fixed quantity of 1. A price that cannot be read, here "x", becomes zero
    // without dropping the line.
    void shippingLines()
    {
        const StoreOrder order = storeOrder(
            shopA(), orderJson(1, QStringLiteral("2024-03-05T10:15:00"), 7, [](QJsonObject &json) {
                json.insert(QStringLiteral("shipping_lines"),
                            QJsonArray{shippingLine(1, QStringLiteral("Colissimo"), QStringLiteral("4.90")),
                                       shippingLine(2, QStringLiteral("Relais\tcolis"), QStringLiteral("x"))});
            }));
        const QStringList withCode =
            invoice_file::buildShippingLines(order.order.shipping_lines, QStringLiteral("PORT"));
        QCOMPARE(
            withCode,
            (QStringList{
                QStringLiteral("\tPORT\tColissimo\t4,900000\t*DEFAULT\t1,000000\t*DEFAULT\t*DEFAULT\t*DEFAULT"),
                QStringLiteral("\tPORT\tRelais colis\t0,000000\t*DEFAULT\t1,000000\t*DEFAULT\t*DEFAULT\t*DEFAULT")}));
        // An empty shipping code is replaced by FRAISPORT, so the code field is never left blank.
        const QStringList withoutCode = invoice_file::buildShippingLines(order.order.shipping_lines, QString());
        QVERIFY(withoutCode.at(0).startsWith(QStringLiteral("\tFRAISPORT\t")));
        QVERIFY(withoutCode.at(1).startsWith(QStringLiteral("\tFRAISPORT\t")));
    }

    // Line and field counts of a block, for a guest (empty record).
    void blockShape()
    {
        InvoiceClientData client;
        client.idClientCalcule = QStringLiteral("boutiquea_abc");
        client.categorieClient = QStringLiteral("Choisir une catégorie");
        client.compteComptable = QStringLiteral("411000");
        const StoreOrder order = simpleOrder();
        // The products are passed as ready-made lines and must come out unchanged. The shipping
        // list is empty, which is what leaves the line feed at the end of the block.
        const QString block = invoice_file::orderBlock(
            order, client, 1043, {QStringLiteral("\tA"), QStringLiteral("\tB")}, {}, QDate(2024, 6, 15));
        QVERIFY(block.startsWith(QStringLiteral("**Gestion\tClients\t**Modifier\n#Catégorie\tCode\t")));
        const QStringList lines = block.split(u'\n');
        QCOMPARE(lines.size(), 10); // 3 client lines, 4 invoice lines, 2 products, then the final line feed
        // The header ends with a tab, so the last of the 140 fields is empty. The client line
        // below has 156 fields, more than its header.
        QCOMPARE(lines.at(1).split(u'\t').size(), 140);
        QVERIFY(lines.at(1).endsWith(QStringLiteral("Marqueur\t")));
        const QStringList clientLine = lines.at(2).split(u'\t');
        QCOMPARE(clientLine.size(), 156);
        QCOMPARE(clientLine.at(12), QStringLiteral("M"));
        QCOMPARE(clientLine.at(23), QStringLiteral("411000"));
        // Columns left unset in the record still need a value of the right kind: whole numbers
        // give 0 here, decimal ones 0.0 in the next loop.
        for (int c : {56, 58, 60, 61, 62, 63, 66, 67, 68, 69, 72, 73, 74, 75, 76, 77, 78, 81})
            QCOMPARE(clientLine.at(c), QStringLiteral("0"));
        for (int c : {59, 64, 80, 91, 92, 93, 94, 95, 96, 97, 98, 99})
            QCOMPARE(clientLine.at(c), QStringLiteral("0.0"));
        QCOMPARE(clientLine.at(65), QStringLiteral("false"));
        QCOMPARE(clientLine.at(110), QStringLiteral("false"));
        QCOMPARE(clientLine.at(109), QStringLiteral("true"));
        for (int c = 127; c <= 131; ++c)
            QCOMPARE(clientLine.at(c), QStringLiteral("1"));
        // Dates missing from the client record take the day passed to orderBlock, with a two-digit
        // year. The invoice date comes from the order and has four digits.
        for (int c : {100, 101, 102, 103, 104, 105, 106, 107, 108, 113, 118, 122, 126})
            QCOMPARE(clientLine.at(c), QStringLiteral("15/06/24"));
        QCOMPARE(lines.at(3), QStringLiteral("**Gestion\tFactures"));
        QCOMPARE(lines.at(4).split(u'\t').size(), 140);
        QCOMPARE(lines.at(5).split(u'\t').size(), 140);
        const QStringList invoiceLine = lines.at(6).split(u'\t');
        QCOMPARE(invoiceLine.size(), 100);
        QCOMPARE(invoiceLine.at(0), QStringLiteral("05/03/2024"));
        // The billing address is split as in the address test, with the number and the street in
        // neighbouring columns.
        QCOMPARE(invoiceLine.at(12), QStringLiteral("12"));
        QCOMPARE(invoiceLine.at(13), QStringLiteral("rue des Lilas"));
        // The invoice number is the last field of its line, so text searches elsewhere can look
        // for it between a tab and a line feed.
        QCOMPARE(invoiceLine.at(99), QStringLiteral("1043"));
        QCOMPARE(lines.at(7), QStringLiteral("\tA"));
        QCOMPARE(lines.at(8), QStringLiteral("\tB"));
        QVERIFY(block.endsWith(QStringLiteral("\tB\n")));
        // Without lines at all: the invoice line, then an empty line.
        const QString bare = invoice_file::invoicesBlock(order, client, 1, {}, {QStringLiteral("\tS")});
        QVERIFY(bare.endsWith(QStringLiteral("\t1\n\n\tS")));
    }

    // The same columns as in blockShape, now with a filled record, so each value must replace the
    // default: F for M, 12.5 for 0.0, false for true.
    void foundClientFields()
    {
        InvoiceClientData client;
        client.clientInfo.cmmme = false;
        client.clientInfo.tauxremise = 12.5;
        client.clientInfo.decouvert = -3;
        client.clientInfo.pdate1 = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        client.clientInfo.appliquerpenalite = false;
        client.clientInfo.relance1 = -2;
        // Free text holds both separators of the format. Left as they are, they would split the
        // client line and shift the fields after the notes.
        client.clientInfo.notes = QStringLiteral("ligne 1\nligne 2\tfin");
        const QString block = invoice_file::clientsBlock(simpleOrder(), client, QDate(2024, 6, 15));
        const QStringList fields = block.split(u'\n').at(2).split(u'\t');
        QCOMPARE(fields.size(), 156);
        QCOMPARE(fields.at(12), QStringLiteral("F"));
        QCOMPARE(fields.at(59), QStringLiteral("12.5"));
        QCOMPARE(fields.at(64), QStringLiteral("-3.0"));
        QCOMPARE(fields.at(66), QStringLiteral("-2"));
        QCOMPARE(fields.at(79), QStringLiteral("ligne 1 ligne 2 fin"));
        QCOMPARE(fields.at(100), QStringLiteral("05/03/24"));
        // Only the first date was set, so the next column still falls back to the day given: the
        // fallback is decided date by date.
        QCOMPARE(fields.at(101), QStringLiteral("15/06/24"));
        QCOMPARE(fields.at(109), QStringLiteral("false"));
    }

    void fileHasNoFinalLineFeed()
    {
        // Blocks are separated by two line feeds. The first block already ends with one, hence
        // three in a row, and nothing is added after the last block.
        QCOMPARE(invoice_file::fileText({QStringLiteral("a\nb\n"), QStringLiteral("c\nd")}),
                 QStringLiteral("a\nb\n\n\nc\nd"));
    }
};

// The functions under test only build strings, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestInvoiceFile)
#include "tst_invoice_file.moc"
