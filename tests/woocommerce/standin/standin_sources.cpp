// Default sources of the data holder while the Cogilog readers and the
// matching store are being written: no VAT rates, no stored match.
#include "woocommerce/network_manager.h"

NetworkManager::LecteurTauxTVA NetworkManager::lecteurTauxTVAParDefaut(AppSettings &)
{
    return [] { return std::optional<QList<TauxTVACogilog>>(); };
}

NetworkManager::VerificateurClientRapproche NetworkManager::verificateurClientRapprocheParDefaut()
{
    return [](qint64, const std::optional<WooStoreConfiguration> &) { return false; };
}
