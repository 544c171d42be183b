/*
 * Loads Cogilog products for two screens, a searchable chooser and a stock list, and keeps the
 * chosen product family. A load copies the settings, then hands its Run two functions: the first
 * connects and reads on a worker thread, filling a plain result struct, and the second publishes
 * that struct on the GUI thread through members and signals. The worker functions don't touch the
 * view model, so the struct is their way back to it. Rows that can't be used are counted in a
 * BilanChargement, whose message travels with the products.
 */
#include "cogilog/produits_view_models.h"

#include "cogilog/connexion.h"
#include "cogilog/requetes.h"
#include "platform/console.h"

#include <QTimer>

#include <cmath>

namespace {

// What a chooser load gives back to the GUI thread.
struct ChargementChoix {
    QList<ProduitsChoixCogilog> produits;
    // Kept apart from erreur because the GUI side answers it differently: it empties the list and
    // shows a fixed message.
    bool connexionEchouee = false;
    std::optional<QString> erreur;
    QString ignores;
};

// What a stock list load gives back to the GUI thread.
struct ChargementProduits {
    QList<ProduitCogilog> produits;
    // The connection's message, when it failed.
    std::optional<QString> alerte;
    // Doesn't exclude products: rows read before the failure are delivered with it.
    std::optional<QString> erreur;
    // How many rows were left out, and why.
    QString ignores;
};

} // namespace

// ------------------------------------------------------ ModeleVueProduitsCogilog

ModeleVueProduitsCogilog::ModeleVueProduitsCogilog(AppSettings &settings, FileLogger &logger, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_logger(logger)
{ }

void ModeleVueProduitsCogilog::setTextRecherche(const QString &text)
{
    // The filtered list is computed from this text on each read, so its signal must be sent as
    // well, or the chooser would go on showing the previous matches.
    m_textRecherche = text;
    emit textRechercheChanged();
    emit produitsFiltresChanged();
}

QList<ProduitsChoixCogilog> ModeleVueProduitsCogilog::produitsFiltres() const
{
    if (m_textRecherche.isEmpty())
        return m_produits;
    const QString recherche = m_textRecherche.toLower();
    QList<ProduitsChoixCogilog> filtres;
    for (const ProduitsChoixCogilog &produit : m_produits) {
        if (produit.name.toLower().contains(recherche))
            filtres.append(produit);
    }
    return filtres;
}

void ModeleVueProduitsCogilog::publierProduits(const QList<ProduitsChoixCogilog> &produits)
{
    // The new list is stored before either signal, since a slot may read it at once.
    // produitsFiltres derives from it and is announced too.
    m_produits = produits;
    emit lesProduitsCogilogChanged();
    emit produitsFiltresChanged();
}

void ModeleVueProduitsCogilog::publierErreur(const QString &message)
{
    m_errorMessage = message;
    emit errorMessageChanged();
}

void ModeleVueProduitsCogilog::chargerProduitsCogilog(const QString &statement)
{
    // The snapshot is taken on the calling thread, so the worker reads its own copy and later
    // changes to the settings don't affect a running load.
    chargerProduitsCogilog(statement, m_settings.snapshot());
}

void ModeleVueProduitsCogilog::chargerProduitsCogilog(const QString &statement, const AppSettingsSnapshot &settings)
{
    // The worker gets the logger's address instead of this, so it doesn't depend on the view
    // model. The logger must outlive the run.
    FileLogger *logger = &m_logger;
    m_run.start<ChargementChoix>(
        [statement, settings, logger](const RunContext &) {
            ChargementChoix chargement;
            // Declared outside the try block so that it is still in scope for the reading and for
            // the close() at the end.
            pg::Connection connection;
            try {
                connection = connecterCogilog(settings, *logger);
            } catch (const ConnexionError &) {
                chargement.connexionEchouee = true;
                return chargement;
            }
            BilanChargement bilan;
            bilan.table = QStringLiteral("gprodu00001");
            try {
                pg::Statement prepared(connection, statement);
                pg::Cursor cursor = prepared.execute();
                while (const std::optional<pg::Row> row = cursor.next()) {
                    // A product is chosen by its id and written by its code;
                    // a NULL name is an empty one.
                    if (row->columnCount() < 3 || row->isNull(1)) {
                        // A result with fewer than three columns is also counted here, since the
                        // columns read below would be missing.
                        bilan.ignorer(QStringLiteral("id absent"));
                        continue;
                    }
                    if (row->isNull(2)) {
                        bilan.ignorer(QStringLiteral("code absent"));
                        continue;
                    }
                    // parseInteger is used rather than row->integer(), whose exception would reach
                    // the outer catch and end the whole reading; here one bad id costs one row.
                    // value(1) holds a value because NULL was ruled out above.
                    const std::optional<qint64> id = pg::parseInteger(row->value(1)->toUtf8());
                    if (!id) {
                        bilan.ignorer(QStringLiteral("id illisible"));
                        continue;
                    }
                    // The select list is name, id, code while the struct starts with the id, hence
                    // the order 1, 0, 2.
                    chargement.produits.append(
                        ProduitsChoixCogilog{*id, row->optionalText(0).value_or(QString()), row->text(2)});
                    ++bilan.lues;
                }
                cursor.close();
            } catch (const pg::Error &error) {
                chargement.erreur = QStringLiteral("Erreur lors de l'exécution des requêtes: ") + error.description();
            }
            connection.close();
            // The summary is logged for a complete reading; after a failed statement its counts
            // would not describe the table.
            if (!chargement.erreur)
                bilan.journaliser(*logger);
            chargement.ignores = bilan.message(QStringLiteral("produit Cogilog"), QStringLiteral("produits Cogilog"));
            return chargement;
        },
        [this](const RunResult<ChargementChoix> &result) {
            // A run that gives no value leaves the published fields as they were.
            if (!result.ok())
                return;
            const ChargementChoix &chargement = *result.value;
            if (chargement.connexionEchouee) {
                // Emptied so that products from an earlier load don't stay on offer beside the
                // message.
                publierProduits({});
                publierErreur(QStringLiteral("Impossible de se connecter à la base de données de Cogilog."));
                return;
            }
            if (chargement.erreur)
                publierErreur(*chargement.erreur);
            // Set before publierProduits, whose signals are what tell readers to fetch this count
            // again.
            m_produitsIgnores = chargement.ignores;
            publierProduits(chargement.produits);
        });
}

// --------------------------------------------------------- ModeleProduitsTavelin

ModeleProduitsTavelin::ModeleProduitsTavelin(AppSettings &settings, FileLogger &logger, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_logger(logger)
{ }

void ModeleProduitsTavelin::setConnAlertMessage(const std::optional<QString> &message)
{
    m_connAlertMessage = message;
    emit connAlertMessageChanged();
}

void ModeleProduitsTavelin::setEstChargeCogi(bool value)
{
    m_estChargeCogi = value;
    emit estChargeCogiChanged();
}

QString ModeleProduitsTavelin::requete(bool inclureIndisponibles)
{
    return inclureIndisponibles ? requetes_cogilog::produits : requetes_cogilog::produitsDisponibles;
}

void ModeleProduitsTavelin::chargerProduits(bool inclureIndisponibles)
{
    chargerProduits(inclureIndisponibles, m_settings.snapshot());
}

void ModeleProduitsTavelin::chargerProduits(bool inclureIndisponibles, const AppSettingsSnapshot &settings)
{
    // False means loading. The flag goes down before the run starts and comes back up in the
    // completion function, at once after a failed connection or by the timer after a reading.
    setEstChargeCogi(false);
    FileLogger *logger = &m_logger;
    const QString statement = requete(inclureIndisponibles);
    m_run.start<ChargementProduits>(
        [statement, settings, logger](const RunContext &) {
            ChargementProduits chargement;
            // The callback writes into the local chargement by reference, so it must not be kept
            // and called after this function has returned.
            std::optional<pg::Connection> connection = connecterCogilogOuSignaler(
                settings, *logger, [&chargement](const QString &message) { chargement.alerte = message; });
            if (!connection)
                return chargement;
            // The list is shared with executerRequeteProduits, which appends row by row, so
            // products read before a failure are still here afterwards.
            auto produits = std::make_shared<QList<ProduitCogilog>>();
            BilanChargement bilan;
            // The connection is moved in and closed there; it must not be used after this call.
            if (const std::optional<QString> failure =
                    executerRequeteProduits(std::move(*connection), statement, produits, bilan, *logger))
                chargement.erreur = QStringLiteral("Erreur lors de la requête : ") + *failure;
            chargement.produits = *produits;
            chargement.ignores = bilan.message(QStringLiteral("produit Cogilog"), QStringLiteral("produits Cogilog"));
            return chargement;
        },
        [this](const RunResult<ChargementProduits> &result) {
            if (!result.ok())
                return;
            const ChargementProduits &chargement = *result.value;
            // Unlike the chooser, a failed connection keeps the rows already shown. Nothing new
            // has to settle, so the loading state ends without the delay.
            if (chargement.alerte) {
                setConnAlertMessage(chargement.alerte);
                setEstChargeCogi(true);
                return;
            }
            // No return here: the rows delivered with the error, possibly none, still replace the
            // previous list.
            if (chargement.erreur) {
                m_errorMessage = chargement.erreur;
                emit errorMessageChanged();
            }
            m_produits = chargement.produits;
            m_produitsIgnores = chargement.ignores;
            emit produitsChanged();
            // The loading state ends a moment after the rows, unless a newer
            // load has started by then.
            const quint64 generation = m_run.generation();
            // The generation is compared when the timer fires. If this load is generation 4 and
            // another starts within the 1500 ms, the run is at 5 and this timer leaves the flag to
            // the newer load. Passing this as context cancels the timer if the object is
            // destroyed.
            QTimer::singleShot(delaiChargeMs, this, [this, generation] {
                if (m_run.generation() == generation)
                    setEstChargeCogi(true);
            });
        });
}

// Takes the connection by value, so it owns it and closes it on success and failure alike. The
// rows and counts go into the caller's objects, and the returned text is empty when the statement
// succeeded.
std::optional<QString> executerRequeteProduits(pg::Connection connection, const QString &statement,
                                               const std::shared_ptr<QList<ProduitCogilog>> &produits,
                                               BilanChargement &bilan, FileLogger &journal)
{
    bilan.table = QStringLiteral("gprodu00001");
    std::optional<QString> failure;
    try {
        pg::Statement prepared(connection, statement);
        pg::Cursor cursor = prepared.execute();
        while (const std::optional<pg::Row> row = cursor.next()) {
            // What identifies the row, and the values the list compares and
            // pushes: without one of them the row is left out, and counted.
            const char *manque = row->isNull(0) ? "id absent"
                : row->isNull(2)                ? "code absent"
                : row->isNull(4)                ? "prix absent"
                : row->isNull(5)                ? "stock absent"
                                                : nullptr;
            // The tests run in order and the first one decides, so a row without id and price is
            // counted once, as "id absent". A column missing from the result also reads as NULL.
            // Name and family aren't tested because they have defaults.
            if (manque) {
                bilan.ignorer(QString::fromUtf8(manque));
                continue;
            }
            // This inner try limits an unreadable value to its own row; with the outer one alone,
            // the first such value would end the reading. The product is appended after its last
            // conversion, so a half-filled one never enters the list.
            try {
                ProduitCogilog produit;
                produit.id = row->integer(0);
                produit.nom = row->optionalText(1).value_or(QString());
                produit.code = row->text(2);
                produit.idfamille = row->optionalInteger(3).value_or(0);
                produit.prix = row->decimal(4);
                const double stock = row->real(5);
                // The stock is read as a real so that "12.0" is accepted as 12, while "12.5" is
                // refused. The 9.0e15 bound lies just under 2^53, about 9.007e15, up to which a
                // double holds every whole number exactly, so the cast below neither overflows nor
                // changes the value.
                if (stock != std::trunc(stock) || std::abs(stock) > 9.0e15) {
                    bilan.ignorer(QStringLiteral("stock non entier"));
                    continue;
                }
                produit.stock = qint64(stock);
                produits->append(produit);
                ++bilan.lues;
            } catch (const pg::Error &error) {
                console::print(QStringLiteral("Erreur lors de la requête : ") + error.description());
                bilan.ignorer(QStringLiteral("valeur illisible"));
            }
        }
        cursor.close();
    } catch (const pg::Error &error) {
        failure = error.description();
    }
    connection.close();
    // Logged after a failure too, unlike the chooser's load, so the rows counted up to that point
    // are recorded.
    bilan.journaliser(journal);
    return failure;
}

// ------------------------------------------------------------ ProductsViewModel

ProductsViewModel::ProductsViewModel(AppSettings &appSettings, QObject *parent)
    : QObject(parent)
    , m_appSettings(appSettings)
{ }

void ProductsViewModel::setSelectedFamilleId(qint64 id)
{
    // The signal is sent even when the id is unchanged, so a slot that sets the id again
    // unconditionally would loop.
    m_selectedFamilleId = id;
    emit selectedFamilleIdChanged();
}
