/*
 * Sets screen flags for toolbar actions; both screen functions write the same four flags, so no
 * earlier choice stays set beside the new one.
 */
#include "app/navigation.h"

#include "app/app_settings.h"
#include "app/app_state.h"

namespace navigation {

// Both arguments false clear all four flags.
void setNavigation(AppState &state, bool matching, bool invoices)
{
    state.setRapprochement(matching);
    state.setProduits(false);
    state.setFactureWoo(invoices);
    state.setClients(false);
}

void showProduitsView(AppState &state)
{
    state.setRapprochement(false);
    state.setProduits(true);
    state.setClients(false);
    state.setFactureWoo(false);
}

void openPreferences(AppSettings &settings)
{
    settings.setAfficherPreferencesView(true);
}

} // namespace navigation
