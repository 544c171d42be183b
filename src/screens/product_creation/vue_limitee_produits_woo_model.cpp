/*
 * Runs the product creation screen on the GUI thread and hands slow work to background runs that
 * get their own copies of what they read. A load starts two things side by side, a refresh of the
 * store's Cogilog product copy and the reading of the shop's products; when the later of the two
 * ends, the diagnosis starts. Its result decides which products may stay ticked. The operator's
 * family and VAT choices are kept in the network manager, by shop and product. Export then goes
 * step by step: tax setting, tax rates if needed, file content, file writing, with the active shop
 * checked again between steps because it can change meanwhile.
 */
#include "screens/product_creation/vue_limitee_produits_woo_model.h"

#include "app/dialogs.h"
#include "app/services.h"
#include "cogilog/connexion.h"
#include "cogilog/loaders.h"
#include "cogilog/requetes.h"
#include "matching/creation_assessment.h"
#include "platform/console.h"
#include "platform/desktop.h"
#include "platform/run.h"
#include "records/helpers.h"
#include "screens/product_creation/produits_table_model.h"
#include "screens/product_creation/taxes_boutique.h"
#include "store/database_manager.h"
#include "store/store_cogilog_import.h"
#include "woocommerce/network_manager.h"

#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

// The screen's WooCommerce data holder; the only place that builds it.
NetworkManager *creerNetworkManager(Services &services, QObject *parent)
{
    return new NetworkManager(services, parent);
}

// Id 0 means "no family chosen" throughout this class, so the placeholder carries it and comes
// first. The returned list therefore has at least one entry, even when Cogilog gave no family.
QList<FamilleCogilog> avecPlaceholder(const QList<FamilleCogilog> &familles)
{
    QList<FamilleCogilog> out{FamilleCogilog{0, VueLimiteeProduitsWooModel::placeholderFamille}};
    out += familles;
    return out;
}

// What the file writer did.
struct EcritureFichier {
    bool ok = false;
    QString path;
    QString error;
};

// QSaveFile writes to a temporary file and puts it in place at commit, so a failure leaves a file
// already there under that name untouched. Each step runs only if the one before it succeeded, and
// a write shorter than the content counts as a failure.
EcritureFichier ecrireFichier(const QString &folder, const QString &name, const QByteArray &content)
{
    EcritureFichier result;
    result.path = QDir(folder).filePath(name);
    QSaveFile file(result.path);
    bool ok = file.open(QIODevice::WriteOnly);
    ok = ok && file.write(content) == content.size();
    ok = ok && file.commit();
    if (!ok) {
        // Read before cancelWriting, so that the text still describes the step that failed.
        result.error = file.errorString();
        file.cancelWriting();
        return result;
    }
    result.ok = true;
    return result;
}

} // namespace

// ---------------------------------------------------------------------------
// Texts

QString libelleTauxTVA(double taux)
{
    return QString::number(taux, 'f', 2) + QLatin1Char('%');
}

QString texteTauxTVA(double taux)
{
    QString text = QString::number(taux, 'g', QLocale::FloatingPointShortest);
    // The shortest form of 20 is "20", which has no point and becomes "20.0"; 5.5 already has one
    // and stays "5.5". Texts with an exponent, "nan" and "inf" are caught by the letters e, n and
    // i, because ".0" after them would no longer read as a number.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')) && !text.contains(QLatin1Char('n'))
        && !text.contains(QLatin1Char('i')))
        text += QStringLiteral(".0");
    return text;
}

// ---------------------------------------------------------------------------
// Construction

VueLimiteeProduitsWooModel::VueLimiteeProduitsWooModel(Services &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_dialogs(services.dialogs, this)
    , m_fileSerie(new QThreadPool)
    , m_networkManager(creerNetworkManager(services, this))
    , m_diagnosticRequestID(QUuid::createUuid())
    , m_famillesCogilog(avecPlaceholder({}))
    , m_runCatalogue(new Run(this))
    , m_runDiagnostic(new Run(this))
    , m_runFamilles(new Run(this))
    , m_runFichier(new Run(this))
{
    // A single thread turns the pool into a queue. A diagnosis queued behind a refresh starts once
    // the import into the store has ended, so it does not read a half-filled copy.
    m_fileSerie->setMaxThreadCount(1);
    m_sources = sourcesParDefaut();
    m_lignes = new ProduitsTableModel(*this, this);
    // Connected before the plain relay to etatChanged below. Slots run in the order of connection,
    // so when a load ends the diagnosis has already been started by the time that relay tells the
    // view to read the state again.
    connect(m_networkManager, &NetworkManager::estChargeChanged, this,
            [this] { surChangementEstCharge(m_networkManager->estCharge()); });
    connect(m_networkManager, &NetworkManager::estChargeChanged, this, &VueLimiteeProduitsWooModel::etatChanged);
    connect(m_networkManager, &NetworkManager::produitswoocommerceChanged, this,
            &VueLimiteeProduitsWooModel::etatChanged);
    connect(m_networkManager, &NetworkManager::lectureTVAEchouee, this, &VueLimiteeProduitsWooModel::echecLectureTVA);
    connect(&m_services.settings, &AppSettings::wooStoresChanged, this, &VueLimiteeProduitsWooModel::etatChanged);
    connect(&m_services.settings, &AppSettings::selectedWooStoreIDChanged, this,
            &VueLimiteeProduitsWooModel::etatChanged);
}

VueLimiteeProduitsWooModel::~VueLimiteeProduitsWooModel()
{
    // Queued work is dropped; the work in progress finds its run gone and
    // delivers nothing. The screen does not wait for it: the queue is deleted
    // once that work has ended.
    m_fileSerie->clear();
    // The lambda runs after this object is gone, so it captures the pool pointer and not the
    // model. The pool has no QObject parent for the same reason: a parent would delete it, and so
    // wait for its work, on the GUI thread.
    QThreadPool *queue = m_fileSerie;
    QThreadPool::globalInstance()->start([queue] {
        queue->waitForDone();
        delete queue;
    });
}

VueLimiteeProduitsWooModel::Sources VueLimiteeProduitsWooModel::sourcesParDefaut() const
{
    // The functions below capture these two pointers and not the model, because they run on worker
    // threads and may still be at work after the screen has closed. The store and the logger must
    // therefore outlive the queued work.
    DatabaseManager *store = &m_services.store;
    FileLogger *logger = &m_services.logger;
    Sources s;
    s.rafraichirCatalogue = [store, logger](const AppSettingsSnapshot &settings) {
        try {
            pg::Connection connection = connecterCogilog(settings, *logger);
            std::optional<PostgresRowSource> source;
            try {
                // The optional lets the query open inside its own try and stay alive for the
                // import after it. If the query fails, the function returns before the import, and
                // the store keeps the rows it had.
                source.emplace(connection.handle(), requetes_cogilog::produits);
            } catch (const CogilogReadError &e) {
                console::print(QStringLiteral("❌ Erreur PostgreSQL : ") + e.message());
                return;
            }
            store->importProduitsCogilog(*source);
            // The row source reads through the connection's handle, so it is destroyed before the
            // connection is closed.
            source.reset();
            connection.close();
        } catch (const ConnexionError &e) {
            // The copy keeps the rows it held: a diagnosis on an empty copy
            // would call every product new.
            console::print(QStringLiteral("❌ Erreur PostgreSQL : ") + e.message);
        }
    };
    s.calculerDiagnostics = [store](const QList<ProduitsWoo> &products, const WooStoreConfiguration &shop) {
        return assessProductsToCreate(*store, products, shop);
    };
    s.lireFamilles = [logger](const AppSettingsSnapshot &settings) {
        QList<FamilleCogilog> familles;
        // The connection is a temporary that lives until the end of this statement, which covers
        // the whole read. Unlike the refresh above, a failure is not caught here: it has to reach
        // the run, so that chargerFamilles can tell it from an empty list.
        lireFamillesCogilog(connecterCogilog(settings, *logger), Binding<QList<FamilleCogilog>>(familles), *logger);
        return familles;
    };
    return s;
}

// Each run copies its function out of m_sources when it starts, so a replacement applies to later
// runs and not to one under way. An empty function is allowed: the runs test it before the call
// and go on without a refresh, with no diagnosis or with no family.
void VueLimiteeProduitsWooModel::setSources(Sources sources)
{
    m_sources = std::move(sources);
}

AppSettings &VueLimiteeProduitsWooModel::appSettings() const
{
    return m_services.settings;
}

void VueLimiteeProduitsWooModel::changer()
{
    emit etatChanged();
}

// The feedback is stored and announced first, then shown. When the alert closes, the state is
// cleared only if it still holds the same id: if a second feedback has replaced the first, closing
// the first alert leaves the second in place. The QPointer covers an alert that closes after the
// model is gone.
void VueLimiteeProduitsWooModel::montrerRetour(const QString &title, const QString &message)
{
    const ProductDirectRapprochementFeedback feedback{QUuid::createUuid(), title, message};
    m_directRapprochementFeedback = feedback;
    changer();
    QPointer<VueLimiteeProduitsWooModel> self(this);
    m_dialogs.alert(
        title, message,
        [self, id = feedback.id] {
            if (self && self->m_directRapprochementFeedback && self->m_directRapprochementFeedback->id == id) {
                self->m_directRapprochementFeedback.reset();
                self->changer();
            }
        },
        DialogRequest::Kind::Information);
}

// ---------------------------------------------------------------------------
// Shop, loading and diagnosis

QString VueLimiteeProduitsWooModel::nomBoutiqueActive() const
{
    const auto active = m_services.settings.activeStore();
    return active ? active->id : QString();
}

void VueLimiteeProduitsWooModel::choisirBoutique(const QString &storeID)
{
    // The shop is switched first, because the reset and the load that follow read the active shop
    // from the settings.
    m_services.settings.selectActiveStore(storeID);
    reinitialiserEcranProduits();
    afficherProduitsRecents(m_nombreDeProduits);
}

// Empties what belongs to the products on screen: ticks, assessments, the loaded list and the last
// file name. The family and VAT choices are not touched here, nor is a file generation in
// progress, which does its own check of the shop.
void VueLimiteeProduitsWooModel::reinitialiserEcranProduits()
{
    m_selectedProd.clear();
    m_afficheBoutonCreatProd = false;
    m_afficheBoutonEmplacementFichier = false;
    m_lastGeneratedImportFileName.reset();
    m_analyseCatalogueEnCours = false;
    m_diagnosticProduitsEnCours = false;
    // A new id makes a diagnosis still under way out of date: appliquerDiagnostics compares ids
    // and drops its result.
    m_diagnosticRequestID = QUuid::createUuid();
    m_productAssessments.clear();
    // A refresh started before the reset ends nothing any more.
    if (m_runCatalogue->isRunning())
        m_runCatalogue->cancel();
    m_networkManager->setProduitswoocommerce({});
    emit diagnosticsChanged();
    changer();
}

void VueLimiteeProduitsWooModel::afficherProduitsRecents(int count)
{
    if (!m_services.settings.activeStore()) {
        reinitialiserEcranProduits();
        return;
    }
    m_nombreDeProduits = count;
    reinitialiserEcranProduits();
    // Set after the reset, which clears it, and before the shop load starts. If the shop's
    // products arrive first, surChangementEstCharge sees the flag and does not diagnose them
    // against a copy that is still being refreshed.
    m_analyseCatalogueEnCours = true;
    changer();

    // One refresh at a time: a refresh still running or queued is superseded,
    // and only the latest one ends the analysis.
    const AppSettingsSnapshot settings = m_services.settings.snapshot();
    const auto refresh = m_sources.rafraichirCatalogue;
    m_runCatalogue->start<void>(
        [settings, refresh](const RunContext &context) {
            // A refresh cancelled while it waited in the queue stops here, before it opens a
            // connection to Cogilog.
            if (context.isCancelled())
                return;
            if (refresh)
                refresh(settings);
        },
        [this](const RunResult<void> &result) {
            // A newer load or a reset now owns the analysis flag. Ending the analysis here would
            // clear it too early and start a diagnosis before the newer refresh is done.
            if (result.cancelled)
                return;
            terminerAnalyseCatalogue();
        },
        m_fileSerie);

    chargerFamilles();
    // Cleared before the new read, otherwise the empty table would go on giving the reason of the
    // previous load.
    m_erreurTVA.reset();
    m_networkManager->chargerTVAPuisProduitsRecents(count);
}

void VueLimiteeProduitsWooModel::echecLectureTVA(const QString &raison)
{
    // Kept apart from the alert: once the operator has closed it, texteTableauVide still explains
    // the empty table, until another load clears the reason.
    m_erreurTVA = raison;
    changer();
    montrerRetour(QStringLiteral("Taux de TVA Cogilog illisibles"),
                  QStringLiteral("Les taux de TVA de Cogilog n'ont pas pu être lus : %1\nLes produits récents de la "
                                 "boutique n'ont pas été chargés.")
                      .arg(raison));
}

std::optional<QString> VueLimiteeProduitsWooModel::texteTableauVide() const
{
    if (!m_erreurTVA)
        return std::nullopt;
    return QStringLiteral("Aucun produit n'a été chargé : les taux de TVA de Cogilog n'ont pas pu être lus (%1).")
        .arg(*m_erreurTVA);
}

// One half of a meeting point with surChangementEstCharge. If the refresh ends first, the shop
// load is still running and nothing starts here; the end of that load will start the diagnosis. If
// the shop load ended first, it found the flag set and did nothing, so the diagnosis starts here.
// The flag must be cleared in both cases.
void VueLimiteeProduitsWooModel::terminerAnalyseCatalogue()
{
    m_analyseCatalogueEnCours = false;
    changer();
    if (!m_networkManager->estCharge())
        lancerDiagnosticProduits();
}

// The other half of the meeting point: the start of a load is ignored, and its end counts only
// when the catalogue refresh is already over.
void VueLimiteeProduitsWooModel::surChangementEstCharge(bool estCharge)
{
    if (estCharge || m_analyseCatalogueEnCours)
        return;
    lancerDiagnosticProduits();
}

void VueLimiteeProduitsWooModel::lancerDiagnosticProduits()
{
    const std::optional<WooStoreConfiguration> active = m_services.settings.activeStore();
    const QList<ProduitsWoo> products = m_networkManager->produitswoocommerce();
    if (!active || products.isEmpty()) {
        m_productAssessments.clear();
        m_diagnosticProduitsEnCours = false;
        emit diagnosticsChanged();
        changer();
        return;
    }
    // The id goes with the run and comes back with its result. With two diagnoses started in a
    // row, m_diagnosticRequestID holds the second id, so a late result of the first no longer
    // matches.
    const QUuid requestID = QUuid::createUuid();
    m_diagnosticRequestID = requestID;
    m_diagnosticProduitsEnCours = true;
    m_productAssessments.clear();
    emit diagnosticsChanged();
    changer();

    // The run works on copies of the shop, the products and the function, so the operator can edit
    // a row or change shop while it computes.
    const WooStoreConfiguration shop = *active;
    const auto compute = m_sources.calculerDiagnostics;
    m_runDiagnostic->start<Diagnostics>(
        [products, shop, compute](const RunContext &context) {
            if (context.isCancelled() || !compute)
                return Diagnostics();
            return compute(products, shop);
        },
        [this, requestID, storeID = shop.id](const RunResult<Diagnostics> &result) {
            if (result.cancelled)
                return;
            // A run that ended without a value is applied as an empty result, so that the screen
            // stops waiting. No product then has an assessment, and the filter on the selection
            // removes the ticks.
            appliquerDiagnostics(requestID, storeID, result.value.value_or(Diagnostics()));
        },
        m_fileSerie);
}

void VueLimiteeProduitsWooModel::appliquerDiagnostics(const QUuid &requestID, const QString &storeID,
                                                      const Diagnostics &result)
{
    // Nothing is touched for an out-of-date result, not even the progress flag: that flag belongs
    // to the newer request, or was already cleared by the reset.
    if (m_diagnosticRequestID != requestID)
        return;
    const auto active = m_services.settings.activeStore();
    if (!active || active->id != storeID) {
        // The result belongs to another shop; the screen no longer waits for it.
        m_diagnosticProduitsEnCours = false;
        changer();
        return;
    }
    m_productAssessments = result;
    // The operator may have ticked products while the diagnosis was running, when they still
    // counted as new. The ticks the result does not confirm are removed, and the button flag
    // follows.
    m_selectedProd = filtrerSelectionNouveaux(m_selectedProd, result);
    m_afficheBoutonCreatProd = !m_selectedProd.isEmpty();
    m_diagnosticProduitsEnCours = false;
    emit diagnosticsChanged();
    changer();
}

// A product without an assessment is dropped, not kept. With 11, 12 and 13 selected, 11 assessed
// as new, 12 in another state and 13 missing from the assessments, the result is 11 alone.
QSet<qint64> VueLimiteeProduitsWooModel::filtrerSelectionNouveaux(const QSet<qint64> &selection,
                                                                  const Diagnostics &assessments)
{
    QSet<qint64> kept;
    for (const qint64 id : selection) {
        const auto it = assessments.constFind(id);
        if (it != assessments.constEnd() && it->state == ProductCreationAssessmentState::newProduct)
            kept.insert(id);
    }
    return kept;
}

// A product without an assessment is answered as new, with its id filled in and the other fields
// at their defaults. The tick and the export check both go through here, so a product counts as
// new until a diagnosis says otherwise. This differs from filtrerSelectionNouveaux, which drops
// such a product.
ProductCreationAssessment VueLimiteeProduitsWooModel::diagnosticPourProduit(const ProduitsWoo &product) const
{
    const auto it = m_productAssessments.constFind(product.id);
    if (it != m_productAssessments.constEnd())
        return *it;
    ProductCreationAssessment a;
    a.productID = product.id;
    a.state = ProductCreationAssessmentState::newProduct;
    return a;
}

void VueLimiteeProduitsWooModel::chargerFamilles()
{
    const AppSettingsSnapshot settings = m_services.settings.snapshot();
    const auto read = m_sources.lireFamilles;
    // No queue is given, unlike for the refresh and the diagnosis: this reads Cogilog directly and
    // does not use the store, so it need not wait behind them.
    m_runFamilles->start<QList<FamilleCogilog>>(
        [settings, read](const RunContext &) { return read ? read(settings) : QList<FamilleCogilog>(); },
        [this](const RunResult<QList<FamilleCogilog>> &result) {
            // Cogilog unreachable: the placeholder stays alone, nothing is shown.
            if (!result.ok())
                return;
            m_famillesCogilog = avecPlaceholder(*result.value);
            emit famillesChanged();
        });
}

// ---------------------------------------------------------------------------
// Rows

QString VueLimiteeProduitsWooModel::boutiqueDesChoix() const
{
    // The shop id is part of the key of each family and VAT choice, so that the same product
    // number in two shops keeps two separate choices. The network manager's own settings are asked
    // when the screen's settings have no active shop.
    if (const auto active = m_services.settings.activeStore())
        return active->id;
    if (const auto own = m_networkManager->appSettings().activeStore())
        return own->id;
    return QString();
}

// Gives a copy, so changing it has no effect on the loaded list; edits go through ecrireProduit.
// An index outside the list, for instance from a row that a reset has removed, gives nothing.
std::optional<ProduitsWoo> VueLimiteeProduitsWooModel::produitA(int index) const
{
    const QList<ProduitsWoo> &list = m_networkManager->produitswoocommerce();
    if (index < 0 || index >= list.size())
        return std::nullopt;
    return list.at(index);
}

qint64 VueLimiteeProduitsWooModel::familleChoisie(qint64 productID) const
{
    return m_networkManager->familleSelectionneePourProduit(productID, boutiqueDesChoix());
}

qint64 VueLimiteeProduitsWooModel::tauxTVAChoisi(qint64 productID) const
{
    return m_networkManager->tauxTVASelectionnePourProduit(productID, boutiqueDesChoix());
}

std::optional<QString> VueLimiteeProduitsWooModel::nomFamilleChoisie(qint64 productID) const
{
    const qint64 id = familleChoisie(productID);
    // Without this test the search would find the placeholder, which has id 0, and return its text
    // as if it were a family name.
    if (id == 0)
        return std::nullopt;
    for (const FamilleCogilog &f : m_famillesCogilog)
        if (f.id == id)
            return f.nom;
    return std::nullopt;
}

// Edits a copy of the list and hands it back whole through the setter, so that the change passes
// by the network manager and not behind its back. The change function is called before this method
// returns, which is why callers may capture their arguments by reference.
void VueLimiteeProduitsWooModel::ecrireProduit(int index, const std::function<void(ProduitsWoo &)> &change)
{
    QList<ProduitsWoo> list = m_networkManager->produitswoocommerce();
    if (index < 0 || index >= list.size())
        return;
    change(list[index]);
    m_networkManager->setProduitswoocommerce(list);
}

// A choice is kept in two places: the id in the map of choices, which the pickers and the tick
// read, and the name on the product, which the export uses as a fallback. An id that is not among
// the families read is recorded in the map but leaves the product's name as it was.
void VueLimiteeProduitsWooModel::choisirFamille(int index, qint64 familleID)
{
    const std::optional<ProduitsWoo> product = produitA(index);
    ChoixParProduit choices = m_networkManager->selectedFamillesForProducts();
    if (product)
        choices.insert(NetworkManager::productKey(boutiqueDesChoix(), product->id), familleID);
    m_networkManager->setSelectedFamillesForProducts(choices);
    if (!product)
        return;
    if (familleID == 0) {
        // No family: the product can no longer be exported.
        ecrireProduit(index, [](ProduitsWoo &p) { p.famille.reset(); });
        // remove tells whether the product was ticked, so the button is updated only when the
        // selection really changed.
        if (m_selectedProd.remove(product->id))
            mettreAJourBoutonCreation();
        return;
    }
    for (const FamilleCogilog &f : std::as_const(m_famillesCogilog)) {
        if (f.id == familleID) {
            ecrireProduit(index, [&f](ProduitsWoo &p) { p.famille = f.nom; });
            return;
        }
    }
}

// Records the rate id in the map of choices, then the rate and the id as text on the product.
// Choosing rate id 3 at 5.5 gives tauxTVA "5.5" and tauxTVAId "3".
void VueLimiteeProduitsWooModel::choisirTauxTVA(int index, qint64 tauxID, double taux)
{
    const std::optional<ProduitsWoo> product = produitA(index);
    if (!product)
        return;
    ChoixParProduit choices = m_networkManager->selectedTauxTVAForProducts();
    choices.insert(NetworkManager::productKey(boutiqueDesChoix(), product->id), tauxID);
    m_networkManager->setSelectedTauxTVAForProducts(choices);
    ecrireProduit(index, [tauxID, taux](ProduitsWoo &p) {
        p.tauxTVA = texteTauxTVA(taux);
        p.tauxTVAId = QString::number(tauxID);
    });
}

QString VueLimiteeProduitsWooModel::compteVentes(int index) const
{
    const auto p = produitA(index);
    // A row that no longer exists shows the default account, so the view needs no special case for
    // it.
    return p ? compteVentesProduit(*p) : compteVentesParDefaut;
}

QString VueLimiteeProduitsWooModel::compteAchats(int index) const
{
    const auto p = produitA(index);
    return p ? compteAchatsProduit(*p) : compteAchatsParDefaut;
}

void VueLimiteeProduitsWooModel::setCompteVentes(int index, const QString &text)
{
    ecrireProduit(index, [&text](ProduitsWoo &p) { p.compteComptableVentes = text; });
}

void VueLimiteeProduitsWooModel::setCompteAchats(int index, const QString &text)
{
    ecrireProduit(index, [&text](ProduitsWoo &p) { p.compteComptableAchats = text; });
}

// Keeps the creation button in step with the selection: shown as soon as one product is ticked.
// Call it after a change to m_selectedProd, otherwise the button keeps its old state.
void VueLimiteeProduitsWooModel::mettreAJourBoutonCreation()
{
    m_afficheBoutonCreatProd = !m_selectedProd.isEmpty();
    changer();
}

// Takes the tick as given, without asking produitCochable. The diagnosis is looked at again by
// produitExportable when the file is made.
void VueLimiteeProduitsWooModel::setSelectionProduit(qint64 productID, bool selected)
{
    if (selected)
        m_selectedProd.insert(productID);
    else
        m_selectedProd.remove(productID);
    mettreAJourBoutonCreation();
}

bool VueLimiteeProduitsWooModel::produitCochable(const ProduitsWoo &product) const
{
    return diagnosticPourProduit(product).state == ProductCreationAssessmentState::newProduct
        && familleChoisie(product.id) != 0;
}

// Goes through the conditions of produitCochable in the same order and returns an empty text when
// both hold. Change the two together, or a blocked tick box will have no explanation.
QString VueLimiteeProduitsWooModel::aideCoche(const ProduitsWoo &product) const
{
    const ProductCreationAssessment a = diagnosticPourProduit(product);
    if (a.state != ProductCreationAssessmentState::newProduct)
        return a.message();
    if (familleChoisie(product.id) == 0)
        return QStringLiteral("Choisissez une famille Cogilog avant de sélectionner ce produit.");
    return QString();
}

// ---------------------------------------------------------------------------
// Product import file

void VueLimiteeProduitsWooModel::demanderConfirmationCreation()
{
    // One request at a time: refused while the question is on screen and while a file is being
    // made.
    if (m_generationFichierEnCours || m_showCreationConfirmation)
        return;
    m_showCreationConfirmation = true;
    changer();
    QPointer<VueLimiteeProduitsWooModel> self(this);
    m_dialogs.confirm(
        QStringLiteral("Confirmer la création de produits"),
        QStringLiteral("Le fichier d'import produits Cogilog sera généré dans Documents."), QStringLiteral("Créer"),
        QStringLiteral("Annuler"),
        [self] {
            if (!self)
                return;
            // Lowered before the generation starts. creerProduitsSelectionnes raises
            // m_generationFichierEnCours within the same call, so the refusal of a second request
            // passes from one flag to the other without a gap.
            self->m_showCreationConfirmation = false;
            self->changer();
            self->creerProduitsSelectionnes();
        },
        [self] {
            if (!self)
                return;
            self->m_showCreationConfirmation = false;
            self->changer();
        });
}

// Looks the product up again in the loaded list, so the export gets the family, VAT and account
// edits made since it was ticked. A product that has left the list or is no longer new gives
// nothing, and produitsExportables skips it.
std::optional<ProduitsWoo> VueLimiteeProduitsWooModel::produitExportable(qint64 productID) const
{
    for (const ProduitsWoo &p : m_networkManager->produitswoocommerce()) {
        if (p.id != productID)
            continue;
        if (diagnosticPourProduit(p).state != ProductCreationAssessmentState::newProduct)
            return std::nullopt;
        return p;
    }
    return std::nullopt;
}

QList<ProduitsWoo> VueLimiteeProduitsWooModel::produitsExportables(const QList<qint64> &ids) const
{
    QList<ProduitsWoo> out;
    for (const qint64 id : ids)
        if (auto p = produitExportable(id))
            out.append(*p);
    return out;
}

QString VueLimiteeProduitsWooModel::nomFichierCreationProduits() const
{
    return ::nomFichierCreationProduits(m_services.settings.activeStore());
}

QString VueLimiteeProduitsWooModel::urlDossierDocuments()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Also false when no shop is active, so a step under way stops if the shop was removed as well as
// if it was changed.
bool VueLimiteeProduitsWooModel::memeBoutique(const QString &storeID) const
{
    const auto active = m_services.settings.activeStore();
    return active && active->id == storeID;
}

void VueLimiteeProduitsWooModel::finirGeneration()
{
    m_generationFichierEnCours = false;
    changer();
}

void VueLimiteeProduitsWooModel::creerProduitsSelectionnes()
{
    const std::optional<WooStoreConfiguration> active = m_services.settings.activeStore();
    if (!active) {
        montrerRetour(QStringLiteral("Création impossible"),
                      QStringLiteral("Aucune boutique WooCommerce active n'est sélectionnée."));
        return;
    }
    QList<qint64> ids = m_selectedProd.values();
    // A QSet has no fixed order. Sorting makes the same selection give the same order of products:
    // 42, 7 and 19 go out as 7, 19, 42.
    std::sort(ids.begin(), ids.end());
    const QList<ProduitsWoo> products = produitsExportables(ids);
    if (products.isEmpty()) {
        montrerRetour(QStringLiteral("Aucun produit exportable"),
                      QStringLiteral("Aucun produit sélectionné ne peut être exporté pour la création dans Cogilog."));
        return;
    }
    const QString folder = urlDossierDocuments();
    // Qt returns an empty path when it cannot determine the location. Checked here, before the
    // generation flag is raised and before the shop is asked anything.
    if (folder.isEmpty()) {
        montrerRetour(QStringLiteral("Erreur d'enregistrement"),
                      QStringLiteral("Le dossier Documents de l'utilisateur est introuvable."));
        return;
    }
    // From here on, each way out has to go through finirGeneration. Otherwise the button would
    // stay on its progress text and demanderConfirmationCreation would refuse further requests.
    m_generationFichierEnCours = true;
    changer();
    const QString name = ::nomFichierCreationProduits(active);

    // The worker gets its own copy of everything it reads.
    QList<ProduitAExporter> items;
    items.reserve(products.size());
    for (const ProduitsWoo &p : products) {
        ProduitAExporter item;
        item.produit = p;
        item.famille = nomFamilleChoisie(p.id);
        // The name comes first from the families read from Cogilog. If the chosen id is not among
        // them, for instance because they could not be read again, the name stored on the product
        // is used.
        if (!item.famille)
            item.famille = p.famille;
        item.codeTVA = codeTVAProduit(m_networkManager->tauxTVASelectionnePourProduit(p.id, active->id), p);
        items.append(item);
    }

    const WooStoreConfiguration shop = *active;
    QPointer<VueLimiteeProduitsWooModel> self(this);
    lireReglagePrixTTC(m_services.shop, shop, [self, shop, items, folder, name](const LectureReglageTaxes &reglage) {
        if (!self)
            return;
        // The operator can change shop while the answer is on its way. The products and the tax
        // setting belong to the shop that was asked, so the export ends here, without a message.
        if (!self->memeBoutique(shop.id)) {
            self->finirGeneration();
            return;
        }
        if (!reglage.ok()) {
            self->finirGeneration();
            self->montrerRetour(
                QStringLiteral("Fichier non généré"),
                QStringLiteral("Le réglage des taxes de la boutique (woocommerce_prices_include_tax) n'a pas pu être "
                               "lu : %1\nAucun fichier n'a été écrit : sans ce réglage, les prix ne peuvent pas être "
                               "convertis hors taxes.")
                    .arg(reglage.erreur));
            return;
        }
        // Prices entered without tax need no conversion: the request for the tax rates is skipped
        // and the rate table is passed empty.
        if (!reglage.prixTTC()) {
            self->construireFichier(shop, items, false, {}, folder, name);
            return;
        }
        lireTauxTaxesBoutique(
            self->m_services.shop, shop, [self, shop, items, folder, name](const LectureTauxTaxes &taux) {
                if (!self)
                    return;
                if (!self->memeBoutique(shop.id)) {
                    self->finirGeneration();
                    return;
                }
                if (!taux.ok()) {
                    self->finirGeneration();
                    self->montrerRetour(
                        QStringLiteral("Fichier non généré"),
                        QStringLiteral(
                            "Les taux de taxe de la boutique n'ont pas pu être lus : %1\nAucun fichier n'a été "
                            "écrit : les prix de la boutique sont saisis TTC et ne peuvent pas être convertis "
                            "hors taxes sans ces taux.")
                            .arg(taux.erreur));
                    return;
                }
                // The rates are present here, since the failed read returned above. The content is
                // built with conversion on, using the rates of this same shop.
                self->construireFichier(shop, items, true, *taux.taux, folder, name);
            });
    });
}

void VueLimiteeProduitsWooModel::construireFichier(const WooStoreConfiguration &shop,
                                                   const QList<ProduitAExporter> &items, bool conversion,
                                                   const TauxParClasse &taux, const QString &folder,
                                                   const QString &name)
{
    // The content is built away from the GUI thread from copies of the products and rates. The
    // result comes back to the model, which checks the shop again before anything is written. A
    // build without a result ends the generation and writes no file.
    m_runFichier->start<ContenuFichierCreation>(
        [items, conversion, taux](const RunContext &) {
            return contenuFichierCreationProduits(items, conversion, taux);
        },
        [this, shop, folder, name](const RunResult<ContenuFichierCreation> &result) {
            if (!result.ok()) {
                finirGeneration();
                return;
            }
            enregistrerFichierCreation(shop, *result.value, folder, name);
        });
}

void VueLimiteeProduitsWooModel::enregistrerFichierCreation(const WooStoreConfiguration &shop,
                                                            const ContenuFichierCreation &contenu,
                                                            const QString &folder, const QString &name)
{
    if (!memeBoutique(shop.id)) {
        finirGeneration();
        return;
    }
    // Checked before the writing step, so that an export without a usable row creates no file in
    // Documents and does not replace an existing one.
    if (contenu.lignes < 1) {
        finirGeneration();
        montrerRetour(QStringLiteral("Aucun produit exporté"),
                      QStringLiteral("La génération du fichier n'a produit aucune ligne exportable."));
        return;
    }
    const QByteArray text = contenu.texte;
    // The same run object serves again for the writing, which is possible because its first task,
    // building the content, has ended by the time this method is called.
    m_runFichier->start<EcritureFichier>(
        [folder, name, text](const RunContext &) { return ecrireFichier(folder, name, text); },
        [this, name](const RunResult<EcritureFichier> &result) {
            // Done first, so that the failure and the success below both leave the screen ready
            // for another request.
            finirGeneration();
            // If the write ended without a value, a failed result is made up with the run's error
            // text, or an empty text if there is none. The code below then has one kind of failure
            // to handle.
            const EcritureFichier written =
                result.value.value_or(EcritureFichier{false, QString(), result.error.value_or(QString())});
            if (!written.ok) {
                console::print(QStringLiteral("❌ Erreur lors de l'enregistrement du fichier : ") + written.error);
                montrerRetour(QStringLiteral("Erreur d'enregistrement"),
                              QStringLiteral("Le fichier de création n'a pas pu être enregistré : ") + written.error);
                return;
            }
            // The name is stored before the change is announced, because the label of the location
            // button reads it. A reset of the screen clears both the name and the button.
            m_lastGeneratedImportFileName = name;
            m_afficheBoutonEmplacementFichier = true;
            changer();
            console::print(QStringLiteral("✅ Fichier produit genere : ") + written.path);
            montrerRetour(QStringLiteral("Fichier de création généré"),
                          QStringLiteral("Le fichier ") + name + QStringLiteral(" a été généré ici : ") + written.path
                              + QStringLiteral(". Le produit n'est pas encore créé dans Cogilog : il faut maintenant "
                                               "importer ce fichier dans Cogilog."));
        });
}

// ---------------------------------------------------------------------------
// Texts of the view

QString VueLimiteeProduitsWooModel::texteBoutique() const
{
    if (const auto active = m_services.settings.activeStore())
        return QStringLiteral("Boutique : ") + active->displayName();
    return QStringLiteral("Aucune boutique WooCommerce configurée");
}

QString VueLimiteeProduitsWooModel::legendeDiagnostic() const
{
    const auto active = m_services.settings.activeStore();
    if (!active)
        return QString();
    return QStringLiteral("Diagnostic global basé sur Cogilog et les rapprochements existants pour ")
        + active->displayName() + QLatin1Char('.');
}

bool VueLimiteeProduitsWooModel::chargementVisible() const
{
    return m_networkManager->estCharge() || m_analyseCatalogueEnCours;
}

QString VueLimiteeProduitsWooModel::texteChargement() const
{
    // The shop load and the catalogue refresh overlap, and the shop load has priority in the text.
    // If it ends first, the text changes to the catalogue analysis until the refresh is over.
    return m_networkManager->estCharge() ? QStringLiteral("Chargement des produits WooCommerce...")
                                         : QStringLiteral("Analyse du catalogue Cogilog...");
}

QString VueLimiteeProduitsWooModel::libelleBoutonCreationProduits() const
{
    // Tested before the selection, because the products stay ticked while their file is being
    // made.
    if (m_generationFichierEnCours)
        return QStringLiteral("Génération du fichier...");
    if (m_selectedProd.size() == 1)
        return QStringLiteral("Création du produit...");
    if (m_selectedProd.size() >= 2)
        return QStringLiteral("Création des produits...");
    return QString();
}

QString VueLimiteeProduitsWooModel::libelleBoutonEmplacementFichier() const
{
    // Until a file has been generated, the label uses the name that a file for the active shop
    // would get now.
    return QStringLiteral("Afficher l'emplacement du fichier ")
        + m_lastGeneratedImportFileName.value_or(nomFichierCreationProduits())
        + QStringLiteral(" à importer dans Cogilog");
}

bool VueLimiteeProduitsWooModel::banniereVisible() const
{
    return m_diagnosticProduitsEnCours && !m_networkManager->produitswoocommerce().isEmpty();
}

void VueLimiteeProduitsWooModel::actionOuvrirDossierDocuments()
{
    m_services.desktop.openDocumentsFolder();
}
