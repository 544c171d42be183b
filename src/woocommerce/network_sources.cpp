// Where the data holder reads the Cogilog VAT rates and the stored customer
// matches by default.
#include "woocommerce/network_manager.h"

#include "cogilog/connexion.h"
#include "cogilog/loaders.h"
#include "store/database_manager.h"

NetworkManager::LecteurTauxTVA NetworkManager::lecteurTauxTVAParDefaut(AppSettings &settings, FileLogger &logger)
{
    // Called on a pool thread: the settings are read as one copy taken under
    // their lock.
    return [&settings, &logger]() -> LectureTauxTVA {
        try {
            QList<TauxTVACogilog> rates;
            // The connection routine logs its own failure.
            const BilanChargement bilan = lireTauxTVACogilog(connecterCogilog(settings.snapshot(), logger),
                                                             Binding<QList<TauxTVACogilog>>(rates), logger);
            if (bilan.erreur)
                return LectureTauxTVA(std::nullopt, *bilan.erreur);
            return LectureTauxTVA(rates);
        } catch (const ConnexionError &e) {
            return LectureTauxTVA(std::nullopt, e.localizedDescription());
        }
    };
}

NetworkManager::VerificateurClientRapproche NetworkManager::verificateurClientRapprocheParDefaut(DatabaseManager &store)
{
    return [&store](qint64 id, const std::optional<WooStoreConfiguration> &shop) {
        return store.isClientWooMatched(id, shop);
    };
}
