#include "cogilog/produits_view_models.h"

#include "cogilog/connexion.h"
#include "platform/console.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Runs fn on the GUI thread, later, unless target is gone by then. The guard
// is checked on the GUI thread, where the target is destroyed.
template <typename Target, typename Fn>
void surFilPrincipal(QPointer<Target> target, Fn fn)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, fn = std::move(fn)]() mutable {
            if (target)
                fn(*target);
        },
        Qt::QueuedConnection);
}

} // namespace

// ------------------------------------------------------ ModeleVueProduitsCogilog

ModeleVueProduitsCogilog::ModeleVueProduitsCogilog(QObject *parent) : QObject(parent) {}

void ModeleVueProduitsCogilog::setTextRecherche(const QString &text)
{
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
    chargerProduitsCogilog(statement, AppSettings::shared().snapshot());
}

void ModeleVueProduitsCogilog::chargerProduitsCogilog(const QString &statement, const AppSettingsSnapshot &settings)
{
    const QPointer<ModeleVueProduitsCogilog> self(this);
    pg::Connection connection;
    try {
        connection = connecterCogilog(settings);
    } catch (const ConnexionError &) {
        surFilPrincipal(self, [](ModeleVueProduitsCogilog &m) {
            m.publierProduits({});
            m.publierErreur(QStringLiteral("Impossible de se connecter à la base de données de Cogilog."));
        });
        return;
    }

    QList<ProduitsChoixCogilog> produits;
    try {
        pg::Statement prepared(connection, statement);
        pg::Cursor cursor = prepared.execute();
        while (const std::optional<pg::Row> row = cursor.next()) {
            if (row->columnCount() < 3 || row->isNull(0) || row->isNull(1) || row->isNull(2))
                continue;
            const std::optional<qint64> id = pg::parseInteger(row->value(1)->toUtf8());
            if (!id)
                continue;
            produits.append(ProduitsChoixCogilog{*id, row->text(0), row->text(2)});
        }
        cursor.close();
    } catch (const pg::Error &error) {
        const QString message = QStringLiteral("Erreur lors de l'exécution des requêtes: ") + error.description();
        surFilPrincipal(self, [message](ModeleVueProduitsCogilog &m) { m.publierErreur(message); });
    }
    connection.close();
    surFilPrincipal(self, [produits](ModeleVueProduitsCogilog &m) { m.publierProduits(produits); });
}

// --------------------------------------------------------- ModeleProduitsTavelin

ModeleProduitsTavelin::ModeleProduitsTavelin(QObject *parent) : QObject(parent) {}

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
    return inclureIndisponibles ? requeteTousProduits : requeteProduitsDisponibles;
}

void ModeleProduitsTavelin::chargerProduits(bool inclureIndisponibles)
{
    chargerProduits(inclureIndisponibles, AppSettings::shared().snapshot());
}

void ModeleProduitsTavelin::chargerProduits(bool inclureIndisponibles, const AppSettingsSnapshot &settings)
{
    const QPointer<ModeleProduitsTavelin> self(this);
    surFilPrincipal(self, [](ModeleProduitsTavelin &m) { m.setEstChargeCogi(false); });

    auto produits = std::make_shared<QList<ProduitCogilog>>();
    std::optional<pg::Connection> connection =
        connecterCogilogOuSignaler(settings, [self](const QString &message) {
            surFilPrincipal(self, [message](ModeleProduitsTavelin &m) {
                m.setConnAlertMessage(message);
                m.setEstChargeCogi(true);
            });
        });
    if (!connection)
        return;

    auto owned = std::make_shared<pg::Connection>(std::move(*connection));
    const QString statement = requete(inclureIndisponibles);
    (void)QtConcurrent::run(QThreadPool::globalInstance(), [self, owned, statement, produits] {
        const std::optional<QString> failure = executerRequeteProduits(std::move(*owned), statement, produits);
        if (failure) {
            const QString message = QStringLiteral("Erreur lors de la requête : ") + *failure;
            surFilPrincipal(self, [message](ModeleProduitsTavelin &m) {
                m.m_errorMessage = message;
                emit m.errorMessageChanged();
            });
        }
        surFilPrincipal(self, [produits](ModeleProduitsTavelin &m) {
            m.m_produits = *produits;
            emit m.produitsChanged();
            QTimer::singleShot(delaiChargeMs, &m, [&m] { m.setEstChargeCogi(true); });
        });
    });
}

std::optional<QString> executerRequeteProduits(pg::Connection connection, const QString &statement,
                                               const std::shared_ptr<QList<ProduitCogilog>> &produits)
{
    std::optional<QString> failure;
    try {
        pg::Statement prepared(connection, statement);
        pg::Cursor cursor = prepared.execute();
        while (const std::optional<pg::Row> row = cursor.next()) {
            try {
                ProduitCogilog produit;
                produit.id = row->integer(0);
                produit.nom = row->text(1);
                produit.code = row->text(2);
                produit.idfamille = row->integer(3);
                produit.prix = row->decimal(4);
                produit.stock = row->integer(5);
                produits->append(produit);
            } catch (const pg::Error &error) {
                console::print(QStringLiteral("Erreur lors de la requête : ") + error.description());
            }
        }
        cursor.close();
    } catch (const pg::Error &error) {
        failure = error.description();
    }
    connection.close();
    return failure;
}

// ------------------------------------------------------------ ProductsViewModel

ProductsViewModel::ProductsViewModel(AppSettings &appSettings, QObject *parent)
    : QObject(parent), m_appSettings(appSettings)
{
}

void ProductsViewModel::setSelectedFamilleId(qint64 id)
{
    m_selectedFamilleId = id;
    emit selectedFamilleIdChanged();
}
