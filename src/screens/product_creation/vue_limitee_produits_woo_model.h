#pragma once

// The product creation screen: the recent products of the active shop, their
// diagnosis against the local Cogilog catalogue copy and the recorded
// matches, the operator's choices per product, the Cogilog product import
// file and the direct match of one product.

#include "app/app_settings.h"
#include "app/dialogs.h"
#include "records/cogilog_rows.h"
#include "records/matches.h"
#include "records/product.h"
#include "screens/product_creation/import_produits.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUuid>

#include <functional>
#include <optional>

struct Services;
class NetworkManager;
class ProduitsTableModel;
class Run;
struct ProductCorrespondanceRow;

// A result or refusal shown in the screen's one alert. A fresh id per alert,
// so that two identical texts still show twice.
struct ProductDirectRapprochementFeedback {
    QUuid id;
    QString title;
    QString message;
};

// A direct match waiting for the operator's confirmation.
struct ProductDirectRapprochementRequest {
    QUuid id;
    ProduitsWoo produit;
    ProductCreationAssessment diagnostic;
    QString message;
};

// The confirmation text of a direct match for an assessment.
QString texteConfirmationRapprochement(const ProductCreationAssessment &diagnostic);

// The title and message shown after a direct match was recorded.
struct RetourRapprochement {
    QString title;
    QString message;
};
RetourRapprochement retourRapprochementEnregistre(const ProductCorrespondanceRow &row, bool fichierEcrit);

// The direct-match button of a row: a Cogilog target, at most one linked
// shop, a state that asks for a match.
bool rapprochementDirectPossible(const ProductCreationAssessment &diagnostic);

// "%.2f%%" of a VAT rate: 20 gives "20.00%".
QString libelleTauxTVA(double taux);
// The shortest text that reads back to the rate, with at least one decimal: "20.0", "5.5".
QString texteTauxTVA(double taux);

class VueLimiteeProduitsWooModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int nombreDeProduits READ nombreDeProduits NOTIFY etatChanged)
    Q_PROPERTY(bool afficheBoutonCreatProd READ afficheBoutonCreatProd NOTIFY etatChanged)
    Q_PROPERTY(bool afficheBoutonEmplacementFichier READ afficheBoutonEmplacementFichier NOTIFY etatChanged)
    Q_PROPERTY(bool analyseCatalogueEnCours READ analyseCatalogueEnCours NOTIFY etatChanged)
    Q_PROPERTY(bool diagnosticProduitsEnCours READ diagnosticProduitsEnCours NOTIFY etatChanged)
    Q_PROPERTY(bool showCreationConfirmation READ showCreationConfirmation NOTIFY etatChanged)
    Q_PROPERTY(bool generationFichierEnCours READ generationFichierEnCours NOTIFY etatChanged)

public:
    using Diagnostics = QHash<qint64, ProductCreationAssessment>;

    // The work that leaves the GUI thread; tests may replace it.
    struct Sources {
        // Replaces the store's copy of the Cogilog products.
        std::function<void(const AppSettingsSnapshot &)> rafraichirCatalogue;
        std::function<Diagnostics(const QList<ProduitsWoo> &, const WooStoreConfiguration &)> calculerDiagnostics;
        // The Cogilog families; throws when Cogilog cannot be read.
        std::function<QList<FamilleCogilog>(const AppSettingsSnapshot &)> lireFamilles;
    };

    static constexpr double largeurTableauProduits = 1370;
    static inline const QString placeholderFamille = QStringLiteral("Choisir une famille");

    explicit VueLimiteeProduitsWooModel(Services &services, QObject *parent = nullptr);
    ~VueLimiteeProduitsWooModel() override;

    Sources sourcesParDefaut() const;
    void setSources(Sources sources);

    NetworkManager &networkManager() const { return *m_networkManager; }
    ProduitsTableModel *lignes() const { return m_lignes; }
    AppSettings &appSettings() const;

    // State.
    int nombreDeProduits() const { return m_nombreDeProduits; }
    const QSet<qint64> &selectedProd() const { return m_selectedProd; }
    bool afficheBoutonCreatProd() const { return m_afficheBoutonCreatProd; }
    bool afficheBoutonEmplacementFichier() const { return m_afficheBoutonEmplacementFichier; }
    std::optional<QString> lastGeneratedImportFileName() const { return m_lastGeneratedImportFileName; }
    bool analyseCatalogueEnCours() const { return m_analyseCatalogueEnCours; }
    bool diagnosticProduitsEnCours() const { return m_diagnosticProduitsEnCours; }
    bool showCreationConfirmation() const { return m_showCreationConfirmation; }
    const std::optional<ProductDirectRapprochementRequest> &directRapprochementRequest() const
    {
        return m_directRapprochementRequest;
    }
    const std::optional<ProductDirectRapprochementFeedback> &directRapprochementFeedback() const
    {
        return m_directRapprochementFeedback;
    }
    const Diagnostics &productAssessments() const { return m_productAssessments; }
    QUuid diagnosticRequestID() const { return m_diagnosticRequestID; }
    bool generationFichierEnCours() const { return m_generationFichierEnCours; }
    // The families offered by the pickers: the placeholder (id 0) first.
    const QList<FamilleCogilog> &famillesCogilog() const { return m_famillesCogilog; }

    // Shop, loading and diagnosis.
    QString nomBoutiqueActive() const;
    void choisirBoutique(const QString &storeID);
    void reinitialiserEcranProduits();
    void afficherProduitsRecents(int count);
    void lancerDiagnosticProduits();
    void surChangementEstCharge(bool estCharge);
    ProductCreationAssessment diagnosticPourProduit(const ProduitsWoo &product) const;
    static QSet<qint64> filtrerSelectionNouveaux(const QSet<qint64> &selection, const Diagnostics &assessments);

    // Reads the Cogilog families of the pickers (each load does).
    void chargerFamilles();

    // Rows (by index in the loaded list).
    std::optional<ProduitsWoo> produitA(int index) const;
    qint64 familleChoisie(qint64 productID) const;
    qint64 tauxTVAChoisi(qint64 productID) const;
    void choisirFamille(int index, qint64 familleID);
    void choisirTauxTVA(int index, qint64 tauxID, double taux);
    QString compteVentes(int index) const;
    QString compteAchats(int index) const;
    void setCompteVentes(int index, const QString &text);
    void setCompteAchats(int index, const QString &text);
    bool selectionProduit(qint64 productID) const { return m_selectedProd.contains(productID); }
    void setSelectionProduit(qint64 productID, bool selected);
    // The tick: a new product with a family.
    bool produitCochable(const ProduitsWoo &product) const;
    QString aideCoche(const ProduitsWoo &product) const;
    // The name of the chosen family, when it is among the families read.
    std::optional<QString> nomFamilleChoisie(qint64 productID) const;

    // Product import file.
    void demanderConfirmationCreation();
    void creerProduitsSelectionnes();
    std::optional<ProduitsWoo> produitExportable(qint64 productID) const;
    QList<ProduitsWoo> produitsExportables(const QList<qint64> &ids) const;
    QString nomFichierCreationProduits() const;
    static QString urlDossierDocuments();

    // Direct match.
    void demanderRapprochementDirect(const ProduitsWoo &product, const ProductCreationAssessment &diagnostic);
    void confirmerRapprochementDirect();
    void annulerRapprochementDirect();

    // Texts and visibility the view shows.
    QString texteBoutique() const;
    QString legendeDiagnostic() const;
    bool chargementVisible() const;
    QString texteChargement() const;
    // Why the table is empty when a load could not even start.
    std::optional<QString> texteTableauVide() const;
    QString libelleBoutonCreationProduits() const;
    QString libelleBoutonEmplacementFichier() const;
    bool banniereVisible() const;
    void actionOuvrirDossierDocuments();

signals:
    // Any change of the screen state.
    void etatChanged();
    void famillesChanged();
    void diagnosticsChanged();

private:
    void changer();
    void montrerRetour(const QString &title, const QString &message);
    void terminerAnalyseCatalogue();
    void echecLectureTVA(const QString &raison);
    void appliquerDiagnostics(const QUuid &requestID, const QString &storeID, const Diagnostics &result);
    QString boutiqueDesChoix() const;
    void ecrireProduit(int index, const std::function<void(ProduitsWoo &)> &change);
    void mettreAJourBoutonCreation();
    // Product import file steps.
    void finirGeneration();
    bool memeBoutique(const QString &storeID) const;
    void construireFichier(const WooStoreConfiguration &shop, const QList<ProduitAExporter> &items, bool conversion,
                           const TauxParClasse &taux, const QString &folder, const QString &name);
    void enregistrerFichierCreation(const WooStoreConfiguration &shop, const ContenuFichierCreation &contenu,
                                    const QString &folder, const QString &name);
    // Direct match steps.
    void terminerRapprochementDirect(const WooStoreConfiguration &shop,
                                     const std::optional<ProductCorrespondanceRow> &row, const ProduitsWoo &product);
    void appliquerRapprochement(const ProductCorrespondanceRow &row, const ProduitsWoo &product,
                                const QString &fileName, bool written);

    Services &m_services;
    // Its alerts go over the window that shows it.
    ScreenDialogs m_dialogs;
    Sources m_sources;
    // Catalogue refreshes and diagnoses run one at a time, in order. It may
    // outlive the screen until its last work ends.
    QThreadPool *m_fileSerie;

    int m_nombreDeProduits = 10;
    NetworkManager *m_networkManager;
    QSet<qint64> m_selectedProd;
    bool m_afficheBoutonCreatProd = false;
    bool m_afficheBoutonEmplacementFichier = false;
    std::optional<QString> m_lastGeneratedImportFileName;
    bool m_analyseCatalogueEnCours = false;
    std::optional<QString> m_erreurTVA;
    bool m_diagnosticProduitsEnCours = false;
    bool m_showCreationConfirmation = false;
    std::optional<ProductDirectRapprochementRequest> m_directRapprochementRequest;
    std::optional<ProductDirectRapprochementFeedback> m_directRapprochementFeedback;
    Diagnostics m_productAssessments;
    QUuid m_diagnosticRequestID;
    bool m_generationFichierEnCours = false;
    QList<FamilleCogilog> m_famillesCogilog;

    Run *m_runCatalogue;
    Run *m_runDiagnostic;
    Run *m_runFamilles;
    Run *m_runFichier;
    ProduitsTableModel *m_lignes;
};
