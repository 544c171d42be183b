#include "woocommerce/shop_client.h"

#include "woocommerce/network_error.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

namespace {

bool isStatusError(QNetworkReply::NetworkError error)
{
    // Errors Qt derives from an HTTP status (content and server classes).
    const int code = int(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

QString methodName(ShopRequest::Method method)
{
    switch (method) {
    case ShopRequest::Method::Get:
        return QStringLiteral("GET");
    case ShopRequest::Method::Put:
        return QStringLiteral("PUT");
    case ShopRequest::Method::Post:
        return QStringLiteral("POST");
    }
    return QStringLiteral("GET");
}

// One request on its way: the bytes read so far and its end.
struct Exchange {
    WooStoreConfiguration shop;
    ShopClient::Completion completion;
    QByteArray body;
    std::optional<ShopError> abortReason;
    bool done = false;
};

} // namespace

QString ShopError::message() const
{
    switch (kind) {
    case Kind::InvalidAddress:
        return QStringLiteral("L’adresse de la boutique est invalide : vérifiez l’URL dans les réglages.");
    case Kind::Transport:
        return QStringLiteral("La boutique n’a pas pu être jointe (%1).").arg(detail);
    case Kind::Timeout:
        return QStringLiteral("La boutique n’a pas répondu à temps.");
    case Kind::HttpStatus:
        if (httpStatus == 401 || httpStatus == 403)
            return QStringLiteral("La boutique a refusé les clés d’API (HTTP %1) : vérifiez la clé et le secret dans les réglages.")
                .arg(httpStatus);
        if (detail.isEmpty())
            return QStringLiteral("La boutique a répondu par une erreur HTTP %1.").arg(httpStatus);
        return QStringLiteral("La boutique a répondu par une erreur HTTP %1 : %2").arg(httpStatus).arg(detail);
    case Kind::TooLarge:
        return QStringLiteral("La réponse de la boutique dépasse la taille admise (%1).").arg(detail);
    case Kind::Decoding:
        return QStringLiteral("La réponse de la boutique n’a pas pu être lue : %1").arg(detail);
    case Kind::Implausible:
        return QStringLiteral("La boutique annonce un nombre d’éléments impossible : %1").arg(detail);
    case Kind::Cancelled:
        return QStringLiteral("La demande à la boutique a été annulée.");
    }
    return detail;
}

std::optional<QByteArray> ShopAnswer::header(const QByteArray &name) const
{
    for (const auto &pair : headers)
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    return std::nullopt;
}

ShopClient::ShopClient(QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
}

ShopClient::~ShopClient()
{
    const auto replies = m_network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
}

std::optional<QUrl> ShopClient::address(const WooStoreConfiguration &shop, const QString &path,
                                        const ShopQuery &query, bool withCredentials)
{
    const QString base = shop.baseAddress();
    if (base.isEmpty())
        return std::nullopt;
    QUrl url(base + QStringLiteral("/wp-json/wc/v3/") + path, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http")))
        return std::nullopt;
    ShopQuery items;
    if (withCredentials) {
        items.append({QStringLiteral("consumer_key"), shop.consumerKey});
        items.append({QStringLiteral("consumer_secret"), shop.consumerSecret});
    }
    items.append(query);
    if (!items.isEmpty()) {
        QStringList parts;
        for (const auto &item : items)
            parts.append(QString::fromLatin1(QUrl::toPercentEncoding(item.first)) + QLatin1Char('=')
                         + QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
        url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString ShopClient::redact(QString text, const WooStoreConfiguration &shop)
{
    const QString mask = QStringLiteral("***");
    for (const QString &secret : {shop.consumerKey, shop.consumerSecret}) {
        const QString trimmed = secret.trimmed();
        if (trimmed.isEmpty())
            continue;
        text.replace(trimmed, mask);
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(trimmed));
        if (encoded != trimmed)
            text.replace(encoded, mask, Qt::CaseInsensitive);
    }
    return text;
}

std::optional<qint64> ShopClient::plausibleTotal(const std::optional<QByteArray> &value, ShopError *error)
{
    auto fail = [error](const QString &why) -> std::optional<qint64> {
        if (error) {
            error->kind = ShopError::Kind::Implausible;
            error->detail = why;
        }
        return std::nullopt;
    };
    if (!value)
        return fail(QStringLiteral("en-tête X-WP-Total absent"));
    static const QRegularExpression digits(QStringLiteral("\\A\\+?[0-9]{1,18}\\z"));
    const QString textValue = QString::fromLatin1(value->trimmed());
    if (!digits.match(textValue).hasMatch())
        return fail(QStringLiteral("en-tête X-WP-Total illisible"));
    const qint64 total = textValue.toLongLong();
    if (total > maxPlausibleTotal)
        return fail(QStringLiteral("%1 éléments annoncés, au-delà de %2").arg(total).arg(maxPlausibleTotal));
    return total;
}

void ShopClient::setTransferTimeout(int milliseconds)
{
    m_transferTimeoutMs = qMax(1, milliseconds);
}

void ShopClient::setDeadline(int milliseconds)
{
    m_deadlineMs = qMax(1, milliseconds);
}

void ShopClient::setMaxBodyBytes(qint64 bytes)
{
    m_maxBodyBytes = qMax<qint64>(1, bytes);
}

void ShopClient::setSslConfiguration(const QSslConfiguration &configuration)
{
    QSslConfiguration verified = configuration;
    verified.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_sslConfiguration = verified;
}

QNetworkReply *ShopClient::get(const WooStoreConfiguration &shop, const QString &path, const ShopQuery &query,
                               Completion completion)
{
    ShopRequest request;
    request.path = path;
    request.query = query;
    return send(shop, request, std::move(completion));
}

QNetworkReply *ShopClient::put(const WooStoreConfiguration &shop, const QString &path, const QByteArray &jsonBody,
                               Completion completion)
{
    ShopRequest request;
    request.method = ShopRequest::Method::Put;
    request.path = path;
    request.jsonBody = jsonBody;
    return send(shop, request, std::move(completion));
}

QNetworkReply *ShopClient::send(const WooStoreConfiguration &shop, const ShopRequest &request, Completion completion)
{
    const bool queryCredentials = request.method == ShopRequest::Method::Get;
    const std::optional<QUrl> url = address(shop, request.path, request.query, queryCredentials);
    if (!url) {
        ShopResult result;
        result.error = ShopError{ShopError::Kind::InvalidAddress, 0, 0, QString()};
        // Always from the event loop, never inside the caller's own call.
        QMetaObject::invokeMethod(
            this, [completion = std::move(completion), result] { completion(result); }, Qt::QueuedConnection);
        return nullptr;
    }

    QNetworkRequest networkRequest(*url);
    networkRequest.setTransferTimeout(qMax(1, request.transferTimeoutMs.value_or(m_transferTimeoutMs)));
    // The credentials travel with the request: never to another host.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    if (m_sslConfiguration)
        networkRequest.setSslConfiguration(*m_sslConfiguration);
    networkRequest.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));

    QNetworkReply *reply = nullptr;
    if (queryCredentials) {
        reply = m_network->get(networkRequest);
    } else {
        const QByteArray basic = (shop.consumerKey.trimmed() + QLatin1Char(':') + shop.consumerSecret.trimmed())
                                     .toUtf8()
                                     .toBase64();
        networkRequest.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + basic);
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        reply = m_network->sendCustomRequest(networkRequest, methodName(request.method).toLatin1(), request.jsonBody);
    }

    auto exchange = std::make_shared<Exchange>();
    exchange->shop = shop;
    exchange->completion = std::move(completion);
    const qint64 maxBytes = m_maxBodyBytes;

    auto abortWith = [reply, exchange](ShopError error) {
        if (exchange->abortReason)
            return;
        exchange->abortReason = std::move(error);
        reply->abort();
    };

    // The body is read as it arrives, so a bound holds memory whatever the
    // shop announces.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, maxBytes, abortWith] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            abortWith({ShopError::Kind::TooLarge, 0, 0,
                       QStringLiteral("%1 octets annoncés, au plus %2").arg(length.toLongLong()).arg(maxBytes)});
    });
    connect(reply, &QIODevice::readyRead, this, [reply, exchange, maxBytes, abortWith] {
        if (exchange->abortReason)
            return;
        exchange->body.append(reply->readAll());
        if (exchange->body.size() > maxBytes) {
            exchange->body.clear();
            abortWith({ShopError::Kind::TooLarge, 0, 0, QStringLiteral("au plus %1 octets").arg(maxBytes)});
        }
    });

    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [abortWith] {
        abortWith({ShopError::Kind::Timeout, 0, 0, QStringLiteral("délai total dépassé")});
    });
    deadline->start(qMax(1, request.deadlineMs.value_or(m_deadlineMs)));

    connect(reply, &QNetworkReply::finished, this, [reply, exchange] {
        if (exchange->done)
            return;
        exchange->done = true;
        ShopResult result;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError networkError = reply->error();
        if (exchange->abortReason) {
            result.error = exchange->abortReason;
        } else if (networkError != QNetworkReply::NoError && !(status.isValid() && isStatusError(networkError))) {
            const bool timedOut = networkError == QNetworkReply::OperationCanceledError
                || networkError == QNetworkReply::TimeoutError;
            ShopError error;
            error.kind = timedOut ? ShopError::Kind::Timeout : ShopError::Kind::Transport;
            error.transportCode = int(networkError);
            // From the code alone: Qt's own texts may hold the address.
            error.detail = woo::transportDescription(int(networkError));
            result.error = error;
        } else if (!status.isValid()) {
            result.error = ShopError{ShopError::Kind::Decoding, 0, 0, QStringLiteral("aucune réponse HTTP")};
        } else {
            ShopAnswer answer;
            answer.status = status.toInt();
            exchange->body.append(reply->readAll());
            answer.body = std::move(exchange->body);
            answer.headers = reply->rawHeaderPairs();
            if (answer.status < 200 || answer.status > 299) {
                ShopError error{ShopError::Kind::HttpStatus, answer.status, 0, QString()};
                if (const auto payload = WooAPIErrorPayload::decode(answer.body);
                    payload && payload->message && !payload->message->isEmpty())
                    error.detail = ShopClient::redact(*payload->message, exchange->shop);
                result.error = error;
            }
            result.answer = std::move(answer);
        }
        reply->deleteLater();
        const ShopClient::Completion done = std::move(exchange->completion);
        if (done)
            done(result);
    });
    return reply;
}
