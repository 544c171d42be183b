// The direct match of one product of the product creation screen: its texts,
// the match recorded in the store and the product's import file.

#include "screens/product_creation/vue_limitee_produits_woo_model.h"

#include "app/dialogs.h"
#include "app/services.h"
#include "matching/correspondence_files.h"
#include "matching/correspondence_rows.h"
#include "matching/creation_assessment.h"
#include "platform/console.h"
#include "platform/run.h"
#include "store/database_manager.h"

#include <QPointer>

// Builds on the diagnosis message. A product already mapped gets only the notice about its file,
// since no new match is recorded; the other states announce the recording, and all of them but
// existingCogilogCode add a request to check the proposed product.
QString texteConfirmationRapprochement(const ProductCreationAssessment &diagnostic)
{
    QString text = diagnostic.message();
    if (diagnostic.state == ProductCreationAssessmentState::mappedNeedsConfirmation) {
        text += QStringLiteral("\n\nCette action régénérera immédiatement un fichier d'import pour ce produit, sans "
                               "relancer tout le rapprochement automatique.");
        return text;
    }
    text += QStringLiteral("\n\nCette action enregistrera immédiatement la correspondance interne puis générera un "
                           "fichier d'import pour ce produit.");
    if (diagnostic.state != ProductCreationAssessmentState::existingCogilogCode)
        text += QStringLiteral("\n\nVérifiez bien que le produit Cogilog proposé est le bon avant de confirmer.");
    return text;
}

RetourRapprochement retourRapprochementEnregistre(const ProductCorrespondanceRow &row, bool fichierEcrit)
{
    RetourRapprochement r;
    r.title =
        fichierEcrit ? QStringLiteral("Fichier de rapprochement généré") : QStringLiteral("Correspondance enregistrée");
    // Sharing is looked at before fichierEcrit: from two stores on, the message says that no code
    // renaming is exported, while the title still follows the file alone.
    if (row.sharedStoreNames.size() >= 2)
        r.message = QStringLiteral("La correspondance a été enregistrée. Ce produit est partagé entre plusieurs "
                                   "boutiques ; aucun renommage de code ne sera exporté.");
    else if (fichierEcrit)
        r.message = QStringLiteral("La correspondance a été préparée et un fichier d'import produit a été généré pour "
                                   "ce produit.");
    else
        r.message = QStringLiteral("La correspondance a été enregistrée et le produit est déjà aligné dans Cogilog. "
                                   "Aucun fichier supplémentaire n'était nécessaire.");
    return r;
}

// A direct match needs a known target, at most one linked store and one of the four states below.
// The table uses this both to offer the action and to guard it.
bool rapprochementDirectPossible(const ProductCreationAssessment &diagnostic)
{
    using S = ProductCreationAssessmentState;
    if (!diagnostic.cogilogID || diagnostic.linkedStoreNames.size() > 1)
        return false;
    return diagnostic.state == S::mappedNeedsConfirmation || diagnostic.state == S::existingCogilogCode
        || diagnostic.state == S::existingCogilogName || diagnostic.state == S::probableDuplicate;
}

void VueLimiteeProduitsWooModel::demanderRapprochementDirect(const ProduitsWoo &product,
                                                             const ProductCreationAssessment &diagnostic)
{
    // Only the target is checked here; the state and the linked stores are for the caller to test,
    // as the table's rapprocher does.
    if (!diagnostic.cogilogID) {
        montrerRetour(QStringLiteral("Rapprochement impossible"),
                      QStringLiteral("Aucun produit Cogilog cible n'a été déterminé pour ce produit WooCommerce."));
        return;
    }
    const ProductDirectRapprochementRequest request{QUuid::createUuid(), product, diagnostic,
                                                    texteConfirmationRapprochement(diagnostic)};
    // Stored before the dialog opens, because its answers are compared with this member. A later
    // request replaces it, so an answer to the earlier dialog no longer has the pending id and
    // does nothing.
    m_directRapprochementRequest = request;
    changer();
    // The dialog can outlive the screen; the pointer then turns null and pending() is false before
    // any member is read.
    QPointer<VueLimiteeProduitsWooModel> self(this);
    const auto pending = [self, id = request.id] {
        return self && self->m_directRapprochementRequest && self->m_directRapprochementRequest->id == id;
    };
    m_dialogs.confirm(
        QStringLiteral("Confirmer le rapprochement produit"), request.message, QStringLiteral("Rapprocher"),
        QStringLiteral("Annuler"),
        [self, pending] {
            if (pending())
                self->confirmerRapprochementDirect();
        },
        [self, pending] {
            if (pending())
                self->annulerRapprochementDirect();
        });
}

void VueLimiteeProduitsWooModel::annulerRapprochementDirect()
{
    m_directRapprochementRequest.reset();
    changer();
}

void VueLimiteeProduitsWooModel::confirmerRapprochementDirect()
{
    if (!m_directRapprochementRequest)
        return;
    // A copy, since the reset on the next line destroys the stored request. Clearing it before the
    // work starts makes a second confirmation return at the test above.
    const ProductDirectRapprochementRequest request = *m_directRapprochementRequest;
    m_directRapprochementRequest.reset();
    changer();
    const std::optional<WooStoreConfiguration> active = m_services.settings.activeStore();
    if (!active) {
        montrerRetour(QStringLiteral("Rapprochement impossible"),
                      QStringLiteral("Aucune boutique WooCommerce active n'est sélectionnée."));
        return;
    }
    if (!request.diagnostic.cogilogID) {
        montrerRetour(QStringLiteral("Rapprochement impossible"),
                      QStringLiteral("Le produit Cogilog cible est introuvable."));
        return;
    }
    const WooStoreConfiguration shop = *active;
    const ProduitsWoo product = request.produit;
    const qint64 target = *request.diagnostic.cogilogID;
    // In this state the match is already in the store, so the run looks its row up instead of
    // adding one.
    const bool existing = request.diagnostic.state == ProductCreationAssessmentState::mappedNeedsConfirmation;
    DatabaseManager *store = &m_services.store;
    // One run per match: a second match must not drop the first one's result.
    auto *run = new Run(this);
    // The first function gets copies and the store pointer but not the screen, whose members are
    // used only in the result function.
    run->start<std::optional<ProductCorrespondanceRow>>(
        [store, shop, product, target, existing](const RunContext &) -> std::optional<ProductCorrespondanceRow> {
            if (existing) {
                const QList<ProductCorrespondanceRow> rows = fetchProductCorrespondanceRows(*store, shop, false);
                // Both ids must agree: a product now matched to another target gives no row, and
                // the operation ends with the failure message.
                for (const ProductCorrespondanceRow &row : rows)
                    if (row.wooID == product.id && row.cogilogID == target)
                        return row;
                return std::nullopt;
            }
            return addDirectProductMatch(*store, product, target, shop, false);
        },
        [this, run, shop, product](const RunResult<std::optional<ProductCorrespondanceRow>> &result) {
            // Deletion is deferred because this function is called on behalf of the run itself.
            run->deleteLater();
            // A run that ended without a value and one that found no row are treated alike, as no
            // match.
            terminerRapprochementDirect(shop, result.value ? *result.value : std::nullopt, product);
        });
}

void VueLimiteeProduitsWooModel::terminerRapprochementDirect(const WooStoreConfiguration &shop,
                                                             const std::optional<ProductCorrespondanceRow> &row,
                                                             const ProduitsWoo &product)
{
    // The shop was changed during the run: its result must not reach the screen of another shop. A
    // match already recorded stays in the store.
    if (!memeBoutique(shop.id))
        return;
    if (!row) {
        montrerRetour(QStringLiteral("Rapprochement impossible"),
                      QStringLiteral("La correspondance n'a pas pu être enregistrée."));
        return;
    }
    const QString fileName = nomFichierRapprochementProduit(m_services.settings.activeStore(), product.id);
    // The row is already in hand, so the screen still shows the match; only the file is given up,
    // and written is false.
    if (!m_services.store.isOpen()) {
        console::print(QStringLiteral("❌ Erreur : Base SQLite non disponible"));
        appliquerRapprochement(*row, product, fileName, false);
        return;
    }
    const ProductCorrespondanceRow copy = *row;
    auto *run = new Run(this);
    // The file is written in a second run, started only once the row is known.
    run->start<int>(
        [copy, fileName](const RunContext &) { return writeProductCorrespondanceFile({copy}, fileName).lines; },
        [this, run, copy, product, fileName, storeID = shop.id](const RunResult<int> &result) {
            run->deleteLater();
            // Checked again because the shop can also change while the file is being written; the
            // screen then stays as it is, even if the file exists.
            if (!memeBoutique(storeID))
                return;
            // Zero lines and a run without a value both count as no file written.
            appliquerRapprochement(copy, product, fileName, result.value.value_or(0) > 0);
        });
}

// Brings the screen in line with the recorded match without a new assessment of all products: it
// replaces this product's diagnosis, unticks it, updates the file shown and then tells the
// operator.
void VueLimiteeProduitsWooModel::appliquerRapprochement(const ProductCorrespondanceRow &row, const ProduitsWoo &product,
                                                        const QString &fileName, bool written)
{
    ProductCreationAssessment a;
    a.productID = product.id;
    // Equal codes mean nothing is left to import. With current code "A12" and target "B7" the
    // state stays mappedNeedsConfirmation, so the direct match can be run again as long as no more
    // than one store is listed.
    a.state = row.currentCode == row.targetCode ? ProductCreationAssessmentState::alreadyAlignedCurrentStore
                                                : ProductCreationAssessmentState::mappedNeedsConfirmation;
    a.cogilogID = row.cogilogID;
    a.cogilogName = row.cogilogNom;
    a.cogilogCode = row.currentCode;
    a.linkedStoreNames = row.sharedStoreNames;
    m_productAssessments.insert(product.id, a);
    m_selectedProd.remove(product.id);
    // Computed after the removal: if this was the last ticked product, the creation button goes
    // away.
    m_afficheBoutonCreatProd = !m_selectedProd.isEmpty();
    // Without a new file the old name is cleared, so that an earlier product's file is not
    // presented as the result of this match.
    if (written)
        m_lastGeneratedImportFileName = fileName;
    else
        m_lastGeneratedImportFileName.reset();
    m_afficheBoutonEmplacementFichier = written;
    // Emitted once the diagnosis and the selection are both up to date, because the table reads
    // them again on this signal.
    emit diagnosticsChanged();
    changer();
    const RetourRapprochement retour = retourRapprochementEnregistre(row, written);
    montrerRetour(retour.title, retour.message);
}
