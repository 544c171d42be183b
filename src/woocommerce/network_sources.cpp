// Where the data holder reads the Cogilog VAT rates and the stored customer
// matches by default.
#include "woocommerce/network_manager.h"

#include "cogilog/connexion.h"
#include "cogilog/loaders.h"
#include "matching/database_manager.h"

NetworkManager::LecteurTauxTVA NetworkManager::lecteurTauxTVAParDefaut(AppSettings &settings)
{
    // Called on a pool thread: the settings are read as one copy taken under
    // their lock.
    return [&settings]() -> LectureTauxTVA {
        try {
            QList<TauxTVACogilog> rates;
            QString erreur;
            // The connection routine logs its own failure.
            lireTauxTVACogilog(connecterCogilog(settings.snapshot()), Binding<QList<TauxTVACogilog>>(rates), &erreur);
            if (!erreur.isEmpty())
                return LectureTauxTVA(std::nullopt, erreur);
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
