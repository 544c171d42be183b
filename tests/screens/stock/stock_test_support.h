/*
 * Sets up both ends of a stock test. remplirBoutique() loads products, a photo, tax rates and the
 * tax setting into a FakeShop, and configurer() then makes that shop known to a TestServices. The
 * photo's address is built from the shop's url(), so callers start the shop before filling it.
 * Once the code under test has run, requetes() and corps() read back what the shop received, and
 * journal() what was logged.
 */
#pragma once

// What the stock screen tests share: a shop with a few counterparts of the
// fixture products, the test services pointed at it and at the test
// PostgreSQL, and the log lines of the test services.

#include "cogilog/pg_test_env.h"
#include "support/fake_shop.h"
#include "support/test_services.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

namespace stocktest {

// The rate stays text with four decimals, such as "20.0000", so the code under test has to parse
// it and match it to 20.
inline QJsonObject tax(qint64 id, const QString &rate, const QString &taxClass)
{
    return QJsonObject{{QStringLiteral("id"), id},      {QStringLiteral("country"), QStringLiteral("FR")},
                       {QStringLiteral("rate"), rate},  {QStringLiteral("name"), QStringLiteral("TVA")},
                       {QStringLiteral("priority"), 1}, {QStringLiteral("class"), taxClass}};
}

// The value goes in unchecked, which lets a test store "Yes" as well as the exact "yes".
inline QJsonObject setting(const QString &value)
{
    return QJsonObject{{QStringLiteral("id"), QStringLiteral("woocommerce_prices_include_tax")},
                       {QStringLiteral("label"), QStringLiteral("Prices entered with tax")},
                       {QStringLiteral("value"), value}};
}

// A 300 x 240 product photo (a spool of filament) as PNG bytes.
inline QByteArray photoProduit()
{
    QImage image(300, 240, QImage::Format_ARGB32);
    image.fill(QColor(245, 245, 250));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 160, 120));
    p.setPen(QPen(QColor(20, 90, 70), 6));
    p.drawEllipse(QRectF(50, 20, 200, 200));
    // Background colour again: this smaller circle shares the centre (150, 120) of the first one
    // and shows as the hole of the spool.
    p.setBrush(QColor(245, 245, 250));
    p.drawEllipse(QRectF(120, 90, 60, 60));
    // Painting has to end before save() reads the image, since the painter would still be active
    // on it.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The shop's answers for the fixture products: "93" is a variation of the
// variable product 90, "794" a simple product.
inline void remplirBoutique(FakeShop &shop, const QString &prixTTC = QStringLiteral("no"))
{
    QJsonObject parent = FakeShop::makeProduct(90, QStringLiteral("Coffret Woo"), QStringLiteral("variable"));
    // Tags and an entity on purpose: the tests expect the plain text "Le coffret parent & ses
    // variantes".
    parent.insert(QStringLiteral("short_description"),
                  QStringLiteral("<p>Le coffret <strong>parent</strong> &amp; ses variantes</p>"));
    parent.insert(QStringLiteral("variations"), QJsonArray{93});
    shop.addProduct(parent);
    QJsonObject variation = FakeShop::makeVariation(93, QStringLiteral("WS-1"));
    variation.insert(QStringLiteral("name"), QStringLiteral("Woo Single #1"));
    // Differs from the 7 the tests expect from Cogilog, so that a stock update is offered.
    variation.insert(QStringLiteral("stock_quantity"), 3);
    variation.insert(QStringLiteral("price"), QStringLiteral("3.00"));
    shop.addFile(QStringLiteral("/images/ws1.png"), photoProduit());
    variation.insert(QStringLiteral("images"),
                     QJsonArray{QJsonObject{{QStringLiteral("id"), 5},
                                            {QStringLiteral("src"), shop.url() + QStringLiteral("/images/ws1.png")}}});
    shop.addVariation(90, variation);
    QJsonObject simple = FakeShop::makeProduct(794, QStringLiteral("Premium Quality"), QStringLiteral("simple"),
                                               QString(), QStringLiteral("PQ-794"));
    simple.insert(QStringLiteral("stock_quantity"), 40);
    // This is 21.99 with 20 % tax: 21.99 x 1.20 = 26.388, rounded to 26.39.
    simple.insert(QStringLiteral("price"), QStringLiteral("26.39"));
    simple.insert(QStringLiteral("short_description"), QStringLiteral("Qualité supérieure"));
    shop.addProduct(simple);
    shop.addTax(tax(1, QStringLiteral("20.0000"), QStringLiteral("standard")));
    shop.addTax(tax(2, QStringLiteral("5.5000"), QStringLiteral("reduced-rate")));
    shop.addSetting(QStringLiteral("tax"), setting(prixTTC));
}

// Points the test services at the fake shop (its only shop) and at the test
// PostgreSQL.
inline void configurer(TestServices &ts, const FakeShop &shop, bool legacy = true, const QString &ns = QString())
{
    WooStoreConfiguration store = shop.storeConfiguration(QStringLiteral("S1"), ns);
    store.usesLegacyIdentifiers = legacy;
    ts.setShops({store});
    ts.settings.setIpServeurAdresse(pgtest::host());
    ts.settings.setMdp(pgtest::password());
}

inline QStringList journal(TestServices &ts)
{
    // Writes out the pending lines first, otherwise the file read below could lack the latest
    // ones.
    ts.logger.flush();
    const auto path = ts.logger.logPath();
    // No log path gives an empty list, as does a file that cannot be opened; a test cannot tell
    // these from an empty log.
    if (!path)
        return {};
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Keeps the order of arrival. The path must match in full, so asking for ".../products" leaves out
// ".../products/794"; query parameters are read separately with queryValue().
inline QList<FakeShop::Request> requetes(const FakeShop &shop, const QString &method, const QString &path)
{
    QList<FakeShop::Request> out;
    const QList<FakeShop::Request> all = shop.requests();
    for (const FakeShop::Request &r : all)
        if (r.method == method && r.path == path)
            out.append(r);
    return out;
}

// A body that is not a JSON object gives an empty object, so a comparison with the expected fields
// fails instead of crashing.
inline QJsonObject corps(const FakeShop::Request &request)
{
    return QJsonDocument::fromJson(request.body).object();
}

} // namespace stocktest
