/*
 * Builds the inputs of an invoice export test and reads back what the export wrote. An order
 * starts as JSON from orderJson(), where a callback can put in item, shipping or fee lines, and
 * storeOrder() decodes it and pairs it with a shop. The match helpers write product pairs into the
 * local store beforehand, and opener() supplies the function that connects to Cogilog. Afterwards
 * matchesGolden() and logText() examine the output file and the log. The functions are inline so
 * that several test programs can include them.
 */
#pragma once

// Shops, orders and Cogilog connections shared by the invoice export tests.

#include "cogilog/connexion.h"
#include "cogilog/pg_test_env.h"
#include "records/order.h"
#include "store/database_manager.h"
#include "store/sqlite_database.h"
#include "support/fake_shop.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTest>

#include <functional>

namespace invoicetest {

// A shop with its own code namespace "boutiquea".
inline WooStoreConfiguration shopA(const QString &url = QStringLiteral("https://www.boutique-a.example/"))
{
    WooStoreConfiguration shop;
    shop.id = QStringLiteral("shop-a");
    shop.urlBoutique = url;
    shop.consumerKey = QStringLiteral("ck_test");
    shop.consumerSecret = QStringLiteral("cs_test");
    // With this namespace scopedCode() prefixes the codes, so "42" becomes "boutiquea_42" and
    // cannot collide with the same number from shopB().
    shop.codeNamespace = QStringLiteral("boutiquea");
    return shop;
}

// A shop whose codes are its identifiers themselves.
inline WooStoreConfiguration shopB(const QString &url = QStringLiteral("https://epicerie-b.example"))
{
    WooStoreConfiguration shop;
    shop.id = QStringLiteral("shop-b");
    shop.urlBoutique = url;
    shop.consumerKey = QStringLiteral("ck_test");
    shop.consumerSecret = QStringLiteral("cs_test");
    // With this flag scopedCode() returns the trimmed code without a prefix, so no namespace needs
    // to be set.
    shop.usesLegacyIdentifiers = true;
    return shop;
}

// The price is passed as a raw JSON value, so a test can give a number, a text or null. The totals
// and taxes are fixed at "0" whatever the price and quantity; a test that depends on them must
// overwrite those keys.
inline QJsonObject lineItem(qint64 id, const QString &name, qint64 productId, qint64 variationId, qint64 quantity,
                            const QJsonValue &price, const QString &sku = QString())
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("product_id"), productId},
                       {QStringLiteral("variation_id"), variationId},
                       {QStringLiteral("quantity"), quantity},
                       {QStringLiteral("tax_class"), QString()},
                       {QStringLiteral("subtotal"), QStringLiteral("0")},
                       {QStringLiteral("subtotal_tax"), QStringLiteral("0")},
                       {QStringLiteral("total"), QStringLiteral("0")},
                       {QStringLiteral("total_tax"), QStringLiteral("0")},
                       {QStringLiteral("taxes"), QJsonArray()},
                       {QStringLiteral("meta_data"), QJsonArray()},
                       {QStringLiteral("sku"), sku},
                       {QStringLiteral("price"), price}};
}

// The total is text, as in the other amounts, and the tax stays "0.00" whatever total is given.
inline QJsonObject shippingLine(qint64 id, const QString &title, const QString &total)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("method_title"), title},
                       {QStringLiteral("method_id"), QStringLiteral("flat_rate")},
                       {QStringLiteral("total"), total},
                       {QStringLiteral("total_tax"), QStringLiteral("0.00")},
                       {QStringLiteral("taxes"), QJsonArray()},
                       {QStringLiteral("meta_data"), QJsonArray()}};
}

// The fee is marked taxable while its tax is "0.00", so a test about fee tax has to change the
// returned object.
inline QJsonObject feeLine(qint64 id, const QString &name, const QString &total)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("tax_class"), QString()},
                       {QStringLiteral("tax_status"), QStringLiteral("taxable")},
                       {QStringLiteral("total"), total},
                       {QStringLiteral("total_tax"), QStringLiteral("0.00")},
                       {QStringLiteral("taxes"), QJsonArray()},
                       {QStringLiteral("meta_data"), QJsonArray()}};
}

// An order as the fake shop builds it, with the given changes.
inline QJsonObject orderJson(qint64 id, const QString &date, qint64 customer,
                             const std::function<void(QJsonObject &)> &change = {})
{
    QJsonObject json = FakeShop::makeOrder(id, date, customer);
    // The default callback is empty, and calling an empty std::function throws, hence the check.
    if (change)
        change(json);
    return json;
}

inline void setBilling(QJsonObject &json, const QString &key, const QString &value)
{
    // toObject() returns a copy, so the edited block must be inserted back to have an effect. If
    // the order has no billing block, this starts from an empty one and creates it.
    QJsonObject billing = json.value(QStringLiteral("billing")).toObject();
    billing.insert(key, value);
    json.insert(QStringLiteral("billing"), billing);
}

inline StoreOrder storeOrder(const WooStoreConfiguration &shop, const QJsonObject &json)
{
    QString error;
    const std::optional<Order> order = Order::fromJson(json, &error);
    // An unreadable order is a mistake in the test data, so the program stops here with the
    // decoder's message. Execution does not reach the dereference below without a value.
    if (!order)
        qFatal("commande de test illisible : %s", qPrintable(error));
    return StoreOrder{shop, *order};
}

// Opens the export's connection with the given scenario schemas first on
// the search path (then "factures", then the public tables).
inline std::function<pg::Connection(const AppSettingsSnapshot &, FileLogger &)>
opener(const QString &schemas = QString())
{
    // The schema list is captured by value, because the returned function is called after the
    // parameter is gone.
    return [schemas](const AppSettingsSnapshot &settings, FileLogger &logger) {
        pg::Connection connection = connecterCogilog(settings, logger);
        // For example "s1" gives "s1, factures, public", and an empty argument gives "factures,
        // public". The first schema that has a table wins, so scenario tables hide those of the
        // same name further on. The text goes into the statement as is: several schemas need their
        // commas, and special names their quotes.
        const QString path =
            (schemas.isEmpty() ? QString() : schemas + QStringLiteral(", ")) + QStringLiteral("factures, public");
        // A plain SET lasts for the session, so later statements on this connection find their
        // tables through this path.
        connection.execute(QStringLiteral("SET search_path TO ") + path);
        return connection;
    };
}

inline void recordProductMatch(DatabaseManager &store, const QString &storeID, qint64 wooID, qint64 cogilogID)
{
    // Held in a named variable so that it outlives the statement run through db().
    StoreFile::Access access = store.file().access();
    // There is no column list, so the nine values must follow the table's own column order. The
    // shop and its product come first, the Cogilog product is the sixth value, and the others are
    // fillers. The shop identifier is placed between quotes and must not contain an apostrophe.
    access.db()->exec(
        QStringLiteral("INSERT INTO produits_rapproches VALUES ('%1', %2, 'w', NULL, 1, %3, 'c', NULL, 1)")
            .arg(storeID)
            .arg(wooID)
            .arg(cogilogID));
}

inline void ignoreProductMatch(DatabaseManager &store, const QString &storeID, qint64 wooID, qint64 cogilogID)
{
    StoreFile::Access access = store.file().access();
    // An ignored pair consists of the three identifiers alone, again given in the table's column
    // order.
    access.db()->exec(QStringLiteral("INSERT INTO produits_rapproches_ignores VALUES ('%1', %2, %3)")
                          .arg(storeID)
                          .arg(wooID)
                          .arg(cogilogID));
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty, so a missing golden file shows up as a
    // difference at byte 0 unless the output is empty as well.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline QString goldenPath(const QString &name)
{
    // TAVELIN_SOURCE_DIR has to be defined as a string literal by the build, since it is joined to
    // the path at compile time.
    return QStringLiteral(TAVELIN_SOURCE_DIR "/tests/fixtures/invoices/") + name;
}

// Compares a written file with its golden file byte for byte. With
// TAVELIN_UPDATE_GOLDEN set, writes the golden file instead.
inline bool matchesGolden(const QByteArray &actual, const QString &name, QString *why)
{
    const QString path = goldenPath(name);
    // Being set is enough, even to an empty value or "0". Nothing is compared in this mode, so the
    // tests pass whatever was written.
    if (qEnvironmentVariableIsSet("TAVELIN_UPDATE_GOLDEN")) {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly))
            out.write(actual);
        return true;
    }
    const QByteArray expected = readFile(path);
    if (expected == actual)
        return true;
    // Finds the first differing byte, or the shorter length when one content starts with the
    // other: "abc" against "abcd" gives 3. The message shows up to 60 bytes of each side, starting
    // 20 before that point but not before 0. The window is cut by bytes, so an accented letter at
    // its edge may print as a replacement character.
    qsizetype i = 0;
    while (i < expected.size() && i < actual.size() && expected.at(i) == actual.at(i))
        ++i;
    *why = QStringLiteral("%1 diffère à l'octet %2 (attendu « %3 », obtenu « %4 »)")
               .arg(name)
               .arg(i)
               .arg(QString::fromUtf8(expected.mid(qMax<qsizetype>(0, i - 20), 60)),
                    QString::fromUtf8(actual.mid(qMax<qsizetype>(0, i - 20), 60)));
    // The explanation is filled in on this path alone; a caller should read it just after a false
    // result and must pass a valid pointer.
    return false;
}

inline QString logText(FileLogger &logger)
{
    // Written out first, so that lines still held by the logger are in the file when it is read.
    logger.flush();
    const std::optional<QString> path = logger.logPath();
    // A logger without a file gives an empty text, which looks the same as an empty log.
    return path ? QString::fromUtf8(readFile(*path)) : QString();
}

} // namespace invoicetest
