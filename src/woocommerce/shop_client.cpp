/*
 * Sends HTTP requests to a WooCommerce shop and hands each outcome, an answer or a ShopError, to a
 * completion. ShopClient::send builds the address, chooses how the keys travel and connects the
 * reply's signals to a shared Exchange that holds the body read so far, the abort reason and the
 * completion. Time-outs, the size limit and outside aborts all lead to the reply's finished
 * signal, where the single ShopResult is made. ShopQueue stands in front of the client: it holds
 * requests back while too many are in flight and starts waiting ones as others end.
 */
#include "woocommerce/shop_client.h"

#include "records/text.h"
#include "woocommerce/network_error.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

namespace {

// Tells an answer with an error status from a failure to get any answer. A 404 comes as code 203
// and a 500 as code 401; both must go on to the status handling, where the body is read. Proxy
// errors, from 101 to 199, stay transport failures.
bool isStatusError(QNetworkReply::NetworkError error)
{
    // Errors Qt derives from an HTTP status: content and server classes, and
    // the protocol error it gives a 400 answer.
    const int code = int(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499)
        || error == QNetworkReply::ProtocolInvalidOperationError;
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
    // Reached only by a value outside the enumeration. The switch has no default, so a method
    // added later can still be reported as unhandled.
    return QStringLiteral("GET");
}

// What a transport failure says, from its code alone: Qt's own texts may hold
// the request address.
QString transportText(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connexion refusée par le serveur");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("connexion interrompue par le serveur");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("serveur introuvable");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("échec de la vérification TLS du serveur");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("réseau indisponible");
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("redirection vers une autre adresse refusée");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("trop de redirections");
    // Qt also uses this code for a 400 answer, but the finished handler comes here only when no
    // HTTP status arrived, so the text speaks of an invalid answer.
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
        return QStringLiteral("réponse HTTP invalide");
    default:
        return QStringLiteral("erreur réseau (code %1)").arg(int(error));
    }
}

// Three significant digits: 30000 gives "30 s" and 1500 gives "1.5 s". From 1000 seconds on, the
// 'g' format changes to an exponent, such as "1e+03 s".
QString seconds(int milliseconds)
{
    return QStringLiteral("%1 s").arg(double(milliseconds) / 1000.0, 0, 'g', 3);
}

// Redirects of one request; more is a loop.
constexpr int maxRedirects = 5;
// What Qt may hold of a body not yet read: the reading below keeps up with
// it, so a shop sending faster than the program reads waits.
constexpr qint64 readBufferBytes = 256 * 1024;

// One request on its way: the bytes read so far and its end.
struct Exchange {
    // A copy, because the finished handler needs the keys to mask them in the shop's message, long
    // after send has returned.
    WooStoreConfiguration shop;
    ShopClient::Completion completion;
    // Never grows past the size limit plus one byte; that extra byte is what shows the limit was
    // passed.
    QByteArray body;
    // Set only when this client ends the request itself. A cancelled reply without a reason was
    // aborted from outside.
    std::optional<ShopError> abortReason;
    // Set once the finished handler has started; later signals and aborts are then ignored.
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
        if (detail.isEmpty())
            return QStringLiteral("La boutique n’a pas répondu à temps.");
        return QStringLiteral("La boutique n’a pas répondu à temps (%1).").arg(detail);
    case Kind::HttpStatus:
        // The shop's own message is left out for these two statuses, in favour of telling the user
        // which settings to check.
        if (httpStatus == 401 || httpStatus == 403)
            return QStringLiteral("La boutique a refusé les clés d’API (HTTP %1) : vérifiez la clé et le secret dans "
                                  "les réglages.")
                .arg(httpStatus);
        if (detail.isEmpty())
            return QStringLiteral("La boutique a répondu par une erreur HTTP %1.").arg(httpStatus);
        // The detail goes in last: it may hold text sent by the shop, and a "%1" inside it would
        // be replaced by a later arg().
        return QStringLiteral("La boutique a répondu par une erreur HTTP %1 : %2").arg(httpStatus).arg(detail);
    case Kind::TooLarge:
        return QStringLiteral("La réponse de la boutique dépasse la taille admise (%1) : elle n’a pas été lue.")
            .arg(detail);
    case Kind::Decoding:
        return QStringLiteral("La réponse de la boutique n’a pas pu être lue : %1").arg(detail);
    case Kind::Implausible:
        return QStringLiteral(
                   "La boutique annonce un nombre d’éléments inutilisable (%1) : rien n’a été demandé de plus.")
            .arg(detail);
    case Kind::Cancelled:
        return QStringLiteral("La demande à la boutique a été annulée.");
    }
    return detail;
}

// The first header of that name wins, in any letter case. A header sent with an empty value gives
// an empty array, which differs from nullopt for one not sent.
std::optional<QByteArray> ShopAnswer::header(const QByteArray &name) const
{
    for (const auto &pair : headers)
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    return std::nullopt;
}

ShopClient::ShopClient(QObject *parent)
    : QObject(parent)
    , m_network(newNetworkSession(this))
{ }

// The replies are disconnected before the abort, because abort() emits finished at once and the
// handler would then run completions on a client being destroyed. Completions of requests still
// under way are therefore not called.
ShopClient::~ShopClient()
{
    const auto replies = m_network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies) {
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
    }
}

// Gives nullopt when the base is empty, the address is malformed, the host is missing or the
// scheme is not http or https. The path is inserted as it is, so it must already be valid in an
// address; only query names and values are encoded here.
std::optional<QUrl> ShopClient::address(const WooStoreConfiguration &shop, const QString &path, const ShopQuery &query,
                                        bool withCredentials)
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
        // The keys come first, then the caller's items in their own order.
        items.append({QStringLiteral("consumer_key"), shop.consumerKey});
        items.append({QStringLiteral("consumer_secret"), shop.consumerSecret});
    }
    items.append(query);
    if (!items.isEmpty()) {
        QStringList parts;
        // Each name and value is encoded separately, so reserved characters inside a value do not
        // split the query. A SKU "A+B&C" becomes "A%2BB%26C"; a bare "+" would reach the shop as a
        // space.
        for (const auto &item : items)
            parts.append(QString::fromLatin1(QUrl::toPercentEncoding(item.first)) + QLatin1Char('=')
                         + QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
        url.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
    }
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// Masks the shop's keys in a text in two passes: first whatever follows the parameter names, even
// if it is not the configured value, then the configured values wherever they stand, in plain,
// trimmed, Basic and percent-encoded form.
QString ShopClient::redact(QString text, const WooStoreConfiguration &shop)
{
    const QString mask = QStringLiteral("***");
    // An address echoed by the shop, however it encoded the values.
    static const QRegularExpression queryValue(QStringLiteral("(consumer_(?:key|secret)(?:=|%3D))[^&\\s\"'<>]*"),
                                               QRegularExpression::CaseInsensitiveOption);
    text.replace(queryValue, QStringLiteral("\\1") + mask);
    QStringList secrets;
    for (const QString &secret : {shop.consumerKey, shop.consumerSecret}) {
        // An empty value must not enter the list: replacing an empty text would insert the mask
        // around every character.
        if (!secret.isEmpty())
            secrets.append(secret);
        // The Authorization header is built from trimmed values, so that form may come back as
        // well as the stored one.
        const QString trimmed = secret.trimmed();
        if (!trimmed.isEmpty() && trimmed != secret)
            secrets.append(trimmed);
    }
    const QString basic = QString::fromLatin1(
        (shop.consumerKey.trimmed() + QLatin1Char(':') + shop.consumerSecret.trimmed()).toUtf8().toBase64());
    // With both values blank, the encoded text would stand for a lone colon and could mask
    // harmless text.
    if (!shop.consumerKey.trimmed().isEmpty() || !shop.consumerSecret.trimmed().isEmpty())
        secrets.append(basic);
    // Longest first, so a key holding the secret is masked whole.
    std::sort(secrets.begin(), secrets.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : std::as_const(secrets)) {
        text.replace(secret, mask);
        // The encoded form is searched in any letter case, because "%2F" and "%2f" are the same
        // character.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(secret));
        if (encoded != secret)
            text.replace(encoded, mask, Qt::CaseInsensitive);
    }
    return text;
}

// Gives at most 500 characters of a body, with the keys masked. Masking runs on a longer piece and
// the final cut comes after it; cutting first could leave part of a key that no longer matches.
QString ShopClient::excerpt(const QByteArray &body, const WooStoreConfiguration &shop)
{
    constexpr qsizetype length = 500;
    // Enough of the body that a secret across the cut is masked whole.
    const qsizetype secrets = 3 * (shop.consumerKey.size() + shop.consumerSecret.size()) + 64;
    // UTF-8 takes up to 4 bytes per character. With a key and a secret of 40 characters each, the
    // margin is 3 * 80 + 64 = 304, the factor 3 allowing for percent-encoding, and the head is 4 *
    // (500 + 304) = 3216 bytes.
    const QByteArray head = body.left(4 * (length + secrets));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(head);
    // A character cut at the end of the head is not an error of the body.
    if (decoder.hasError() || (head.size() < body.size() && text.endsWith(QChar::ReplacementCharacter))) {
        // The whole body is decoded only when the head alone leaves a doubt. If it fails as well,
        // the body is not UTF-8 and a fixed text stands for it.
        QStringDecoder whole(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = whole.decode(body);
        if (whole.hasError())
            return QStringLiteral("<réponse non UTF-8>");
    }
    return text::stringPrefix(redact(text::stringPrefix(text, length + secrets), shop), length);
}

// Reads the announced total and refuses what cannot serve as a count: " 250 " and "+250" both give
// 250, while "-1" and "12.5" are unreadable. The bound itself is accepted. `error` may be null and
// is left untouched on success.
std::optional<qint64> ShopClient::plausibleTotal(const std::optional<QByteArray> &value, ShopError *error)
{
    auto fail = [error](const QString &why) -> std::optional<qint64> {
        if (error) {
            error->kind = ShopError::Kind::Implausible;
            error->httpStatus = 0;
            error->transportCode = 0;
            error->detail = why;
        }
        return std::nullopt;
    };
    if (!value)
        return fail(QStringLiteral("en-tête X-WP-Total absent"));
    static const QRegularExpression digits(QStringLiteral("\\A\\+?[0-9]+\\z"));
    const QString textValue = QString::fromLatin1(value->trimmed());
    if (!digits.match(textValue).hasMatch())
        return fail(QStringLiteral("en-tête X-WP-Total illisible"));
    bool ok = false;
    const qint64 total = textValue.toLongLong(&ok);
    // A number too long for 64 bits makes ok false and is reported as beyond the bound, like any
    // other excessive total. Only its first 40 characters go into the message.
    if (!ok || total > maxPlausibleTotal)
        return fail(QStringLiteral("%1 éléments annoncés, au-delà de %2")
                        .arg(text::stringPrefix(textValue, 40))
                        .arg(maxPlausibleTotal));
    return total;
}

// Accepts a page only if it could hold items of a listing within the bound, the division being
// rounded up. Were the bound 1000 with 300 items a page, (1000 + 299) / 300 = 4, so pages 1 to 4
// pass and page 5 fails. Comparing page - 1 with a quotient avoids a product that could overflow,
// and a perPage below 1 counts as 1.
bool ShopClient::plausiblePage(qint64 page, qint64 perPage, ShopError *error)
{
    const qint64 size = qMax<qint64>(1, perPage);
    if (page >= 1 && page - 1 < (maxPlausibleTotal + size - 1) / size)
        return true;
    if (error) {
        error->kind = ShopError::Kind::Implausible;
        error->httpStatus = 0;
        error->transportCode = 0;
        error->detail = QStringLiteral("page %1 de %2 éléments demandée, au-delà de %3 éléments")
                            .arg(page)
                            .arg(size)
                            .arg(maxPlausibleTotal);
    }
    return false;
}

ShopError ShopClient::decodingError(const QString &why)
{
    return ShopError{ShopError::Kind::Decoding, 0, 0, why};
}

// Zero or a negative value becomes 1 ms and does not turn the time-out off. Requests under way
// keep the value they started with, and one carrying its own value ignores this. The deadline
// follows the same rules.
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

// Peer verification is switched on whatever the given configuration says. send() sets it again,
// since without a call to this method it starts from Qt's default configuration.
void ShopClient::setSslConfiguration(const QSslConfiguration &configuration)
{
    QSslConfiguration verified = configuration;
    verified.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_sslConfiguration = verified;
    // Open connections keep the settings they were made with.
    m_network->clearConnectionCache();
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

// The empty configuration is never used for an address: with publicAddress set, send() takes that
// address as it is and adds no keys.
QNetworkReply *ShopClient::getPublic(const QUrl &publicAddress, qint64 maxBodyBytes, Completion completion)
{
    ShopRequest request;
    request.publicAddress = publicAddress;
    request.maxBodyBytes = maxBodyBytes;
    return send(WooStoreConfiguration(), request, std::move(completion));
}

// Returns the reply so that a caller can abort it, or null when the address is unusable; the
// completion reports both cases. The reply deletes itself after finished, so callers must not
// delete it, and one that keeps it needs a QPointer as ShopQueue does.
QNetworkReply *ShopClient::send(const WooStoreConfiguration &shop, const ShopRequest &request, Completion completion)
{
    const bool isPublic = request.publicAddress.has_value();
    // Reads from the shop carry the keys in the query, writes carry them in the Authorization
    // header, and public reads carry none.
    const bool queryCredentials = request.method == ShopRequest::Method::Get && !isPublic;
    std::optional<QUrl> url;
    if (isPublic) {
        const QUrl &target = *request.publicAddress;
        if (target.isValid() && !target.host().isEmpty()
            && (target.scheme() == QStringLiteral("https") || target.scheme() == QStringLiteral("http")))
            url = target;
    } else {
        url = address(shop, request.path, request.query, queryCredentials);
    }
    if (!url) {
        ShopResult result;
        // The queued call is bound to this client, so it is dropped if the client is destroyed
        // before the event loop gets to it.
        result.error = ShopError{ShopError::Kind::InvalidAddress, 0, 0, QString()};
        // Always from the event loop, never inside the caller's own call.
        QMetaObject::invokeMethod(
            this,
            [completion = std::move(completion), result] {
                if (completion)
                    completion(result);
            },
            Qt::QueuedConnection);
        return nullptr;
    }

    QNetworkRequest networkRequest(*url);
    // The credentials travel with the request: never to another host.
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    networkRequest.setMaximumRedirectsAllowed(maxRedirects);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QSslConfiguration ssl = m_sslConfiguration.value_or(QSslConfiguration::defaultConfiguration());
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    networkRequest.setSslConfiguration(ssl);
    // A public address may serve something other than JSON, so no preference is stated for it.
    if (!isPublic)
        networkRequest.setRawHeader(QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json"));
    // Uncompressed answers only: the size bound then holds on the bytes that
    // arrive, and no small compressed body can unfold into a huge one.
    networkRequest.setRawHeader(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));

    QNetworkReply *reply = nullptr;
    if (queryCredentials || isPublic) {
        reply = m_network->get(networkRequest);
    } else {
        // Basic authentication encodes "key:secret" as one text, so a space picked up around
        // either value would make the shop see different keys.
        const QByteArray basic =
            (shop.consumerKey.trimmed() + QLatin1Char(':') + shop.consumerSecret.trimmed()).toUtf8().toBase64();
        networkRequest.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + basic);
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Put and Post share this path and differ only in the verb. Qt keeps its own hold on the
        // body bytes, so the request may go out of scope once send returns.
        reply = m_network->sendCustomRequest(networkRequest, methodName(request.method).toLatin1(), request.jsonBody);
    }
    reply->setReadBufferSize(readBufferBytes);
    // Balanced by the decrement in the finished handler, which `done` lets run once per reply.
    ++m_inFlight;

    // Shared by the handlers below, which run after send has returned; it is freed with the last
    // of them when the reply is deleted.
    auto exchange = std::make_shared<Exchange>();
    exchange->shop = shop;
    exchange->completion = std::move(completion);
    // The request's own value comes before the client's. The lower limit of 1 is applied again
    // because request values have not been through the setters.
    const qint64 maxBytes = qMax<qint64>(1, request.maxBodyBytes.value_or(m_maxBodyBytes));
    const int transferTimeoutMs = qMax(1, request.transferTimeoutMs.value_or(m_transferTimeoutMs));
    const int deadlineMs = qMax(1, request.deadlineMs.value_or(m_deadlineMs));

    // The first reason wins. It must be stored before abort(), which emits finished at once: the
    // handler would otherwise see a plain cancellation.
    auto abortWith = [reply, exchange](ShopError error) {
        if (exchange->abortReason || exchange->done)
            return;
        exchange->abortReason = std::move(error);
        reply->abort();
    };

    // Both time-outs are kept here (not by Qt), so that an abort from the
    // caller stays a cancellation.
    auto *inactivity = new QTimer(reply);
    // This timer measures silence: any progress starts it again. It is a child of the reply and
    // goes away with it.
    inactivity->setSingleShot(true);
    connect(inactivity, &QTimer::timeout, this, [abortWith, transferTimeoutMs] {
        abortWith(
            {ShopError::Kind::Timeout, 0, 0,
             QStringLiteral("délai d’attente dépassé : aucune donnée pendant %1").arg(seconds(transferTimeoutMs))});
    });
    inactivity->start(transferTimeoutMs);
    auto *deadline = new QTimer(reply);
    // This one is never restarted. With 30 s of inactivity and a deadline of 120 s, a shop sending
    // a few bytes every 20 s passes the first timer but is stopped at 120 s.
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [abortWith, deadlineMs] {
        abortWith({ShopError::Kind::Timeout, 0, 0,
                   QStringLiteral("délai d’attente dépassé : réponse non terminée après %1").arg(seconds(deadlineMs))});
    });
    deadline->start(deadlineMs);
    // start() without an argument counts the same interval again from now.
    auto progressed = [inactivity] { inactivity->start(); };
    connect(reply, &QNetworkReply::uploadProgress, inactivity, progressed);
    connect(reply, &QNetworkReply::downloadProgress, inactivity, progressed);

    // The body is read as it arrives, so a bound holds memory whatever the
    // shop announces.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, maxBytes, abortWith, progressed] {
        progressed();
        // An announced length over the limit ends the request before its body is read. Without the
        // header, as in a chunked answer, the check in readyRead does the work.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes)
            abortWith({ShopError::Kind::TooLarge, 0, 0,
                       QStringLiteral("%1 octets annoncés, au plus %2 admis").arg(length.toLongLong()).arg(maxBytes)});
    });
    connect(reply, &QIODevice::readyRead, this, [reply, exchange, maxBytes, abortWith, progressed] {
        progressed();
        if (exchange->abortReason || exchange->done)
            return;
        // Never more than the bound in memory: what passes it is not kept.
        const QByteArray chunk = reply->read(maxBytes - exchange->body.size() + 1);
        exchange->body.append(chunk);
        // The read asks for one byte more than the room left, to tell a full body from one that is
        // too long. With a limit of 100 and 100 bytes held, one more byte makes 101 and the
        // request is aborted; a body of exactly 100 passes.
        if (exchange->body.size() > maxBytes) {
            exchange->body = QByteArray();
            abortWith({ShopError::Kind::TooLarge, 0, 0, QStringLiteral("au plus %1 octets admis").arg(maxBytes)});
        }
    });

    // The single place where a result is made, and the order of the tests matters: this client's
    // own abort reason comes first because Qt reports it as a cancellation, then failures without
    // a usable status, and only then the answer and its status.
    connect(reply, &QNetworkReply::finished, this, [this, reply, exchange, maxBytes, inactivity, deadline] {
        if (exchange->done)
            return;
        exchange->done = true;
        inactivity->stop();
        deadline->stop();
        // Counted down before the completion runs, so that a request sent from there does not find
        // this one still counted.
        --m_inFlight;
        ShopResult result;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const QNetworkReply::NetworkError networkError = reply->error();
        if (exchange->abortReason) {
            result.error = exchange->abortReason;
        } else if (networkError != QNetworkReply::NoError && !(status.isValid() && isStatusError(networkError))) {
            ShopError error;
            // No abort reason was stored, so the abort came from outside, through the pointer that
            // send returned.
            if (networkError == QNetworkReply::OperationCanceledError) {
                error.kind = ShopError::Kind::Cancelled;
            } else if (networkError == QNetworkReply::TimeoutError) {
                // This is Qt's or the system's own time-out, for example while connecting; the two
                // timers above store an abort reason instead.
                error.kind = ShopError::Kind::Timeout;
                error.detail = QStringLiteral("délai d’attente dépassé");
            } else {
                error.kind = ShopError::Kind::Transport;
                error.detail = transportText(networkError);
            }
            error.transportCode = int(networkError);
            result.error = error;
        } else if (!status.isValid()) {
            result.error = ShopError{ShopError::Kind::Decoding, 0, 0, QStringLiteral("aucune réponse HTTP")};
        } else {
            ShopAnswer answer;
            answer.status = status.toInt();
            // Bytes may still wait in the reply when finished arrives, and without this loop the
            // end of a body could be lost. It keeps the same limit plus one byte.
            while (reply->bytesAvailable() > 0 && exchange->body.size() <= maxBytes)
                exchange->body.append(reply->read(maxBytes - exchange->body.size() + 1));
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            if (exchange->body.size() > maxBytes) {
                result.error =
                    ShopError{ShopError::Kind::TooLarge, 0, 0, QStringLiteral("au plus %1 octets admis").arg(maxBytes)};
            } else if (announced.isValid() && exchange->body.size() < announced.toLongLong()) {
                // The connection ended before the body it announced: Qt does
                // not always say so.
                result.error = ShopError{ShopError::Kind::Transport, 0, int(QNetworkReply::RemoteHostClosedError),
                                         transportText(QNetworkReply::RemoteHostClosedError)};
            } else {
                answer.body = std::move(exchange->body);
                answer.headers = reply->rawHeaderPairs();
                // Redirects within the allowed number have already been followed, so a 3xx status
                // left here is reported as an error like a 4xx or 5xx.
                if (answer.status < 200 || answer.status > 299) {
                    ShopError error{ShopError::Kind::HttpStatus, answer.status, 0, QString()};
                    // The shop's message is masked before it is cut to 200 characters, so that a
                    // key lying across the cut is still recognised. Without a readable message the
                    // error carries the status alone.
                    if (const auto payload = WooAPIErrorPayload::decode(answer.body);
                        payload && payload->message && !payload->message->trimmed().isEmpty())
                        error.detail =
                            text::stringPrefix(ShopClient::redact(payload->message->trimmed(), exchange->shop), 200);
                    result.error = error;
                }
                // Handed over for an error status too: ShopApi::call reads the status, the headers
                // and the shop's error code from it.
                result.answer = std::move(answer);
            }
        }
        exchange->body = QByteArray();
        // The reply is still emitting its signal, so it can only be deleted later, from the event
        // loop.
        reply->deleteLater();
        // Moved out of the exchange, so that what the completion captured is released after the
        // call and not when the reply is deleted. Nothing of the client is used after it, so the
        // completion may destroy the client.
        const ShopClient::Completion done = std::move(exchange->completion);
        exchange->completion = nullptr;
        if (done)
            done(result);
    });
    return reply;
}

// The heavy limit starts equal to the total, so heavy requests are not held back until
// setHeavyLimit lowers it.
ShopQueue::ShopQueue(ShopClient &client, int maxInFlight, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_maxInFlight(qMax(1, maxInFlight))
    , m_heavyLimit(qMax(1, maxInFlight))
{ }

// m_closing is set first because each abort() runs its completion at once, which would otherwise
// call back into users of the queue and start more requests. Completions of waiting and running
// requests are not called.
ShopQueue::~ShopQueue()
{
    m_closing = true;
    m_waiting.clear();
    m_waitingHeavy.clear();
    for (const QPointer<QNetworkReply> &reply : std::as_const(m_replies))
        if (reply)
            reply->abort();
}

// A higher limit starts waiting requests at once. A lower one aborts nothing: new requests wait
// until enough running ones have ended.
void ShopQueue::setMaxInFlight(int count)
{
    m_maxInFlight = qMax(1, count);
    pump();
}

// Heavy requests count towards the total limit as well, so a heavy limit above it has no further
// effect.
void ShopQueue::setHeavyLimit(int count)
{
    m_heavyLimit = qMax(1, count);
    pump();
}

// Each kind waits in its own line, first come first served. The request may start within this call
// if there is room.
void ShopQueue::send(const WooStoreConfiguration &shop, const ShopRequest &request, ShopClient::Completion completion,
                     bool heavy)
{
    (heavy ? m_waitingHeavy : m_waiting).push_back(Waiting{shop, request, std::move(completion)});
    pump();
}

// Starts waiting requests until the total limit is reached or nothing is left that may start. It
// runs after every send, limit change and completed request, so no waiting request depends on a
// timer.
void ShopQueue::pump()
{
    while (!m_closing && m_inFlight < m_maxInFlight) {
        std::deque<Waiting> *queue = nullptr;
        // Heavy requests go first while below their limit, and past it when nothing else waits.
        // With a total of 4, a heavy limit of 1 and 3 heavy and 5 ordinary requests waiting, one
        // heavy and three ordinary ones start; with no ordinary ones, all 3 heavy ones start.
        if (!m_waitingHeavy.empty() && (m_heavyInFlight < m_heavyLimit || m_waiting.empty()))
            queue = &m_waitingHeavy;
        else if (!m_waiting.empty())
            queue = &m_waiting;
        else
            break;
        const bool heavy = queue == &m_waitingHeavy;
        Waiting next = std::move(queue->front());
        queue->pop_front();
        ++m_inFlight;
        if (heavy)
            ++m_heavyInFlight;
        // The client may outlive the queue, and a completion may destroy the queue; the guarded
        // pointer is therefore tested both before and after the completion.
        const QPointer<ShopQueue> self(this);
        QNetworkReply *reply = m_client.send(
            next.shop, next.request, [self, heavy, completion = std::move(next.completion)](const ShopResult &result) {
                if (!self || self->m_closing)
                    return;
                // The place is freed before the completion runs, so a request it sends through
                // this queue can start at once.
                --self->m_inFlight;
                if (heavy)
                    --self->m_heavyInFlight;
                if (completion)
                    completion(result);
                if (self && !self->m_closing)
                    self->pump();
            });
        // Replies that have deleted themselves are dropped here, so the list does not grow with
        // every request. An unusable address gives no reply to keep, and its place is freed when
        // the queued completion arrives.
        m_replies.removeIf([](const QPointer<QNetworkReply> &r) { return r.isNull(); });
        if (reply)
            m_replies.append(reply);
    }
}
