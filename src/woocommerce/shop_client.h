#pragma once

// The one path of every shop request: address, credentials, TLS, redirects,
// time-outs, size bounds, status check and the French texts of its failures.
// No other file builds a network request for a shop.

#include "platform/network.h"
#include "records/store_configuration.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

using ShopQuery = QList<QPair<QString, QString>>;

// Why a shop request failed. One type and one set of French texts for every
// screen and service.
struct ShopError {
    enum class Kind {
        InvalidAddress, // no request could be formed (empty or malformed shop address)
        Transport,      // no answer: refused, unreachable, TLS, connection dropped
        Timeout,        // no progress, or the overall deadline passed
        HttpStatus,     // an answer outside 200–299
        TooLarge,       // the answer passed the size bound
        Decoding,       // the answer is not what was expected
        Implausible,    // a total or page count no real shop has
        Cancelled,      // the caller gave up on it
    };

    Kind kind = Kind::Transport;
    int httpStatus = 0;
    // QNetworkReply::NetworkError of a transport failure.
    int transportCode = 0;
    // What went wrong, in French, already cleared of the shop's credentials.
    QString detail;

    // The sentence shown to the operator.
    QString message() const;
};

// An answer that arrived.
struct ShopAnswer {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    std::optional<QByteArray> header(const QByteArray &name) const;
};

struct ShopResult {
    std::optional<ShopAnswer> answer; // also set on HttpStatus failures
    std::optional<ShopError> error;
    bool ok() const { return !error.has_value(); }
};

struct ShopRequest {
    enum class Method { Get, Put, Post };
    Method method = Method::Get;
    QString path;    // after /wp-json/wc/v3/, e.g. "products/12"
    ShopQuery query; // without the credentials
    QByteArray jsonBody;
    // Time-outs of this request alone; the client's own when absent.
    std::optional<int> transferTimeoutMs;
    std::optional<int> deadlineMs;
    // An address outside the API (a product's picture): a GET sent there with
    // no credentials at all; path and query are then not used.
    std::optional<QUrl> publicAddress;
    // The size bound of this answer alone; the client's own when absent.
    std::optional<qint64> maxBodyBytes;
};

// Sends shop requests on the thread it lives on (the GUI thread in the
// program): answers and completions arrive on that thread's event loop. A
// client deleted with requests in flight aborts them and calls nothing.
class ShopClient : public QObject {
    Q_OBJECT

public:
    static constexpr int defaultTransferTimeoutMs = 30000;
    static constexpr int defaultDeadlineMs = 120000;
    static constexpr qint64 defaultMaxBodyBytes = 64LL * 1024 * 1024;
    // No real shop lists more items than this.
    static constexpr qint64 maxPlausibleTotal = 1000000;

    using Completion = std::function<void(const ShopResult &)>;

    explicit ShopClient(QObject *parent = nullptr);
    ~ShopClient() override;

    // The address of a request: base address, "/wp-json/wc/v3/", the path,
    // then the query percent-encoded, with the credentials in the query when
    // `withCredentials`. Nothing when no address can be formed.
    static std::optional<QUrl> address(const WooStoreConfiguration &shop, const QString &path, const ShopQuery &query,
                                       bool withCredentials = true);

    // Sends one request. GET carries the credentials in the query; PUT and
    // POST in a Basic authorisation header with a JSON body. The completion
    // runs once, on this object's thread, from the event loop. A redirect to
    // another scheme, host or port is not followed. The body is read as it
    // arrives and the request is abandoned past maxBodyBytes(), after
    // transferTimeout() without progress, or deadline() after it was sent.
    // Aborting the returned reply ends it as Cancelled.
    QNetworkReply *send(const WooStoreConfiguration &shop, const ShopRequest &request, Completion completion);
    QNetworkReply *get(const WooStoreConfiguration &shop, const QString &path, const ShopQuery &query,
                       Completion completion);
    QNetworkReply *put(const WooStoreConfiguration &shop, const QString &path, const QByteArray &jsonBody,
                       Completion completion);
    // A GET of an http(s) address outside the API, with the same TLS,
    // redirect rule, time-outs and size bound, and no credentials.
    QNetworkReply *getPublic(const QUrl &address, qint64 maxBodyBytes, Completion completion);

    // A text with the shop's key and secret masked: plain, percent-encoded,
    // in a Basic authorisation value, and whatever follows "consumer_key=" or
    // "consumer_secret=" (an address echoed by the shop). Every text taken
    // from a request or an answer passes here before a log or console line.
    static QString redact(QString text, const WooStoreConfiguration &shop);
    // An answer body for a log line: its first 500 characters once the
    // credentials are masked, or "<réponse non UTF-8>".
    static QString excerpt(const QByteArray &body, const WooStoreConfiguration &shop);

    // The total of an "X-WP-Total" header: digits only, at most
    // maxPlausibleTotal; otherwise an error saying why.
    static std::optional<qint64> plausibleTotal(const std::optional<QByteArray> &value, ShopError *error = nullptr);
    // Whether a page of `perPage` items may still be asked: no real shop
    // holds items beyond maxPlausibleTotal, so a shop that keeps sending full
    // pages past it is refused, with the reason in `error`.
    static bool plausiblePage(qint64 page, qint64 perPage, ShopError *error = nullptr);
    // The failure of an answer whose body is not what was expected.
    static ShopError decodingError(const QString &why);

    int transferTimeout() const { return m_transferTimeoutMs; }
    void setTransferTimeout(int milliseconds);
    int deadline() const { return m_deadlineMs; }
    void setDeadline(int milliseconds);
    qint64 maxBodyBytes() const { return m_maxBodyBytes; }
    void setMaxBodyBytes(qint64 bytes);
    // TLS settings of every request (e.g. an added authority). Peer
    // verification stays on whatever is given.
    void setSslConfiguration(const QSslConfiguration &configuration);

    NetworkSession *network() const { return m_network; }
    // Requests sent and not yet completed.
    int requestsInFlight() const { return m_inFlight; }

private:
    NetworkSession *m_network;
    int m_transferTimeoutMs = defaultTransferTimeoutMs;
    int m_deadlineMs = defaultDeadlineMs;
    qint64 m_maxBodyBytes = defaultMaxBodyBytes;
    std::optional<QSslConfiguration> m_sslConfiguration;
    int m_inFlight = 0;
};

// At most a given number of requests of one user in flight, the others
// waiting in the order they were given. Requests marked heavy (large list
// pages) take at most heavyLimit() of the places while other requests wait,
// so the remaining places serve the requests those pages lead to. Completions
// run as the client's do; a queue deleted with requests waiting or in flight
// drops them and calls nothing.
class ShopQueue : public QObject {
    Q_OBJECT

public:
    ShopQueue(ShopClient &client, int maxInFlight, QObject *parent = nullptr);
    ~ShopQueue() override;

    void send(const WooStoreConfiguration &shop, const ShopRequest &request, ShopClient::Completion completion,
              bool heavy = false);

    int maxInFlight() const { return m_maxInFlight; }
    void setMaxInFlight(int count);
    int heavyLimit() const { return m_heavyLimit; }
    void setHeavyLimit(int count);
    int inFlight() const { return m_inFlight; }
    // Requests given and not yet sent.
    qsizetype waiting() const { return m_waiting.size() + m_waitingHeavy.size(); }
    // Whether nothing is waiting or in flight.
    bool idle() const { return m_inFlight == 0 && waiting() == 0; }

    ShopClient &client() const { return m_client; }

private:
    struct Waiting {
        WooStoreConfiguration shop;
        ShopRequest request;
        ShopClient::Completion completion;
    };
    void pump();

    ShopClient &m_client;
    int m_maxInFlight;
    int m_heavyLimit;
    int m_inFlight = 0;
    int m_heavyInFlight = 0;
    bool m_closing = false;
    std::deque<Waiting> m_waiting;
    std::deque<Waiting> m_waitingHeavy;
    QList<QPointer<QNetworkReply>> m_replies;
};
