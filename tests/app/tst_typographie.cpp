// French typography of the texts shown to the operator: the marks that take
// a no-break space before them keep their word on the same line.

#include "app/typographie.h"

#include <QTest>

class TestTypographie : public QObject {
    Q_OBJECT

    static QString nbsp(QString text)
    {
        // "~" stands for the no-break space in the expected texts.
        return text.replace(QLatin1Char('~'), QChar(0x00A0));
    }

private slots:
    void francaise_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // An ordinary space before the mark becomes a no-break one.
        QTest::newRow("colon after space") << QStringLiteral("Échecs : 107") << nbsp(QStringLiteral("Échecs~: 107"));
        QTest::newRow("question after space") << QStringLiteral("Voulez-vous exporter vers WooCommerce ?")
                                              << nbsp(QStringLiteral("Voulez-vous exporter vers WooCommerce~?"));
        QTest::newRow("every mark") << QStringLiteral("a ; b ! c ? d : e") << nbsp(QStringLiteral("a~; b~! c~? d~: e"));
        // A mark glued to the end of a word gets one.
        QTest::newRow("glued colon") << QStringLiteral("🛍️ WooCommerce: Jean")
                                     << nbsp(QStringLiteral("🛍️ WooCommerce~: Jean"));
        QTest::newRow("glued question at end") << QStringLiteral("Facture?") << nbsp(QStringLiteral("Facture~?"));
        QTest::newRow("glued before line end") << QStringLiteral("Stock:\n5") << nbsp(QStringLiteral("Stock~:\n5"));
        QTest::newRow("after closing bracket")
            << QStringLiteral("(boutique A): 3") << nbsp(QStringLiteral("(boutique A)~: 3"));
        // Guillemets hold their words.
        QTest::newRow("guillemets") << QStringLiteral("marqués « Ne pas rapprocher »")
                                    << nbsp(QStringLiteral("marqués «~Ne pas rapprocher~»"));
        QTest::newRow("mark after guillemet")
            << QStringLiteral("« Nouveau »?") << nbsp(QStringLiteral("«~Nouveau~»~?"));
        // Already right: unchanged.
        QTest::newRow("already no-break") << nbsp(QStringLiteral("Total~: 3")) << nbsp(QStringLiteral("Total~: 3"));
        QTest::newRow("narrow no-break") << QStringLiteral("Total\u202F: 3") << QStringLiteral("Total\u202F: 3");
        // Marks inside a word, an address, a time or a reference stay glued.
        QTest::newRow("address") << QStringLiteral("https://boutique.fr/wp-admin/post.php?post=12&action=edit")
                                 << QStringLiteral("https://boutique.fr/wp-admin/post.php?post=12&action=edit");
        QTest::newRow("time") << QStringLiteral("à 10:30") << QStringLiteral("à 10:30");
        QTest::newRow("character reference") << QStringLiteral("Doe &amp; fils") << QStringLiteral("Doe &amp; fils");
        QTest::newRow("mark after mark") << QStringLiteral("Vraiment ?!") << nbsp(QStringLiteral("Vraiment~?!"));
        QTest::newRow("leading mark") << QStringLiteral(": seul") << QStringLiteral(": seul");
        QTest::newRow("line break before mark") << QStringLiteral("Échecs\n: 107") << QStringLiteral("Échecs\n: 107");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("no mark") << QStringLiteral("Création des produits...")
                                 << QStringLiteral("Création des produits...");
    }

    void francaise()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(typographie::francaise(text), expected);
        // Applying it twice changes nothing more.
        QCOMPARE(typographie::francaise(expected), expected);
    }
};

QTEST_MAIN(TestTypographie)
#include "tst_typographie.moc"
