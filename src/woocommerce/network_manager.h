#pragma once

#include "app/app_settings.h"
#include "cogilog/loaders.h"
#include "records/cogilog_rows.h"
#include "records/customer.h"
#include "records/matches.h"
#include "records/order.h"
#include "records/product.h"
#include "records/store_configuration.h"
#include "woocommerce/network_error.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class DatabaseManager;
class FileLogger;
class QNetworkReply;
class SuiviPages;
class Run;
class ShopClient;
struct Services;

// Family or VAT rate id chosen per product, under the product key.
using ChoixParProduit = QMap<QString, qint64>;

// The WooCommerce data holder of the screens: recent products of the active
// shop with their variations, recent orders of all complete shops, customers
// of the active shop, the Cogilog VAT rates that go with the products, the
// operator's per-product family and VAT choices and customer matches made in
// memory. Every owner creates its own holder; holders share the settings, the
// store, the logger and the shop request path, all given at construction.
//
// Lives on the GUI thread: the loads are started there, every published field
// changes there, and the shop request path delivers its answers there.
// Answers are checked and decoded on the thread pool through run objects, and
// the Cogilog VAT rates are read there by the Cogilog folder's loader; their
// results come back on the GUI thread.
// No log line carries a request address, the consumer key or the secret.
class NetworkManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<StoreOrder> orders READ orders NOTIFY ordersChanged)
    Q_PROPERTY(QList<ProduitsWoo> produitswoocommerce READ produitswoocommerce WRITE setProduitswoocommerce NOTIFY
                   produitswoocommerceChanged)
    Q_PROPERTY(bool estCharge READ estCharge NOTIFY estChargeChanged)
    Q_PROPERTY(bool estChargeClient READ estChargeClient NOTIFY estChargeClientChanged)
    Q_PROPERTY(bool ClientWooCharge READ clientWooCharge NOTIFY clientWooChargeChanged)
    Q_PROPERTY(QList<Client> clients READ clients NOTIFY clientsChanged)
    Q_PROPERTY(ChoixParProduit selectedFamillesForProducts READ selectedFamillesForProducts WRITE
                   setSelectedFamillesForProducts NOTIFY selectedFamillesForProductsChanged)
    Q_PROPERTY(ChoixParProduit selectedTauxTVAForProducts READ selectedTauxTVAForProducts WRITE
                   setSelectedTauxTVAForProducts NOTIFY selectedTauxTVAForProductsChanged)
    Q_PROPERTY(QList<ClientMatch> clientMatches READ clientMatches NOTIFY clientMatchesChanged)
    Q_PROPERTY(QList<TauxTVACogilog> tvaCogilog READ tvaCogilog NOTIFY tvaCogilogChanged)

public:
    // Reads the Cogilog VAT rates (lireTauxTVA on a copy of the settings
    // unless replaced). Runs on a pool thread, never on the GUI thread.
    using LecteurTauxTVA = std::function<LectureTauxTVA()>;
    // Whether the matching store holds a (not excluded) match for a shop customer.
    using VerificateurClientRapproche = std::function<bool(qint64, const std::optional<WooStoreConfiguration> &)>;

    // Time allowed for any one shop request to make progress.
    static constexpr int transferTimeoutMs = ShopClient::defaultTransferTimeoutMs;
    // Variation requests of the recent products in flight at a time: a new
    // one leaves as soon as one comes back.
    static constexpr int maxVariationRequestsInFlight = 6;

    // What came back for one request.
    struct ReponseHttp {
        // An HTTP response arrived (status and body are meaningful).
        bool http = false;
        int status = 0;
        QByteArray body;
        // QNetworkReply::NetworkError when the transport failed.
        std::optional<int> transportError;
        // The request path's failure when no usable HTTP answer arrived
        // (time-out, size bound, transport, cancellation); it wins over
        // transportError.
        std::optional<ShopError> echec;
        // The message the shop sent with a refused status, cleared of its
        // credentials (empty when none).
        QString messageBoutique;
        // The shop's "X-WP-TotalPages" value, when it sent one.
        std::optional<QByteArray> totalPages;

        static ReponseHttp fromShopResult(const ShopResult &result);
    };

    // A value or the failure that replaced it.
    template <typename T>
    struct Resultat {
        std::optional<T> valeur;
        RequestFailure erreur;
        bool ok() const { return valeur.has_value(); }
    };

    explicit NetworkManager(const Services &services, QObject *parent = nullptr);
    NetworkManager(AppSettings &appSettings, DatabaseManager &store, FileLogger &logger, ShopClient &shop,
                   QObject *parent = nullptr);
    ~NetworkManager() override;

    // Published fields.
    const QList<StoreOrder> &orders() const { return m_orders; }
    const QList<ProduitsWoo> &produitswoocommerce() const { return m_produitswoocommerce; }
    bool estCharge() const { return m_estCharge; }
    bool estChargeClient() const { return m_estChargeClient; }
    bool clientWooCharge() const { return m_clientWooCharge; }
    const QList<Client> &clients() const { return m_clients; }
    const ChoixParProduit &selectedFamillesForProducts() const { return m_selectedFamillesForProducts; }
    const ChoixParProduit &selectedTauxTVAForProducts() const { return m_selectedTauxTVAForProducts; }
    const QList<ClientMatch> &clientMatches() const { return m_clientMatches; }
    const QList<TauxTVACogilog> &tvaCogilog() const { return m_tvaCogilog; }
    AppSettings &appSettings() const { return m_appSettings; }
    QUuid currentRecentProductsRequestID() const;

    // Writes of the product creation screen (GUI thread).
    void setProduitswoocommerce(const QList<ProduitsWoo> &list);
    void setSelectedFamillesForProducts(const ChoixParProduit &choices);
    void setSelectedTauxTVAForProducts(const ChoixParProduit &choices);

    // "<shop id>#<product id>": scopes a choice to one shop.
    static QString productKey(const QString &storeID, qint64 productID);
    // The stored choice, or 0 when none. Without a shop id the active shop's
    // is used; with no active shop either, the key begins with "#".
    qint64 familleSelectionneePourProduit(qint64 productID, const std::optional<QString> &storeID = std::nullopt) const;
    qint64 tauxTVASelectionnePourProduit(qint64 productID, const std::optional<QString> &storeID = std::nullopt) const;

    // Recent products. The entry point reads the Cogilog VAT rates on the
    // thread pool; once they are in, the products load starts 0.5 s later.
    // Nothing is loaded when Cogilog cannot be reached.
    void chargerTVAPuisProduitsRecents(int limite);
    void chargerProduitsRecents(int limite);

    // Orders of all complete shops, newest first, into `orders`.
    void chargerCommandes(int n);
    // One shop's n most recent orders, or the empty list; never fails.
    QFuture<QList<StoreOrder>> commandesPublisher(const WooStoreConfiguration &boutique, int n);
    // One order read again; fails with a RequestFailure (thrown into the future).
    QFuture<Order> commandePublisher(qint64 orderID, const WooStoreConfiguration &boutique);
    static StoreOrder creerStoreOrder(const WooStoreConfiguration &boutique, const Order &order);
    // Newest first; the same date: the higher number first; stable.
    static void trierCommandesParDate(QList<StoreOrder> &list);

    // Customers of a shop (the active one when none is given), page by page
    // from `page` until an empty page, or a page number beyond what a real
    // shop holds. `ClientWooCharge` and `estChargeClient` are true meanwhile.
    void chargerClientsWoo(const std::optional<WooStoreConfiguration> &boutique = std::nullopt, int page = 1);
    // A page of customers arrived, with the shop's page count when it sent
    // one: the next page is asked while the pages bring customers not seen
    // yet, within that count.
    void recevoirPageClientsWoo(const QList<Client> &list, const WooStoreConfiguration &boutique, int page,
                                const std::optional<QByteArray> &totalPages = std::nullopt);
    QList<Client> clientsWooNonRapproches(const QList<ClientCogilog> &clientsCogilog,
                                          const QList<ClientMatch> &matches) const;
    void ajouterClientMatch(const ClientMatchOptional &pair);
    // A match made by hand: appended as it is, without a duplicate test.
    void appendClientMatch(const ClientMatch &match);
    // Removes the match at that position of clientMatches (nothing when out of range).
    void removeClientMatchAt(qsizetype position);

    // Sources that tests and tools may replace.
    void setLecteurTauxTVA(LecteurTauxTVA reader);
    void setVerificateurClientRapproche(VerificateurClientRapproche check);

    // Newest first by real creation date (the UTC date when the shop gives
    // it, else the local date read in the shop's zone), ties by id.
    static void trierProduitsParDate(QList<ProduitsWoo> &products);
    // P of the simple-products requests: max(30, min(3 × limit, 100)).
    static int taillePageProduitsSimples(int limite);
    // Base address and path, with the query items in order; nothing when no
    // URL can be formed.
    // The check of a products page or a variations page answer, with its log
    // lines (level "ERROR", the shop named by its label only).
    static Resultat<QList<ProduitsWoo>> traiterReponseProduits(const ReponseHttp &answer,
                                                               const WooStoreConfiguration &boutique, int page,
                                                               const QString &orderBy,
                                                               const std::optional<QString> &type, FileLogger &journal);
    static Resultat<QList<VariationDetails>> traiterReponseVariations(const ReponseHttp &answer,
                                                                      const WooStoreConfiguration &boutique,
                                                                      qint64 parentID, int page, FileLogger &journal);

signals:
    void ordersChanged();
    void produitswoocommerceChanged();
    void estChargeChanged();
    void estChargeClientChanged();
    void clientWooChargeChanged();
    void clientsChanged();
    void selectedFamillesForProductsChanged();
    void selectedTauxTVAForProductsChanged();
    void clientMatchesChanged();
    void tvaCogilogChanged();
    // The Cogilog VAT rates could not be read: no product was asked of the
    // shop.
    void lectureTVAEchouee(const QString &raison);

private:
    struct RecentLoad;
    struct OrdersLoad;
    struct CustomersPage;
    using AnswerHandler = std::function<void(const ReponseHttp &)>;

    QNetworkReply *envoyer(const WooStoreConfiguration &boutique, const ShopRequest &request, AnswerHandler handler);
    // Runs `work` on the thread pool; `done` gets its value on the GUI
    // thread, unless the holder is gone by then.
    template <typename T>
    void enArrierePlan(std::function<T()> work, std::function<void(const T &)> done);

    // Recent products steps.
    bool gardeRequete(const RecentLoad &load) const;
    void apresProduitsSimples(const std::shared_ptr<RecentLoad> &load);
    void apresProduitsVariables(const std::shared_ptr<RecentLoad> &load, const std::optional<RequestFailure> &error);
    void chargerProduitsVariablesPage(const std::shared_ptr<RecentLoad> &load, int page,
                                      std::function<void(std::optional<RequestFailure>)> completion);
    void chargerVariationsPage(const WooStoreConfiguration &boutique, qint64 parentID, int perPage, int page,
                               std::function<void(std::optional<QList<VariationDetails>>, std::optional<RequestFailure>,
                                                  std::optional<QByteArray>)>
                                   completion);
    struct VariationPool;
    void chargerVariationsEnContinu(const std::shared_ptr<RecentLoad> &load,
                                    std::function<void(QList<ProduitsWoo>)> completion);
    void lancerVariationsSuivantes(const std::shared_ptr<VariationPool> &pool);
    void chargerVariationsParent(const std::shared_ptr<RecentLoad> &load, const ProduitsWoo &parent, int page,
                                 std::shared_ptr<QList<ProduitsWoo>> own, std::shared_ptr<SuiviPages> suivi,
                                 std::function<void()> done);
    void publierProduitsRecents(const std::shared_ptr<RecentLoad> &load, const QList<ProduitsWoo> &variations);
    void publierProduitsSimplesSeuls(const std::shared_ptr<RecentLoad> &load, const RequestFailure &error);

    // Orders.
    QNetworkReply *envoyerCommandes(const WooStoreConfiguration &boutique, int n,
                                    std::function<void(QList<StoreOrder>)> deliver, std::function<bool()> cancelled);
    static QList<StoreOrder> verifierCommandes(const ReponseHttp &answer, const WooStoreConfiguration &boutique,
                                               FileLogger &journal);
    static Resultat<Order> verifierCommande(const ReponseHttp &answer, const WooStoreConfiguration &boutique,
                                            qint64 orderID, FileLogger &journal);
    void annulerCommandes();
    void annulerClients();

    qint64 valeurSelectionneePourProduit(const ChoixParProduit &choices, qint64 productID,
                                         const std::optional<QString> &storeID) const;

    void setOrders(const QList<StoreOrder> &list);
    void setEstCharge(bool value);
    void setClientWooCharge(bool value);
    void setEstChargeClient(bool value);
    void setClients(const QList<Client> &list);
    void setTvaCogilog(const QList<TauxTVACogilog> &list);

    // Fields, in the order the holder sets them.
    int m_activeRequests = 0;
    mutable std::mutex m_requestIDMutex;
    QUuid m_currentRecentProductsRequestID;
    QList<StoreOrder> m_orders;
    QList<ProduitsWoo> m_produitswoocommerce;
    std::shared_ptr<OrdersLoad> m_ordersRequestCancellable;
    std::shared_ptr<CustomersPage> m_customersRequestCancellable;
    // The customers pages read so far in this load.
    std::shared_ptr<SuiviPages> m_suiviClients;
    bool m_estCharge = false;
    bool m_estChargeClient = false;
    bool m_clientWooCharge = false;
    QList<Client> m_clients;
    ChoixParProduit m_selectedFamillesForProducts;
    ChoixParProduit m_selectedTauxTVAForProducts;
    QList<ClientMatch> m_clientMatches;
    QList<TauxTVACogilog> m_tvaCogilog;
    AppSettings &m_appSettings;
    DatabaseManager &m_store;
    FileLogger &m_logger;
    ShopClient &m_shop;
    // The Cogilog VAT read that comes before the recent products.
    Run *m_tvaRun = nullptr;

    static LecteurTauxTVA lecteurTauxTVAParDefaut(AppSettings &settings, FileLogger &logger);
    static VerificateurClientRapproche verificateurClientRapprocheParDefaut(DatabaseManager &store);

    LecteurTauxTVA m_lecteurTauxTVA;
    VerificateurClientRapproche m_verificateurClientRapproche;
};
