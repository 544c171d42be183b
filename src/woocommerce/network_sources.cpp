// Where the data holder reads the Cogilog VAT rates and the stored customer
// matches by default.
#include "woocommerce/network_manager.h"

#include "cogilog/connexion.h"
#include "cogilog/loaders.h"
#include "matching/database_manager.h"

NetworkManager::LecteurTauxTVA NetworkManager::lecteurTauxTVAParDefaut(AppSettings &settings, FileLogger &logger)
{
    // Called on a pool thread: the settings are read as one copy taken under
    // their lock.
    return [&settings, &logger]() -> std::optional<QList<TauxTVACogilog>> {
        try {
            QList<TauxTVACogilog> rates;
            // The connection routine logs its own failure.
            lireTauxTVACogilog(connecterCogilog(settings.snapshot(), logger), Binding<QList<TauxTVACogilog>>(rates), logger);
            return rates;
        } catch (const ConnexionError &) {
            return std::nullopt;
        }
    };
}

NetworkManager::VerificateurClientRapproche NetworkManager::verificateurClientRapprocheParDefaut(DatabaseManager &store)
{
    return [&store](qint64 id, const std::optional<WooStoreConfiguration> &shop) {
        return store.isClientWooMatched(id, shop);
    };
}
