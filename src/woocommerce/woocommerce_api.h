#pragma once

#include "records/store_configuration.h"
#include "woocommerce/shop_client.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class SuiviPages;
class DatabaseManager;
class Run;
struct Services;
struct Order;
struct ProduitsWoo;
struct WooCustomer;

// How a whole product import ended. An import that lost anything on the way
// (a missing total, a failed page, refused credentials) is not complete, and
// says why in French.
struct ProductImportResult {
    bool complete = true;
    QString reason;
    // Rows handed to the matching store (simple products and variations).
    qsizetype produitsEnregistres = 0;
};

// How one customer/order page ended. A failed page is neither the last page
// nor a page with more to come: the caller must not take it for the end.
struct CustomerPageResult {
    enum class Status { MorePages, LastPage, Failed };

    int page = 0;
    Status status = Status::Failed;
    QString reason;
    qsizetype clientsEnregistres = 0;
    // Page 1 read: the pages the shop announces (the larger "X-WP-TotalPages"
    // of its customers and its orders); 0 when it announces none usable.
    int totalPages = 0;

    bool hasMorePages() const { return status == Status::MorePages; }
    bool failed() const { return status == Status::Failed; }
};

// What one answer of the shop brought back, read on the reader's thread.
struct WooAnswer {
    // Why the answer cannot be used (transport, time-out, size bound, refused
    // status); nothing when it arrived with a status of 200 to 299.
    std::optional<ShopError> error;
    QByteArray body;
    std::optional<QByteArray> totalHeader;
    std::optional<QByteArray> totalPagesHeader;
};

// Reads one shop for the matching store: every product (simple products, and
// the variations of variable products), and the shop's customers together
// with the customers of its orders, page by page.
//
// Requests are sent from the reader's thread through the shop request path,
// at most maxRequestsInFlight() at a time, each with a transfer time-out, an
// overall deadline, a size bound and verified TLS. Totals no real shop has are
// refused before any page is asked. Decoding and the store writes run on the
// thread pool through run objects, one transaction per page; completions come
// back on the reader's thread from its event loop, so a caller may delete the
// reader there (a reader deleted earlier drops its answers and completions,
// after waiting for the store writes under way). Console lines and reasons
// never carry a request address or a credential.
class WooCommerceAPI : public QObject {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString currentStep READ currentStep NOTIFY currentStepChanged)

public:
    static constexpr int pageSize = 100;
    static constexpr int defaultTransferTimeoutMs = ShopClient::defaultTransferTimeoutMs;
    static constexpr int defaultMaxRequestsInFlight = 6;
    // Product list pages in flight while other requests wait (see send()).
    static constexpr int maxProductPagesInFlight = 2;

    using ProductCompletion = std::function<void(const ProductImportResult &)>;
    using CustomerPageCompletion = std::function<void(const CustomerPageResult &)>;

    // The shop read is the given one, else the active shop of the settings,
    // else a shop made of the settings' own address and credentials.
    explicit WooCommerceAPI(const Services &services, const std::optional<WooStoreConfiguration> &shop = std::nullopt,
                            QObject *parent = nullptr);
    // Reads `shop` into `database` through `client`.
    WooCommerceAPI(const WooStoreConfiguration &shop, DatabaseManager &database, ShopClient &client,
                   QObject *parent = nullptr);
    ~WooCommerceAPI() override;

    const WooStoreConfiguration &shop() const { return m_shop; }
    DatabaseManager *dbManager() const { return m_dbManager; }

    virtual double progress() const { return m_progress; }
    virtual QString currentStep() const { return m_currentStep; }

    int transferTimeout() const { return m_transferTimeoutMs; }
    void setTransferTimeout(int milliseconds);
    int maxRequestsInFlight() const;
    void setMaxRequestsInFlight(int count);
    // TLS settings of every request of the shop request path (e.g. an added
    // certificate authority). Peer verification stays on whatever is given.
    void setSslConfiguration(const QSslConfiguration &configuration);

    // Reads every product of the shop and stores each simple product and
    // each variation of a variable product. The completion runs once, on the
    // reader's thread, after the last row has been written.
    void importProductsWoo(ProductCompletion completion);

    // Reads customers page p and orders page p together and stores their
    // customers. The shop's stored customers are replaced when page 1 has
    // been read in full, never before. Pages may be asked ahead (page 1
    // first, which starts a new read): their answers are stored strictly in
    // page order, so account customers of earlier pages still win over the
    // customers of later orders. The completion runs once per page stored,
    // in page order, on the reader's thread; after a last or failed page,
    // later pages are dropped without being stored or answered.
    void fetchCustomersAndOrdersPage(int page, CustomerPageCompletion completion);

    // The number read from an "X-WP-Total" value: an optional sign and
    // decimal digits, nothing else.
    static std::optional<qint64> totalFromHeader(const std::optional<QByteArray> &value);
    // Pages of 100 for a total (0 for a total of 0 or below).
    static qint64 pageCount(qint64 total);
    // The total a first page of 100 announces: a plausible "X-WP-Total",
    // and an "X-WP-TotalPages", when sent, that agrees with it; otherwise
    // nothing, with the reason in `error`.
    static std::optional<qint64> totalOfFirstPage(const WooAnswer &answer, ShopError *error = nullptr);
    // The customer an order's billing gives, a guest (negative id) when the
    // order has no account; nothing when the billing names nobody.
    static std::optional<WooCustomer> customerFromOrder(const Order &order);
    // One customer per id; a later order replaces an earlier one.
    static QList<WooCustomer> customersFromOrders(const QList<Order> &orders);
    // Paying account customers that carry a name or an e-mail.
    static bool isKeptAccountCustomer(const WooCustomer &customer);

signals:
    void progressChanged();
    void currentStepChanged();

private:
    struct ProductImport;
    struct VariationFetch;
    struct HeldRows;
    struct ReadyCustomerPage {
        WooAnswer customers;
        WooAnswer orders;
        CustomerPageCompletion completion;
    };

    bool canAddress(const ShopRequest &request) const;
    void send(ShopRequest request, std::function<void(const WooAnswer &)> onAnswer, bool productPage = false);
    void deliver(std::function<void()> call);
    template <typename Result>
    void runJob(std::function<Result()> work, std::function<void(const Result &)> done);

    // Products.
    void fetchProductPages(const std::shared_ptr<ProductImport> &import, const WooAnswer &answer);
    void handleProductPage(const std::shared_ptr<ProductImport> &import, qint64 page, const WooAnswer &answer);
    void fetchVariations(const std::shared_ptr<ProductImport> &import, const ProduitsWoo &parent);
    void handleFirstVariationPage(const std::shared_ptr<VariationFetch> &fetch, const WooAnswer &answer);
    void fetchVariationPages(const std::shared_ptr<VariationFetch> &fetch, const WooAnswer &count,
                             const WooAnswer &firstPage);
    void fetchLaterVariationPages(const std::shared_ptr<VariationFetch> &fetch, qint64 pages,
                                  const WooAnswer &firstPage);
    void handleVariationPage(const std::shared_ptr<VariationFetch> &fetch, qint64 page, const WooAnswer &answer);
    void leave(const std::shared_ptr<ProductImport> &import);

    // Customers.
    void storeReadyCustomerPages();
    void mergeAndSaveCustomerPage(int page, const WooAnswer &customers, const WooAnswer &orders,
                                  const CustomerPageCompletion &completion);
    void setReadProgress(double value);

    QString redacted(QString text) const;

    WooStoreConfiguration m_shop;
    DatabaseManager *m_dbManager = nullptr;
    double m_progress = 0;
    QString m_currentStep;

    ShopClient *m_client = nullptr;
    // Pool work of this reader still running: the destructor waits for it,
    // since it writes to the store.
    struct Jobs;
    std::shared_ptr<Jobs> m_jobs;
    int m_transferTimeoutMs = defaultTransferTimeoutMs;
    std::unique_ptr<ShopQueue> m_queue;
    bool m_shuttingDown = false;

    // Account customers stored by the running customer import: a customer
    // built from an order of a later page must not replace them.
    QSet<qint64> m_accountCustomerIds;
    // Pages whose answers are in, waiting for the pages before them.
    std::map<int, ReadyCustomerPage> m_readyCustomerPages;
    int m_nextCustomerPage = 1;
    bool m_storingCustomerPage = false;
    bool m_customerReadEnded = false;
    // The customers and orders pages read so far in this import.
    std::shared_ptr<SuiviPages> m_customerPages;
    std::shared_ptr<SuiviPages> m_orderPages;
};
