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

} // namespace woo

Q_DECLARE_METATYPE(NetworkError)
Q_DECLARE_METATYPE(RequestFailure)
