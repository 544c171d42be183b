#pragma once

class AppSettings;
class AppState;

// The actions of the toolbar's buttons, the only writers of the screen flags.
namespace navigation {

// rapprochement ← matching, produits ← false, factureWoo ← invoices, clients ← false.
void setNavigation(AppState &state, bool matching, bool invoices);
// rapprochement ← false, produits ← true, clients ← false, factureWoo ← false.
void showProduitsView(AppState &state);
// Presents the settings sheet.
void openPreferences(AppSettings &settings);

} // namespace navigation
