/*
 * Loads VAT rates from Cogilog and recent products, orders and customers from WooCommerce shops,
 * then publishes them as fields with change signals. A request goes out through envoyer, its
 * answer is checked and decoded on a background run by code that does not touch the holder, and a
 * completion then applies the result. Loads overlap, so a completion first tests that its load
 * still counts: recent products compare a request id and the active shop, orders and customers a
 * cancelled flag. Recent products run in stages: simple products, variable products page by page,
 * variations of those parents, then one sorted and cut list.
 */
#include "woocommerce/network_manager.h"

#include "woocommerce/shop_api.h"

#include "woocommerce/page_follower.h"

#include "app/file_logger.h"
#include "app/services.h"
#include "platform/run.h"
#include "woocommerce/shop_client.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>

namespace {

const QString levelError = QStringLiteral("ERROR");
const QString levelInfo = QStringLiteral("INFO");

// Every line of the holder leaves through here: whatever it took from a
// request or an answer is cleared of the shop's credentials.
void journaliser(FileLogger &journal, const QString &level, const QString &message,
                 const WooStoreConfiguration &boutique)
{
    journal.log(level, ShopClient::redact(message, boutique));
}

// Fills only erreur and leaves valeur as built, so a caller tells failure from success without a
// sentinel value.
template <typename T>
NetworkManager::Resultat<T> failed(const RequestFailure &failure)
{
    NetworkManager::Resultat<T> result;
    result.erreur = failure;
    return result;
}

// The common steps of the products and variations page checks. The two
// prefixes open the status line and the decoding line.
template <typename T>
NetworkManager::Resultat<QList<T>> checkPage(const NetworkManager::ReponseHttp &answer,
                                             const WooStoreConfiguration &boutique, const QString &statusPrefix,
                                             const QString &decodingPrefix, FileLogger &journal)
{
    // echec is tested before transportError, so an answer carrying both is reported as the shop
    // error. The body is decoded only once these tests and the status test have passed.
    if (answer.echec)
        return failed<QList<T>>(RequestFailure::fromShopError(*answer.echec));
    if (answer.transportError)
        return failed<QList<T>>(RequestFailure::transport(*answer.transportError));
    if (!answer.http)
        return failed<QList<T>>(RequestFailure::fromNetworkError(NetworkError::invalidResponse()));
    // Both ends of the range are accepted: 200 and 299 go on to decoding, while 304 or 404 stop
    // here. The body of a refused answer reaches the journal only as an excerpt.
    if (answer.status < 200 || answer.status > 299) {
        journaliser(journal, levelError,
                    statusPrefix + QStringLiteral(" HTTP ") + QString::number(answer.status) + QStringLiteral(": ")
                        + ShopClient::excerpt(answer.body, boutique),
                    boutique);
        return failed<QList<T>>(RequestFailure::httpStatus(answer.status, answer.messageBoutique));
    }
    // The decoder writes its explanation here when it returns no list. An empty list is still a
    // decoded list and counts as success.
    QString why;
    std::optional<QList<T>> list = json::decodeArrayBody<T>(
        answer.body, [](const QJsonObject &object, QString *error) { return T::fromJson(object, error); }, &why);
    if (list) {
        NetworkManager::Resultat<QList<T>> result;
        result.valeur = std::move(*list);
        return result;
    }
    // The journal prefers the shop's own message when the body turns out to be an error object,
    // since that says more than a decoding complaint. The failure handed back keeps the decoder's
    // reason, so the two texts can differ.
    QString reason = why;
    const auto payload = WooAPIErrorPayload::decode(answer.body);
    if (payload && payload->message && !payload->message->isEmpty())
        reason = *payload->message;
    journaliser(journal, levelError,
                decodingPrefix + QStringLiteral(" échoué: ") + reason + QStringLiteral(" body=")
                    + ShopClient::excerpt(answer.body, boutique),
                boutique);
    return failed<QList<T>>(RequestFailure::decoding(why));
}

// A shop date: ISO 8601 date and time, with or without fractional seconds;
// with a time-zone designator it is read in that zone, without one (as
// WooCommerce writes them) in the zone given.
std::optional<QDateTime> dateBoutique(const std::optional<QString> &text, const QTimeZone &zone)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    // Static, so the pattern is compiled once for all calls. Group 2 is the zone designator:
    // "2024-03-05T10:20:30" matches with that group empty, "2024-03-05T10:20:30+02:00" matches
    // with it filled, and a bare date or an offset written "+0200" is refused.
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})?$"));
    const QRegularExpressionMatch match = pattern.match(*text);
    if (!match.hasMatch())
        return std::nullopt;
    QDateTime time = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    // Without a designator Qt reads the text in the computer's own zone. Rebuilding from the date
    // and the time keeps the written clock reading and changes only its zone, where a conversion
    // would shift the hour. With a zone of UTC+1, "2024-03-05T10:00:00" becomes 09:00 UTC.
    if (match.capturedLength(2) == 0)
        time = QDateTime(time.date(), time.time(), zone);
    // Tested again because the value may just have been rebuilt in another zone, which the first
    // test knew nothing about.
    if (!time.isValid())
        return std::nullopt;
    return time;
}

// The shop's offset from UTC, as its products show it: the local creation
// date of one that has both, less its UTC one. UTC when none has both.
QTimeZone zoneBoutique(const QList<ProduitsWoo> &products)
{
    // The first product with both dates readable decides for the whole list; the ones after it are
    // not consulted.
    for (const ProduitsWoo &p : products) {
        const std::optional<QDateTime> gmt = dateBoutique(p.date_created_gmt, QTimeZone::utc());
        if (!gmt || !p.date_created)
            continue;
        // The local date as it is written, without a zone of its own.
        const QDateTime local = QDateTime::fromString(*p.date_created, Qt::ISODateWithMs);
        // A local date that carries its own designator is skipped: its clock reading could not be
        // set against the UTC one to give an offset.
        if (!local.isValid() || local.timeSpec() != Qt::LocalTime)
            continue;
        // Both readings are treated as UTC, so their difference in seconds is the offset itself. A
        // local date of 12:00 against a UTC date of 10:00 gives 7200, that is UTC+2.
        return QTimeZone(int(gmt->secsTo(QDateTime(local.date(), local.time(), QTimeZone::utc()))));
    }
    return QTimeZone::utc();
}

// When a product was created: its UTC creation date, else its local one read
// in the shop's zone, else its last change.
std::optional<QDateTime> dateCreation(const ProduitsWoo &product, const QTimeZone &zone)
{
    if (auto gmt = dateBoutique(product.date_created_gmt, QTimeZone::utc()))
        return gmt;
    if (auto created = dateBoutique(product.date_created, zone))
        return created;
    return dateBoutique(product.date_modified, zone);
}

// One request is sent per entry and the answers are merged by product id. The count of awaited
// answers is taken from the size of this list, so an entry added here needs no other change to be
// waited for.
const QStringList simpleOrderings{QStringLiteral("id"), QStringLiteral("date"), QStringLiteral("modified")};

} // namespace

// One recent-products load, from its request to its publication.
struct NetworkManager::RecentLoad {
    // Compared with the holder's current id by gardeRequete; once they differ, this load may no
    // longer publish.
    QUuid id;
    WooStoreConfiguration shop;
    int limit = 0;
    // Id of the first VAT rate known when the load began, or empty when no rates were loaded. It
    // is fixed for the whole load, so simple products and variations get the same rate even if the
    // rates are reloaded meanwhile.
    std::optional<qint64> defaultRate;
    // Keyed by product id, so a product returned under several orderings is held once.
    QMap<qint64, ProduitsWoo> simples;
    // Failures of single orderings do not stop the load; they are kept for the journal line of the
    // simple-products fallback.
    QStringList orderingErrors;
    // Orderings not yet settled, counting failures and refused addresses as settled too. The next
    // stage waits for zero.
    int pendingOrderings = 0;
    // Makes the step to the variable products happen once, even if apresProduitsSimples is entered
    // again with nothing pending.
    bool orderingsDone = false;
    QMap<qint64, ProduitsWoo> variables;
    // Remembers what earlier pages brought, so it has to be the same object for all the
    // variable-product pages of one load.
    SuiviPages suiviVariables{100};
    // The variable products in ascending id order, as the map gives them. Positions in this list
    // match those in VariationPool's perParent, so it must not change while variations load.
    QList<ProduitsWoo> parents;
};

// The running orders load: cancelled loads deliver nothing.
struct NetworkManager::OrdersLoad {
    bool cancelled = false;
    // Guarded pointers, because a finished reply can be deleted while the load still waits for
    // other shops.
    QList<QPointer<QNetworkReply>> replies;
    // Orders in the order the shops answered; they are sorted once the last shop is in.
    QList<StoreOrder> arrived;
    int pending = 0;
};

// The customers page in flight.
struct NetworkManager::CustomersPage {
    bool cancelled = false;
    QPointer<QNetworkReply> reply;
};

NetworkManager::NetworkManager(const Services &services, QObject *parent)
    : NetworkManager(services.settings, services.store, services.logger, services.shop, parent)
{ }

// The request id starts as a fresh random value, so no load matches it until
// chargerProduitsRecents stores one. m_tvaRun is a single run kept for the holder's life, which
// lets a new rate read replace the previous one, unlike the one-off runs of enArrierePlan.
NetworkManager::NetworkManager(AppSettings &appSettings, DatabaseManager &store, FileLogger &logger, ShopClient &shop,
                               QObject *parent)
    : QObject(parent)
    , m_currentRecentProductsRequestID(QUuid::createUuid())
    , m_appSettings(appSettings)
    , m_store(store)
    , m_logger(logger)
    , m_shop(shop)
    , m_tvaRun(new Run(this))
    , m_lecteurTauxTVA(lecteurTauxTVAParDefaut(appSettings, logger))
    , m_verificateurClientRapproche(verificateurClientRapprocheParDefaut(store))
{ }

// Cancels the registered orders and customers loads while the members their callbacks use still
// exist.
NetworkManager::~NetworkManager()
{
    annulerCommandes();
    annulerClients();
}

// Returns a copy made under the mutex that chargerProduitsRecents also takes to write the id, so a
// reader cannot see it half written.
QUuid NetworkManager::currentRecentProductsRequestID() const
{
    std::lock_guard lock(m_requestIDMutex);
    return m_currentRecentProductsRequestID;
}

// ---------------------------------------------------------------------------
// Published fields

void NetworkManager::setProduitswoocommerce(const QList<ProduitsWoo> &list)
{
    m_produitswoocommerce = list;
    emit produitswoocommerceChanged();
}

void NetworkManager::setSelectedFamillesForProducts(const ChoixParProduit &choices)
{
    m_selectedFamillesForProducts = choices;
    emit selectedFamillesForProductsChanged();
}

void NetworkManager::setSelectedTauxTVAForProducts(const ChoixParProduit &choices)
{
    m_selectedTauxTVAForProducts = choices;
    emit selectedTauxTVAForProductsChanged();
}

void NetworkManager::setOrders(const QList<StoreOrder> &list)
{
    m_orders = list;
    emit ordersChanged();
}

// Orders and recent products share this flag, and it signals on every call, including one that
// leaves the value as it was.
void NetworkManager::setEstCharge(bool value)
{
    m_estCharge = value;
    emit estChargeChanged();
}

void NetworkManager::setClientWooCharge(bool value)
{
    m_clientWooCharge = value;
    emit clientWooChargeChanged();
}

// Unlike setClientWooCharge, it stays silent when nothing changes. A customers load sets true
// again for each page, so listeners hear one change at the start and one at the end rather than
// one per page.
void NetworkManager::setEstChargeClient(bool value)
{
    if (m_estChargeClient == value)
        return;
    m_estChargeClient = value;
    emit estChargeClientChanged();
}

void NetworkManager::setClients(const QList<Client> &list)
{
    m_clients = list;
    emit clientsChanged();
}

void NetworkManager::setTvaCogilog(const QList<TauxTVACogilog> &list)
{
    m_tvaCogilog = list;
    emit tvaCogilogChanged();
}

// An empty reader is accepted: chargerTVAPuisProduitsRecents then returns without loading
// anything.
void NetworkManager::setLecteurTauxTVA(LecteurTauxTVA reader)
{
    m_lecteurTauxTVA = std::move(reader);
}

// An empty check is accepted: clientsWooNonRapproches then relies on its other tests alone.
void NetworkManager::setVerificateurClientRapproche(VerificateurClientRapproche check)
{
    m_verificateurClientRapproche = std::move(check);
}

// ---------------------------------------------------------------------------
// Choices per product

QString NetworkManager::productKey(const QString &storeID, qint64 productID)
{
    return storeID + QLatin1Char('#') + QString::number(productID);
}

// Common lookup for families and VAT rates. A given shop id wins even if that shop is not the
// active one; without it the active shop is used. A result of 0 means that nothing was chosen for
// the product.
qint64 NetworkManager::valeurSelectionneePourProduit(const ChoixParProduit &choices, qint64 productID,
                                                     const std::optional<QString> &storeID) const
{
    QString shop;
    if (storeID)
        shop = *storeID;
    else if (const auto active = m_appSettings.activeStore())
        shop = active->id;
    return choices.value(productKey(shop, productID), 0);
}

qint64 NetworkManager::familleSelectionneePourProduit(qint64 productID, const std::optional<QString> &storeID) const
{
    return valeurSelectionneePourProduit(m_selectedFamillesForProducts, productID, storeID);
}

qint64 NetworkManager::tauxTVASelectionnePourProduit(qint64 productID, const std::optional<QString> &storeID) const
{
    return valeurSelectionneePourProduit(m_selectedTauxTVAForProducts, productID, storeID);
}

// ---------------------------------------------------------------------------
// Requests

NetworkManager::ReponseHttp NetworkManager::ReponseHttp::fromShopResult(const ShopResult &result)
{
    ReponseHttp answer;
    if (result.answer) {
        answer.http = true;
        answer.status = result.answer->status;
        answer.body = result.answer->body;
        answer.totalPages = result.answer->header(QByteArrayLiteral("X-WP-TotalPages"));
    }
    // A refused status is judged by the page checks, with their own lines.
    if (result.error && result.error->kind == ShopError::Kind::HttpStatus)
        answer.messageBoutique = result.error->detail;
    if (result.error && result.error->kind != ShopError::Kind::HttpStatus) {
        answer.echec = result.error;
        if (result.error->transportCode != 0)
            answer.transportError = result.error->transportCode;
    }
    return answer;
}

// Converts the shop's result before calling the handler, so handlers deal only with ReponseHttp.
// The reply is returned so that a caller can abort it; callers that do not cancel ignore it.
QNetworkReply *NetworkManager::envoyer(const WooStoreConfiguration &boutique, const ShopRequest &request,
                                       AnswerHandler handler)
{
    // The shop request path outlives the holder: a late answer finds it gone.
    QPointer<NetworkManager> self(this);
    return m_shop.send(boutique, request, [self, handler = std::move(handler)](const ShopResult &result) {
        if (self)
            handler(ReponseHttp::fromShopResult(result));
    });
}

// The work must use copies of its inputs and leave the holder's members alone, since it runs off
// the holder's thread. When a run ends without a value, done is not called, so expected failures
// have to travel inside T, as Resultat does.
template <typename T>
void NetworkManager::enArrierePlan(std::function<T()> work, std::function<void(const T &)> done)
{
    // One run per job: several checks of one load go at the same time. A
    // run dies with the holder, and its completion with it.
    auto *run = new Run(this);
    run->start<T>([work = std::move(work)](const RunContext &) { return work(); },
                  [run, done = std::move(done)](const RunResult<T> &result) {
                      // Deleted later, not at once: this completion is called by the run itself,
                      // which must survive until the call returns.
                      run->deleteLater();
                      if (result.value)
                          done(*result.value);
                  });
}

// Needs no instance, which is what allows it to run in the background. The page, ordering and type
// serve only to identify the request in the journal and do not affect the check.
NetworkManager::Resultat<QList<ProduitsWoo>>
NetworkManager::traiterReponseProduits(const ReponseHttp &answer, const WooStoreConfiguration &boutique, int page,
                                       const QString &orderBy, const std::optional<QString> &type, FileLogger &journal)
{
    const QString description = QStringLiteral("[") + boutique.displayName() + QStringLiteral("] page=")
        + QString::number(page) + QStringLiteral(" orderBy=") + orderBy + QStringLiteral(" type=")
        + type.value_or(QStringLiteral("all"));
    return checkPage<ProduitsWoo>(answer, boutique, QStringLiteral("Produits Woo ") + description,
                                  QStringLiteral("Décodage produits Woo ") + description, journal);
}

NetworkManager::Resultat<QList<VariationDetails>>
NetworkManager::traiterReponseVariations(const ReponseHttp &answer, const WooStoreConfiguration &boutique,
                                         qint64 parentID, int page, FileLogger &journal)
{
    const QString description = QStringLiteral("[") + boutique.displayName() + QStringLiteral("] parent=")
        + QString::number(parentID) + QStringLiteral(" page=") + QString::number(page);
    return checkPage<VariationDetails>(answer, boutique, QStringLiteral("Variations Woo ") + description,
                                       QStringLiteral("Décodage variations Woo ") + description, journal);
}

// ---------------------------------------------------------------------------
// Recent products

int NetworkManager::taillePageProduitsSimples(int limite)
{
    return std::max(30, std::min(3 * limite, 100));
}

// Sorts newest first in place. Dates are worked out once per product and kept beside it, so
// comparisons do not parse text again.
void NetworkManager::trierProduitsParDate(QList<ProduitsWoo> &products)
{
    // Has to come before the loop below, which moves the products out of the list this reads.
    const QTimeZone zone = zoneBoutique(products);
    QList<std::pair<std::optional<QDateTime>, ProduitsWoo>> dated;
    dated.reserve(products.size());
    // Braced initialisers are evaluated from left to right, so the date is read from the product
    // before the product is moved away.
    for (ProduitsWoo &p : products)
        dated.append({dateCreation(p, zone), std::move(p)});
    // Products without a usable date go last, and equal dates or two missing ones fall back to the
    // higher id first. The order is therefore the same on each load, whatever order the answers
    // came in.
    std::sort(dated.begin(), dated.end(), [](const auto &a, const auto &b) {
        if (a.first && !b.first)
            return true;
        if (!a.first && b.first)
            return false;
        if (a.first && b.first && *a.first != *b.first)
            return *a.first > *b.first;
        return a.second.id > b.second.id;
    });
    products.clear();
    for (auto &entry : dated)
        products.append(std::move(entry.second));
}

// Asked again after each asynchronous step of a recent-products load. A newer load makes it false,
// and so does a change of active shop, even when no new load has been started for that shop.
bool NetworkManager::gardeRequete(const RecentLoad &load) const
{
    if (currentRecentProductsRequestID() != load.id)
        return false;
    const auto active = m_appSettings.activeStore();
    return active && active->id == load.shop.id;
}

// Products are loaded only after a successful rate read, because chargerProduitsRecents takes its
// default rate from the published rates. On failure the signal is sent, the old rates stay and no
// product load starts.
void NetworkManager::chargerTVAPuisProduitsRecents(int limite)
{
    if (!m_lecteurTauxTVA)
        return;
    // Cogilog may take seconds to answer, or never: the read runs on the
    // pool, and a new call supersedes a read still running.
    m_tvaRun->start<LectureTauxTVA>(
        [reader = m_lecteurTauxTVA](const RunContext &) { return reader(); },
        [this, limite](const RunResult<LectureTauxTVA> &result) {
            // No value means the read was superseded, which stays silent, or failed by itself,
            // which is signalled. A reader that ran but got no rates is handled just after, with
            // its own text when it gave one.
            if (!result.value) {
                if (!result.cancelled && result.error)
                    emit lectureTVAEchouee(*result.error);
                return;
            }
            if (!result.value->taux) {
                emit lectureTVAEchouee(result.value->erreur.isEmpty() ? QStringLiteral("Cogilog n'a pas répondu")
                                                                      : result.value->erreur);
                return;
            }
            // Replaced, not appended to: a reload must not repeat the rates.
            setTvaCogilog(*result.value->taux);
            // The holder is the timer's context, so the delayed call is dropped if the holder is
            // destroyed first.
            QTimer::singleShot(500, this, [this, limite] { chargerProduitsRecents(limite); });
        });
}

// Starts a new load and supersedes the running one. The published list is emptied at once, so the
// products of another shop are not shown while the new ones are on their way.
void NetworkManager::chargerProduitsRecents(int limite)
{
    const std::optional<WooStoreConfiguration> active = m_appSettings.activeStore();
    // The request id need not change here: gardeRequete also fails when there is no active shop,
    // which stops a load still running.
    if (!active) {
        setEstCharge(false);
        setProduitswoocommerce({});
        return;
    }
    setEstCharge(true);
    setProduitswoocommerce({});
    m_activeRequests = 0;

    auto load = std::make_shared<RecentLoad>();
    load->shop = *active;
    load->limit = limite;
    if (!m_tvaCogilog.isEmpty())
        load->defaultRate = m_tvaCogilog.first().id;
    const int perPage = taillePageProduitsSimples(limite);
    // The new id must be stored before the first request leaves. From then on the callbacks of
    // earlier loads fail gardeRequete, and those of this one pass.
    load->id = QUuid::createUuid();
    {
        std::lock_guard lock(m_requestIDMutex);
        m_currentRecentProductsRequestID = load->id;
    }

    // Set to the full count before sending, so that an ordering settled early cannot bring it to
    // zero while others are still to be sent.
    load->pendingOrderings = int(simpleOrderings.size());
    for (const QString &ordering : simpleOrderings) {
        const ShopRequest request = shop_requests::recentProducts(ordering, perPage);
        if (!ShopClient::address(load->shop, request.path, request.query)) {
            if (gardeRequete(*load))
                load->orderingErrors.append(ordering + QStringLiteral(": ")
                                            + NetworkError::invalidURL().localizedDescription());
            // Settled here without calling apresProduitsSimples: another ordering's answer will do
            // it, or the queued call after the loop if there is none.
            --load->pendingOrderings;
            continue;
        }
        envoyer(load->shop, request, [this, load, ordering](const ReponseHttp &answer) {
            const WooStoreConfiguration shop = load->shop;
            FileLogger &journal = m_logger;
            enArrierePlan<Resultat<QList<ProduitsWoo>>>(
                [answer, shop, ordering, &journal] {
                    return traiterReponseProduits(answer, shop, 1, ordering, QStringLiteral("simple"), journal);
                },
                [this, load, ordering](const Resultat<QList<ProduitsWoo>> &result) {
                    if (gardeRequete(*load)) {
                        if (result.ok()) {
                            // The same product can come back under "date" and "modified"; the copy
                            // that arrives last replaces the earlier one.
                            for (const ProduitsWoo &product : *result.valeur)
                                load->simples.insert(product.id, product);
                        } else {
                            load->orderingErrors.append(ordering + QStringLiteral(": ")
                                                        + result.erreur.localizedDescription());
                        }
                    }
                    // Counted down even when the load is superseded or the ordering failed, since
                    // apresProduitsSimples judges both cases itself.
                    --load->pendingOrderings;
                    apresProduitsSimples(load);
                });
        });
    }
    // Every address was refused, so no answer will come to move the load on. The call is queued so
    // that it runs after this method has returned, as it would with real answers.
    if (load->pendingOrderings == 0)
        QMetaObject::invokeMethod(
            this, [this, load] { apresProduitsSimples(load); }, Qt::QueuedConnection);
}

// Called after each ordering; with three awaited, the calls that leave 2 and 1 return at once and
// the one that leaves 0 goes on. Failed orderings do not stop it: the load continues with the
// products that did arrive.
void NetworkManager::apresProduitsSimples(const std::shared_ptr<RecentLoad> &load)
{
    if (load->pendingOrderings != 0 || load->orderingsDone)
        return;
    load->orderingsDone = true;
    if (!gardeRequete(*load))
        return;
    // Gives each simple product the default rate under its shop's key, replacing a choice already
    // held there. One signal covers the whole batch.
    if (load->defaultRate) {
        for (auto it = load->simples.cbegin(); it != load->simples.cend(); ++it)
            m_selectedTauxTVAForProducts.insert(productKey(load->shop.id, it.key()), *load->defaultRate);
        emit selectedTauxTVAForProductsChanged();
    }
    chargerProduitsVariablesPage(
        load, 1, [this, load](const std::optional<RequestFailure> &error) { apresProduitsVariables(load, error); });
}

// Reads one page and calls itself for the next, handing the same completion along so that it is
// called at the end of the chain. A superseded load returns without calling it. A refused address
// or page number calls it before this method returns.
void NetworkManager::chargerProduitsVariablesPage(const std::shared_ptr<RecentLoad> &load, int page,
                                                  std::function<void(std::optional<RequestFailure>)> completion)
{
    if (!gardeRequete(*load))
        return;
    const ShopRequest request = shop_requests::variableProductsPage(page);
    if (!ShopClient::address(load->shop, request.path, request.query)) {
        completion(RequestFailure::fromNetworkError(NetworkError::invalidURL()));
        return;
    }
    // A shop that keeps sending full pages is not followed forever.
    if (ShopError implausible; !ShopClient::plausiblePage(page, 100, &implausible)) {
        completion(RequestFailure::fromShopError(implausible));
        return;
    }
    envoyer(load->shop, request, [this, load, page, completion](const ReponseHttp &answer) {
        const WooStoreConfiguration shop = load->shop;
        FileLogger &journal = m_logger;
        // Kept aside because the background job returns only the decoded products, while the end
        // of the paging is judged in the completion.
        const std::optional<QByteArray> totalPages = answer.totalPages;
        enArrierePlan<Resultat<QList<ProduitsWoo>>>(
            [answer, shop, page, &journal] {
                return traiterReponseProduits(answer, shop, page, QStringLiteral("id"), QStringLiteral("variable"),
                                              journal);
            },
            [this, load, page, completion, totalPages](const Resultat<QList<ProduitsWoo>> &result) {
                if (!gardeRequete(*load))
                    return;
                // One failed page ends the whole stage: apresProduitsVariables then publishes the
                // simple products alone, even if earlier pages had succeeded.
                if (!result.ok()) {
                    completion(result.erreur);
                    return;
                }
                QList<qint64> ids;
                ids.reserve(result.valeur->size());
                for (const ProduitsWoo &product : *result.valeur)
                    ids.append(product.id);
                // The tracker decides from the page number, its ids and the announced page count.
                // A next or last page is kept; a repeated page is journalled and dropped.
                switch (load->suiviVariables.apres(page, ids, totalPages)) {
                case SuiviPages::Suite::PageSuivante:
                    for (const ProduitsWoo &product : *result.valeur)
                        load->variables.insert(product.id, product);
                    chargerProduitsVariablesPage(load, page + 1, completion);
                    return;
                case SuiviPages::Suite::Fin:
                    for (const ProduitsWoo &product : *result.valeur)
                        load->variables.insert(product.id, product);
                    break;
                // The products of earlier pages stay and the stage ends without an error, so their
                // variations are still loaded.
                case SuiviPages::Suite::PageRepetee:
                    journaliser(m_logger, levelError,
                                QStringLiteral("Produits variables Woo [") + load->shop.displayName()
                                    + QStringLiteral("] : ") + load->suiviVariables.raison(),
                                load->shop);
                    break;
                }
                completion(std::nullopt);
            });
    });
}

// Chooses how the load ends: an error publishes the simple products alone, no variable product
// publishes at once with no variations, and otherwise the variations are read first.
void NetworkManager::apresProduitsVariables(const std::shared_ptr<RecentLoad> &load,
                                            const std::optional<RequestFailure> &error)
{
    if (!gardeRequete(*load))
        return;
    if (error) {
        publierProduitsSimplesSeuls(load, *error);
        return;
    }
    if (load->variables.isEmpty()) {
        publierProduitsRecents(load, {});
        return;
    }
    load->parents = load->variables.values();
    chargerVariationsEnContinu(
        load, [this, load](const QList<ProduitsWoo> &variations) { publierProduitsRecents(load, variations); });
}

// Calls the completion with either a list or an error, not both; the page count comes only with a
// list. For a refused address or page number the call happens before this method returns, so
// callers must have their state ready beforehand.
void NetworkManager::chargerVariationsPage(const WooStoreConfiguration &boutique, qint64 parentID, int perPage,
                                           int page,
                                           std::function<void(std::optional<QList<VariationDetails>>,
                                                              std::optional<RequestFailure>, std::optional<QByteArray>)>
                                               completion)
{
    const ShopRequest request = shop_requests::recentVariationsPage(parentID, page, perPage);
    if (!ShopClient::address(boutique, request.path, request.query)) {
        completion(std::nullopt, RequestFailure::fromNetworkError(NetworkError::invalidURL()), std::nullopt);
        return;
    }
    if (ShopError implausible; !ShopClient::plausiblePage(page, perPage, &implausible)) {
        completion(std::nullopt, RequestFailure::fromShopError(implausible), std::nullopt);
        return;
    }
    envoyer(boutique, request, [this, boutique, parentID, page, completion](const ReponseHttp &answer) {
        FileLogger &journal = m_logger;
        const std::optional<QByteArray> totalPages = answer.totalPages;
        enArrierePlan<Resultat<QList<VariationDetails>>>(
            [answer, boutique, parentID, page, &journal] {
                return traiterReponseVariations(answer, boutique, parentID, page, journal);
            },
            [completion, totalPages](const Resultat<QList<VariationDetails>> &result) {
                if (result.ok())
                    completion(result.valeur, std::nullopt, totalPages);
                else
                    completion(std::nullopt, result.erreur, std::nullopt);
            });
    });
}

// The variations of the recent parents: up to maxVariationRequestsInFlight
// parents are read at a time, each page after page, and a parent that is done
// hands its place to the next one at once. The variations are gathered in
// the parents' order, whatever order the answers come in.
struct NetworkManager::VariationPool {
    std::shared_ptr<RecentLoad> load;
    // Emptied when it is taken for calling, which is how later calls see that the pool has already
    // delivered.
    std::function<void(QList<ProduitsWoo>)> completion;
    // One list per parent, filled apart from the others. If parents A, B and C finish in the order
    // C, A, B, joining the lists still gives A, B, C.
    QList<std::shared_ptr<QList<ProduitsWoo>>> perParent;
    // Index of the first parent not yet started; it only grows, so a parent is started once.
    int next = 0;
    // Parents whose pages are still being read, not single requests: a parent keeps its place
    // through all of its pages.
    int running = 0;
};

void NetworkManager::chargerVariationsEnContinu(const std::shared_ptr<RecentLoad> &load,
                                                std::function<void(QList<ProduitsWoo>)> completion)
{
    auto pool = std::make_shared<VariationPool>();
    pool->load = load;
    pool->completion = std::move(completion);
    for (qsizetype i = 0; i < load->parents.size(); ++i)
        pool->perParent.append(std::make_shared<QList<ProduitsWoo>>());
    lancerVariationsSuivantes(pool);
}

// Fills the free places, then delivers if nothing is running or left to start. It is called once
// at the beginning and again, queued, each time a parent is done.
void NetworkManager::lancerVariationsSuivantes(const std::shared_ptr<VariationPool> &pool)
{
    // A superseded load stops here: its pool never completes.
    if (!gardeRequete(*pool->load))
        return;
    const int count = int(pool->load->parents.size());
    while (pool->running < maxVariationRequestsInFlight && pool->next < count) {
        const int index = pool->next++;
        // Counted before the call, because a parent whose address is refused is done inside the
        // call and lowers the count there.
        ++pool->running;
        // Each parent gets its own page tracker, since its page numbers start again at 1 and its
        // ids have nothing to do with another parent's.
        chargerVariationsParent(pool->load, pool->load->parents.at(index), 1, pool->perParent.at(index),
                                std::make_shared<SuiviPages>(100), [this, pool] {
                                    --pool->running;
                                    // From the event loop: a parent done at once must not start the
                                    // next one from inside its own call.
                                    QMetaObject::invokeMethod(
                                        this, [this, pool] { lancerVariationsSuivantes(pool); }, Qt::QueuedConnection);
                                });
    }
    // Several queued calls can find the pool finished, for example when the last two parents end
    // together; the emptied completion lets only the first deliver.
    if (pool->running > 0 || pool->next < count || !pool->completion)
        return;
    QList<ProduitsWoo> gathered;
    for (const auto &own : std::as_const(pool->perParent))
        gathered += *own;
    // Taken out before the call, so that the pool is already marked as delivered while it runs.
    // The explicit null is needed because a moved-from std::function is not guaranteed to be
    // empty.
    auto completion = std::move(pool->completion);
    pool->completion = nullptr;
    completion(gathered);
}

// Reads one parent's pages in turn, adds to its own list and calls done at the end. The list, the
// tracker and done are passed on unchanged from page to page.
void NetworkManager::chargerVariationsParent(const std::shared_ptr<RecentLoad> &load, const ProduitsWoo &parent,
                                             int page, std::shared_ptr<QList<ProduitsWoo>> own,
                                             std::shared_ptr<SuiviPages> suivi, std::function<void()> done)
{
    chargerVariationsPage(
        load->shop, parent.id, 100, page,
        [this, load, parent, page, own, suivi, done](const std::optional<QList<VariationDetails>> &list,
                                                     const std::optional<RequestFailure> &error,
                                                     const std::optional<QByteArray> &totalPages) {
            // done is left out on purpose here: a superseded pool has nothing more to start or
            // deliver.
            if (!gardeRequete(*load))
                return;
            // A failing parent does not fail the load. Its earlier pages stay: if page 1 brought
            // 100 variations and page 2 fails, those 100 are still published.
            if (error) {
                journaliser(m_logger, levelError,
                            QStringLiteral("Variations Woo [") + load->shop.displayName() + QStringLiteral("] parent=")
                                + QString::number(parent.id) + QStringLiteral(" échouées: ")
                                + error->localizedDescription(),
                            load->shop);
                done();
                return;
            }
            QList<qint64> ids;
            ids.reserve(list->size());
            for (const VariationDetails &variation : *list)
                ids.append(variation.id);
            const SuiviPages::Suite suite = suivi->apres(page, ids, totalPages);
            if (suite == SuiviPages::Suite::PageRepetee) {
                journaliser(m_logger, levelError,
                            QStringLiteral("Variations Woo [") + load->shop.displayName() + QStringLiteral("] parent=")
                                + QString::number(parent.id) + QStringLiteral(" : ") + suivi->raison(),
                            load->shop);
                done();
                return;
            }
            // A variation is turned into a product together with its parent, so that it can stand
            // in the same list as simple products.
            for (const VariationDetails &variation : *list)
                own->append(ProduitsWoo(variation, parent));
            if (suite == SuiviPages::Suite::Fin) {
                done();
                return;
            }
            chargerVariationsParent(load, parent, page + 1, own, suivi, done);
        });
}

// Last stage of a load that went well: joins simple products and variations, sorts, cuts and
// publishes. The variable parents are not in the list; only their number goes to the journal.
void NetworkManager::publierProduitsRecents(const std::shared_ptr<RecentLoad> &load,
                                            const QList<ProduitsWoo> &variations)
{
    if (!gardeRequete(*load))
        return;
    // Done before the list is published, so that whoever reacts to the new list already finds a
    // rate for its variations.
    if (load->defaultRate) {
        for (const ProduitsWoo &variation : variations)
            m_selectedTauxTVAForProducts.insert(productKey(load->shop.id, variation.id), *load->defaultRate);
        emit selectedTauxTVAForProductsChanged();
    }
    // Merging by id keeps the list free of repeats; if a variation and a simple product share an
    // id, the variation stays.
    QMap<qint64, ProduitsWoo> byID = load->simples;
    for (const ProduitsWoo &variation : variations)
        byID.insert(variation.id, variation);
    QList<ProduitsWoo> sorted = byID.values();
    trierProduitsParDate(sorted);
    // Cut after sorting, so the newest remain: 34 products with a limit of 10 leave the first 10.
    // A negative limit is treated as 0 and gives an empty list.
    if (sorted.size() > load->limit)
        sorted.resize(std::max(0, load->limit));
    // The list is published before the flag goes down, so a listener waiting for the end of
    // loading finds the products in place.
    setProduitswoocommerce(sorted);
    setEstCharge(false);

    QStringList ids;
    for (const ProduitsWoo &product : std::as_const(sorted))
        ids.append(QString::number(product.id));
    journaliser(m_logger, levelInfo,
                QStringLiteral("Produits récents [") + load->shop.displayName() + QStringLiteral("] limite=")
                    + QString::number(load->limit) + QStringLiteral(" simples=") + QString::number(load->simples.size())
                    + QStringLiteral(" parentsVariables=") + QString::number(load->variables.size())
                    + QStringLiteral(" variations=") + QString::number(variations.size()) + QStringLiteral(" ids=[")
                    + ids.join(QStringLiteral(", ")) + QStringLiteral("]"),
                load->shop);
}

// Used when the variable products could not be read: the user still gets the simple ones, sorted
// and cut as usual. The journal line joins the causes, for example "variables: ... | date: ...".
void NetworkManager::publierProduitsSimplesSeuls(const std::shared_ptr<RecentLoad> &load, const RequestFailure &error)
{
    if (!gardeRequete(*load))
        return;
    QList<ProduitsWoo> sorted = load->simples.values();
    trierProduitsParDate(sorted);
    if (sorted.size() > load->limit)
        sorted.resize(std::max(0, load->limit));
    setProduitswoocommerce(sorted);
    setEstCharge(false);
    QStringList reasons{QStringLiteral("variables: ") + error.localizedDescription()};
    reasons += load->orderingErrors;
    journaliser(m_logger, levelError,
                QStringLiteral("Produits récents [") + load->shop.displayName()
                    + QStringLiteral("] fallback simples uniquement: ") + reasons.join(QStringLiteral(" | ")),
                load->shop);
}

// ---------------------------------------------------------------------------
// Orders

StoreOrder NetworkManager::creerStoreOrder(const WooStoreConfiguration &boutique, const Order &order)
{
    return StoreOrder{boutique, order};
}

// Newest first, then the higher id. Orders of two shops can share both date and id; the stable
// sort then leaves them in the order they arrived.
void NetworkManager::trierCommandesParDate(QList<StoreOrder> &list)
{
    std::stable_sort(list.begin(), list.end(), [](const StoreOrder &a, const StoreOrder &b) {
        if (a.order.dateCreated != b.order.dateCreated)
            return a.order.dateCreated > b.order.dateCreated;
        return a.order.id > b.order.id;
    });
}

// Turns every failure into an empty list and a journal line, so that one failing shop does not
// keep the orders of the others from being published. It uses no instance and can run in the
// background.
QList<StoreOrder> NetworkManager::verifierCommandes(const ReponseHttp &answer, const WooStoreConfiguration &boutique,
                                                    FileLogger &journal)
{
    const QString label = boutique.displayName();
    auto logError = [&journal, &boutique](const QString &message) {
        journaliser(journal, levelError, message, boutique);
    };
    auto fail = [&label, &logError](const RequestFailure &failure) {
        logError(QStringLiteral("getOrders [") + label + QStringLiteral("] erreur: ") + failure.localizedDescription());
        return QList<StoreOrder>();
    };
    if (answer.echec)
        return fail(RequestFailure::fromShopError(*answer.echec));
    if (answer.transportError)
        return fail(RequestFailure::transport(*answer.transportError));
    if (!answer.http)
        return fail(RequestFailure::fromNetworkError(NetworkError::invalidResponse()));
    // A refused status leaves two journal lines: this one with an excerpt of the body, then the
    // general one written by fail.
    if (answer.status < 200 || answer.status > 299) {
        logError(QStringLiteral("getOrders [") + label + QStringLiteral("] HTTP ") + QString::number(answer.status)
                 + QStringLiteral(": ") + ShopClient::excerpt(answer.body, boutique));
        return fail(RequestFailure::httpStatus(answer.status, answer.messageBoutique));
    }
    QString why;
    const std::optional<QList<Order>> orders = json::decodeArrayBody<Order>(
        answer.body, [](const QJsonObject &object, QString *error) { return Order::fromJson(object, error); }, &why);
    if (!orders) {
        logError(QStringLiteral("Décodage getOrders [") + label + QStringLiteral("] échoué: ") + why
                 + QStringLiteral(" body=") + ShopClient::excerpt(answer.body, boutique));
        return fail(RequestFailure::decoding(why));
    }
    QList<StoreOrder> out;
    out.reserve(orders->size());
    // Each order carries its shop, because the published list mixes the orders of all the
    // configured shops.
    for (const Order &order : *orders)
        out.append(creerStoreOrder(boutique, order));
    return out;
}

// Unlike verifierCommandes, hands the failure back to the caller. Only a refused status and a
// decoding failure are journalled here.
NetworkManager::Resultat<Order> NetworkManager::verifierCommande(const ReponseHttp &answer,
                                                                 const WooStoreConfiguration &boutique, qint64 orderID,
                                                                 FileLogger &journal)
{
    auto logError = [&journal, &boutique](const QString &message) {
        journaliser(journal, levelError, message, boutique);
    };
    if (answer.echec)
        return failed<Order>(RequestFailure::fromShopError(*answer.echec));
    if (answer.transportError)
        return failed<Order>(RequestFailure::transport(*answer.transportError));
    if (!answer.http)
        return failed<Order>(RequestFailure::fromNetworkError(NetworkError::invalidResponse()));
    const QString label = boutique.displayName();
    if (answer.status < 200 || answer.status > 299) {
        logError(QStringLiteral("Commande ") + QString::number(orderID) + QStringLiteral(" [") + label
                 + QStringLiteral("] HTTP ") + QString::number(answer.status) + QStringLiteral(" : ")
                 + ShopClient::excerpt(answer.body, boutique));
        return failed<Order>(RequestFailure::httpStatus(answer.status, answer.messageBoutique));
    }
    QString why;
    std::optional<Order> order = json::decodeBody<Order>(
        answer.body, [](const QJsonObject &object, QString *error) { return Order::fromJson(object, error); }, &why);
    if (!order) {
        logError(QStringLiteral("Décodage commande ") + QString::number(orderID) + QStringLiteral(" [") + label
                 + QStringLiteral("] échoué : ") + why + QStringLiteral(" body=")
                 + ShopClient::excerpt(answer.body, boutique));
        return failed<Order>(RequestFailure::decoding(why));
    }
    Resultat<Order> result;
    result.valeur = std::move(order);
    return result;
}

// For a refused address, deliver is called with an empty list before this method returns, and the
// reply is null. The cancelled function is asked twice, before the decoding is started and again
// before delivery, because the load can be cancelled in between.
QNetworkReply *NetworkManager::envoyerCommandes(const WooStoreConfiguration &boutique, int n,
                                                std::function<void(QList<StoreOrder>)> deliver,
                                                std::function<bool()> cancelled)
{
    const ShopRequest request = shop_requests::recentOrders(n);
    if (!ShopClient::address(boutique, request.path, request.query)) {
        journaliser(m_logger, levelError, QStringLiteral("URL invalide pour la boutique ") + boutique.displayName(),
                    boutique);
        deliver({});
        return nullptr;
    }
    return envoyer(boutique, request, [this, boutique, deliver, cancelled](const ReponseHttp &answer) {
        if (cancelled())
            return;
        FileLogger &journal = m_logger;
        enArrierePlan<QList<StoreOrder>>(
            [answer, boutique, &journal] { return verifierCommandes(answer, boutique, journal); },
            [deliver, cancelled](const QList<StoreOrder> &list) {
                if (!cancelled())
                    deliver(list);
            });
    });
}

// Detaches the load from the holder before touching it, so a second call finds nothing to do. The
// local pointer keeps the load alive during the loop.
void NetworkManager::annulerCommandes()
{
    const std::shared_ptr<OrdersLoad> load = std::exchange(m_ordersRequestCancellable, nullptr);
    if (!load)
        return;
    // Set before aborting: abort makes a reply finish, and its handler may run at once, where it
    // has to find the load already cancelled.
    load->cancelled = true;
    for (const QPointer<QNetworkReply> &reply : std::as_const(load->replies))
        if (reply)
            reply->abort();
}

// Asks every configured shop and publishes one merged list once all have settled. A load still
// running is cancelled first, so only the latest one publishes.
void NetworkManager::chargerCommandes(int n)
{
    setEstCharge(true);
    annulerCommandes();
    const QList<WooStoreConfiguration> stores = m_appSettings.configuredStores();
    if (stores.isEmpty()) {
        // Queued so that the result comes after this method returns, as it does when there are
        // shops to ask.
        QMetaObject::invokeMethod(
            this,
            [this] {
                setOrders({});
                setEstCharge(false);
            },
            Qt::QueuedConnection);
        return;
    }
    auto load = std::make_shared<OrdersLoad>();
    // Set to the number of shops before the first request, because a refused address delivers
    // inside the loop: with three shops and one bad address it drops to 2 at once, not to zero.
    load->pending = int(stores.size());
    m_ordersRequestCancellable = load;
    auto deliver = [this, load](const QList<StoreOrder> &list) {
        // An empty list from a failing shop adds nothing but still counts as an answer; without it
        // the load would wait forever.
        load->arrived += list;
        if (--load->pending != 0)
            return;
        enArrierePlan<QList<StoreOrder>>(
            [joined = load->arrived]() mutable {
                trierCommandesParDate(joined);
                return joined;
            },
            [this, load](const QList<StoreOrder> &sorted) {
                // The load may have been cancelled while the sort was running, after its last
                // answer had come in.
                if (load->cancelled)
                    return;
                setOrders(sorted);
                setEstCharge(false);
                // Clears the member only if it still refers to this load, so that a load started
                // by a listener of the signals above is not lost.
                if (m_ordersRequestCancellable == load)
                    m_ordersRequestCancellable.reset();
            });
    };
    for (const WooStoreConfiguration &shop : stores) {
        QNetworkReply *reply = envoyerCommandes(shop, n, deliver, [load] { return load->cancelled; });
        if (reply)
            load->replies.append(reply);
    }
}

// A one-shop read that stands apart from chargerCommandes: it publishes no field and
// annulerCommandes does not reach it. Failures arrive as an empty list, with the cause in the
// journal.
QFuture<QList<StoreOrder>> NetworkManager::commandesPublisher(const WooStoreConfiguration &boutique, int n)
{
    // Shared because QPromise can only be moved while std::function needs copyable captures. If
    // the callbacks are dropped before finishing, destroying the last copy cancels the future
    // instead of leaving it waiting.
    auto promise = std::make_shared<QPromise<QList<StoreOrder>>>();
    promise->start();
    QFuture<QList<StoreOrder>> future = promise->future();
    envoyerCommandes(
        boutique, n,
        [promise](const QList<StoreOrder> &list) {
            promise->addResult(list);
            promise->finish();
        },
        [] { return false; });
    return future;
}

// Reads one order. Failures travel as a RequestFailure exception stored in the future and rethrown
// to whoever asks for the result, so callers must be ready to catch it.
QFuture<Order> NetworkManager::commandePublisher(qint64 orderID, const WooStoreConfiguration &boutique)
{
    auto promise = std::make_shared<QPromise<Order>>();
    promise->start();
    QFuture<Order> future = promise->future();
    const ShopRequest request = shop_requests::order(orderID);
    // The future is already finished when it is returned here, so a watcher attached afterwards
    // still learns of the failure.
    if (!ShopClient::address(boutique, request.path, request.query)) {
        promise->setException(std::make_exception_ptr(RequestFailure::fromNetworkError(NetworkError::invalidURL())));
        promise->finish();
        return future;
    }
    envoyer(boutique, request, [this, promise, boutique, orderID](const ReponseHttp &answer) {
        FileLogger &journal = m_logger;
        enArrierePlan<Resultat<Order>>(
            [answer, boutique, orderID, &journal] { return verifierCommande(answer, boutique, orderID, journal); },
            [promise](const Resultat<Order> &result) {
                if (result.ok())
                    promise->addResult(*result.valeur);
                else
                    promise->setException(std::make_exception_ptr(result.erreur));
                promise->finish();
            });
    });
    return future;
}

// ---------------------------------------------------------------------------
// Customers

void NetworkManager::annulerClients()
{
    const std::shared_ptr<CustomersPage> page = std::exchange(m_customersRequestCancellable, nullptr);
    if (!page)
        return;
    // As with orders, the mark comes before the abort, so a handler run by the abort returns at
    // once.
    page->cancelled = true;
    if (page->reply)
        page->reply->abort();
}

// Loads one page; recevoirPageClientsWoo calls it again for the next one, so a full load is
// started with page 1. Without a given shop the active one is used, and without either nothing
// happens. A refused address also returns before any state is touched.
void NetworkManager::chargerClientsWoo(const std::optional<WooStoreConfiguration> &boutique, int page)
{
    const std::optional<WooStoreConfiguration> shop = boutique ? boutique : m_appSettings.activeStore();
    if (!shop)
        return;
    const ShopRequest request = shop_requests::customersPage(page, 100);
    if (!ShopClient::address(*shop, request.path, request.query))
        return;
    // Page 1 starts afresh: the page in flight is cancelled, the list emptied and the page tracker
    // renewed. Later pages must skip this, or they would erase what has been gathered.
    if (page == 1) {
        annulerClients();
        setClients({});
        m_suiviClients = std::make_shared<SuiviPages>(1);
    }
    // A shop that never sends an empty page is not followed forever.
    if (ShopError implausible; !ShopClient::plausiblePage(page, 100, &implausible)) {
        journaliser(m_logger, levelError,
                    QStringLiteral("Clients Woo [") + shop->displayName() + QStringLiteral("] arrêtés: ")
                        + implausible.message(),
                    *shop);
        // Both flags have to go down here too, since an earlier page left them up and no answer
        // will come to lower them.
        setClientWooCharge(false);
        setEstChargeClient(false);
        m_customersRequestCancellable.reset();
        return;
    }
    setClientWooCharge(true);
    setEstChargeClient(true);
    // One per page, captured by that page's callbacks. Cancelling marks this object, so a late
    // answer is recognised even after the holder has moved on to another load.
    auto subscription = std::make_shared<CustomersPage>();
    const WooStoreConfiguration store = *shop;
    subscription->reply = envoyer(store, request, [this, subscription, store, page](const ReponseHttp &answer) {
        if (subscription->cancelled)
            return;
        const std::optional<QByteArray> totalPages = answer.totalPages;
        enArrierePlan<QList<Client>>(
            [answer] {
                // The status is not looked at: whatever is not a list of
                // customers ends the load like an empty page.
                if (answer.echec || answer.transportError)
                    return QList<Client>();
                // No error text is asked for, since an undecodable body is treated as an empty
                // list and not journalled.
                const std::optional<QList<Client>> list = json::decodeArrayBody<Client>(
                    answer.body,
                    [](const QJsonObject &object, QString *error) { return Client::fromJson(object, error); }, nullptr);
                return list.value_or(QList<Client>());
            },
            [this, subscription, store, page, totalPages](const QList<Client> &list) {
                if (!subscription->cancelled)
                    recevoirPageClientsWoo(list, store, page, totalPages);
            });
    });
    m_customersRequestCancellable = subscription;
}

// Adds a page to the published customers, then asks for the next or ends the load. The list grows
// and signals page by page, so customers appear before the last page is in.
void NetworkManager::recevoirPageClientsWoo(const QList<Client> &list, const WooStoreConfiguration &boutique, int page,
                                            const std::optional<QByteArray> &totalPages)
{
    // No tracker exists if a load was begun at a page other than 1.
    if (!m_suiviClients)
        m_suiviClients = std::make_shared<SuiviPages>(1);
    QList<qint64> ids;
    ids.reserve(list.size());
    for (const Client &client : list)
        ids.append(client.id);
    const SuiviPages::Suite suite = m_suiviClients->apres(page, ids, totalPages);
    if (suite == SuiviPages::Suite::PageRepetee)
        journaliser(m_logger, levelError,
                    QStringLiteral("Clients Woo [") + boutique.displayName() + QStringLiteral("] arrêtés: ")
                        + m_suiviClients->raison(),
                    boutique);
    // A repeated page is not added, which would show its customers twice; an empty one is not
    // signalled.
    if (suite != SuiviPages::Suite::PageRepetee && !list.isEmpty()) {
        m_clients += list;
        emit clientsChanged();
    }
    // The flags stay up between pages and go down only when no further page is asked for.
    if (suite == SuiviPages::Suite::PageSuivante) {
        chargerClientsWoo(boutique, page + 1);
        return;
    }
    setClientWooCharge(false);
    setEstChargeClient(false);
    m_customersRequestCancellable.reset();
}

// Lists the paying customers still to be matched with Cogilog, in their loaded order. A customer
// is left out if a given match names it, if the injected check knows it, or if a Cogilog customer
// already bears its code.
QList<Client> NetworkManager::clientsWooNonRapproches(const QList<ClientCogilog> &clientsCogilog,
                                                      const QList<ClientMatch> &matches) const
{
    const std::optional<WooStoreConfiguration> shop = m_appSettings.activeStore();
    const QString shopID = shop ? shop->id : QString();
    QList<Client> out;
    for (const Client &client : m_clients) {
        if (!client.is_paying_customer)
            continue;
        // The shop is compared as well as the id, because two shops can each have a customer with
        // the same number.
        const bool matchedHere = std::any_of(matches.cbegin(), matches.cend(), [&](const ClientMatch &match) {
            return match.storeID == shopID && match.clientWoo.id == client.id;
        });
        if (matchedHere)
            continue;
        if (m_verificateurClientRapproche && m_verificateurClientRapproche(client.id, shop))
            continue;
        // With a shop, the code comes from its scopedCode; without one it is the plain number, so
        // customer 57 is looked for as "57". The comparison with Cogilog codes is exact.
        const QString decimal = QString::number(client.id);
        const QString expected = shop ? shop->scopedCode(decimal) : decimal;
        const bool codeTaken = std::any_of(clientsCogilog.cbegin(), clientsCogilog.cend(),
                                           [&expected](const ClientCogilog &c) { return c.code == expected; });
        if (codeTaken)
            continue;
        out.append(client);
    }
    return out;
}

// Adds a pair once: without a WooCommerce customer, or with an id already in the list, it returns
// without a signal. The Cogilog side is passed on as it is.
void NetworkManager::ajouterClientMatch(const ClientMatchOptional &pair)
{
    if (!pair.clientWoo)
        return;
    const ClientMatch match{pair.storeID, pair.storeName, *pair.clientWoo, pair.clientCogilog};
    const QString key = match.id();
    const bool known = std::any_of(m_clientMatches.cbegin(), m_clientMatches.cend(),
                                   [&key](const ClientMatch &existing) { return existing.id() == key; });
    if (known)
        return;
    m_clientMatches.append(match);
    emit clientMatchesChanged();
}

// Does not look for an existing pair as ajouterClientMatch does, so the same match given twice is
// held twice.
void NetworkManager::appendClientMatch(const ClientMatch &match)
{
    m_clientMatches.append(match);
    emit clientMatchesChanged();
}

// Positions outside the list are ignored without a signal; with three matches, 0 to 2 are
// accepted. Later matches move down by one, so positions noted before the call may no longer fit.
void NetworkManager::removeClientMatchAt(qsizetype position)
{
    if (position < 0 || position >= m_clientMatches.size())
        return;
    m_clientMatches.removeAt(position);
    emit clientMatchesChanged();
}
