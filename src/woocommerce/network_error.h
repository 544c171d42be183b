#pragma once

#include "records/json_reader.h"
#include "woocommerce/shop_client.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

// The failure of one shop request, described in the request path's French
// texts.
struct NetworkError {
    enum class Kind { httpStatus, invalidURL, invalidResponse };

    Kind kind = Kind::invalidResponse;
    // The status code of an httpStatus failure.
    int status = 0;

    static NetworkError httpStatus(int code) { return {Kind::httpStatus, code}; }
    static NetworkError invalidURL() { return {Kind::invalidURL, 0}; }
    static NetworkError invalidResponse() { return {Kind::invalidResponse, 0}; }

    // The French text of the failure: the status of an httpStatus failure,
    // an unusable address or an answer that is not one.
    QString localizedDescription() const;

    friend bool operator==(const NetworkError &a, const NetworkError &b)
    {
        return a.kind == b.kind && (a.kind != Kind::httpStatus || a.status == b.status);
    }
    friend bool operator!=(const NetworkError &a, const NetworkError &b) { return !(a == b); }
};

// Whatever made a shop request fail: a NetworkError, the transport (no
// network, time-out, TLS, dropped connection) or the decoding of the body.
struct RequestFailure {
    enum class Kind { network, transport, decoding };

    Kind kind = Kind::network;
    NetworkError network;
    // QNetworkReply::NetworkError of a transport failure.
    int transportCode = 0;
    // What went wrong, for transport and decoding failures; the shop's own
    // message of an httpStatus failure. Never holds the request address.
    QString description;

    static RequestFailure fromNetworkError(const NetworkError &error);
    // A refused status with the message the shop sent (empty when none).
    static RequestFailure httpStatus(int status, const QString &shopMessage);
    static RequestFailure transport(int code);
    static RequestFailure decoding(const QString &description);
    // A failure of the shop request path: an address that forms no URL is
    // invalidURL, a refused status httpStatus, an unreadable answer a
    // decoding failure; everything else (time-outs, size bound, implausible
    // totals, cancellation, the transport) a transport failure described by
    // the request path's own French text.
    static RequestFailure fromShopError(const ShopError &error);

    bool isNetworkError(NetworkError::Kind k) const { return kind == Kind::network && network.kind == k; }
    QString localizedDescription() const;
};

// The error object the shop may send in place of the expected list.
struct WooAPIErrorPayload {
    std::optional<QString> code;
    std::optional<QString> message;

    // Any JSON object decodes; a body that is not one, or a "code" or
    // "message" that is neither a text nor null, does not.
    static std::optional<WooAPIErrorPayload> decode(const QByteArray &body);
};

namespace woo {

// The request path prefix of every shop request.
inline QString apiPath()
{
    return QStringLiteral("/wp-json/wc/v3/");
}

// The answer body as text for a log line: its first 500 characters, or
// "<réponse non UTF-8>" when it is not valid UTF-8.
QString bodyExcerpt(const QByteArray &body);

// The transport error's description, built from its code only (the
// library's own texts may carry the request address).
QString transportDescription(int code);

// Decodes a JSON array whose every element decodes with `decodeOne`
// (a static fromJson(object, error) of a record). On failure returns nothing
// and says why in `error`.
template <typename T, typename Decoder>
std::optional<QList<T>> decodeArray(const QByteArray &body, Decoder decodeOne, QString *error);

// Decodes one JSON object with `decodeOne`.
template <typename T, typename Decoder>
std::optional<T> decodeObject(const QByteArray &body, Decoder decodeOne, QString *error);

// The body parsed with the records' checks (syntax, UTF-8, depth, numbers
// that a double cannot hold exactly); on failure the reason goes to error.
inline std::optional<QJsonDocument> parseBody(const QByteArray &body, QString *error)
{
    json::Failure failure;
    std::optional<QJsonDocument> document = json::parseDocument(body, &failure);
    if (!document && error)
        *error = failure.message();
    return document;
}

} // namespace woo

// ---------------------------------------------------------------------------

template <typename T, typename Decoder>
std::optional<QList<T>> woo::decodeArray(const QByteArray &body, Decoder decodeOne, QString *error)
{
    const std::optional<QJsonDocument> parsed = parseBody(body, error);
    if (!parsed)
        return std::nullopt;
    const QJsonDocument &document = *parsed;
    if (!document.isArray()) {
        if (error)
            *error = QStringLiteral("tableau attendu, %1 trouvé")
                         .arg(json::typeName(document.isObject() ? QJsonValue(document.object()) : QJsonValue()));
        return std::nullopt;
    }
    const QJsonArray array = document.array();
    QList<T> out;
    out.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue item = array.at(i);
        if (!item.isObject()) {
            if (error)
                *error = QStringLiteral("élément %1 : objet attendu, %2 trouvé").arg(i).arg(json::typeName(item));
            return std::nullopt;
        }
        QString why;
        std::optional<T> record = decodeOne(item.toObject(), &why);
        if (!record) {
            if (error)
                *error = QStringLiteral("élément %1 : %2").arg(i).arg(why);
            return std::nullopt;
        }
        out.append(std::move(*record));
    }
    return out;
}

template <typename T, typename Decoder>
std::optional<T> woo::decodeObject(const QByteArray &body, Decoder decodeOne, QString *error)
{
    const std::optional<QJsonDocument> parsed = parseBody(body, error);
    if (!parsed)
        return std::nullopt;
    const QJsonDocument &document = *parsed;
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("objet attendu, %1 trouvé")
                         .arg(json::typeName(document.isArray() ? QJsonValue(document.array()) : QJsonValue()));
        return std::nullopt;
    }
    return decodeOne(document.object(), error);
}

Q_DECLARE_METATYPE(NetworkError)
Q_DECLARE_METATYPE(RequestFailure)
