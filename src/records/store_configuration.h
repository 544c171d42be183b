#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QUrl>

#include <optional>

struct Order;

// One configured WooCommerce shop. Its id scopes every per-shop row of the
// matching store and every per-shop selection.
struct WooStoreConfiguration {
    QString id;
    QString urlBoutique;
    QString consumerKey;
    QString consumerSecret;
    QString codeNamespace;
    bool usesLegacyIdentifiers = false;

    // urlBoutique trimmed, with exactly one trailing "/" removed.
    QString baseAddress() const;

    QString displayName() const;
    bool isComplete() const;
    QString effectiveNamespace() const;
    QString scopedCode(const QString &code) const;

    // Request addresses carrying the credentials (percent-encoded). Never log them.
    std::optional<QUrl> ordersURL(qint64 perPage) const;
    std::optional<QUrl> orderURL(qint64 orderId) const;

    // The Cogilog client code for the customer of one of this shop's orders.
    QString clientCodeForOrder(const Order &order) const;

    // The six keys, every one written.
    QJsonObject toJson() const;
    // Compact JSON text of one shop with its keys in field order.
    QByteArray toOrderedJson() const;
    // Strict decoding: all six keys present with their JSON types. On failure
    // returns nothing and, when error is given, says which key and why.
    static std::optional<WooStoreConfiguration> fromJson(const QJsonObject &object, QString *error = nullptr);

    friend bool operator==(const WooStoreConfiguration &a, const WooStoreConfiguration &b);
    friend bool operator!=(const WooStoreConfiguration &a, const WooStoreConfiguration &b) { return !(a == b); }
};

size_t qHash(const WooStoreConfiguration &s, size_t seed = 0);

// A code as the store keeps it: trimmed of white space and line ends, each
// tab, line feed and carriage return turned into one blank.
QString cleanedIdentifier(const QString &code);

QString sanitizeNamespace(const QString &text);
QString namespaceFromURL(const QString &url, const QString &storeID);

// The host of an absolute URL (RFC 3986) as written, case kept; nothing when
// the text is not an absolute URL or has no authority.
// Compact JSON array of shops, each with its keys in field order.
QByteArray encodeShopList(const QList<WooStoreConfiguration> &shops);

std::optional<QString> absoluteUrlHost(const QString &url);

Q_DECLARE_METATYPE(WooStoreConfiguration)
