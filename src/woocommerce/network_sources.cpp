// Where the data holder reads the Cogilog VAT rates and the stored customer
// matches by default.
#include "woocommerce/network_manager.h"

#include "cogilog/loaders.h"
#include "store/database_manager.h"

NetworkManager::LecteurTauxTVA NetworkManager::lecteurTauxTVAParDefaut(AppSettings &settings, FileLogger &logger)
{
    // Called on a pool thread: the settings are read as one copy taken under
    // their lock.
    return [&settings, &logger] { return lireTauxTVA(settings.snapshot(), logger); };
}

NetworkManager::VerificateurClientRapproche NetworkManager::verificateurClientRapprocheParDefaut(DatabaseManager &store)
{
    return [&store](qint64 id, const std::optional<WooStoreConfiguration> &shop) {
        return store.isClientWooMatched(id, shop);
    };
}
