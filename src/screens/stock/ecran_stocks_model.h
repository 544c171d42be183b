#pragma once

// The stock screen without its widgets: the Cogilog product list with its
// search, family, toggle and sort; the lookup of the selected product's shop
// counterpart; the comparison of stocks and prices; the single pushes after
// confirmation; the bulk runs with their alerts. Every state change happens
// on the GUI thread; Cogilog reads and long jobs go through the run object,
// shop requests through the shop client, alerts through the dialog seam.

#include "app/dialogs.h"
#include "cogilog/produits_view_models.h"
#include "platform/run.h"
#include "records/cogilog_rows.h"
#include "records/decimal.h"
#include "records/product.h"
#include "records/store_configuration.h"
#include "screens/stock/produits_stock_model.h"
#include "screens/stock/synchronisation_groupee.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

struct Services;
class AppSettings;
class ChargeurImage;
class Desktop;
class Dialogs;
class FileLogger;
class ShopApi;
class ShopClient;

class EcranStocksModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool estChargeCogi READ estChargeCogi NOTIFY chargementChanged)
    Q_PROPERTY(QString textRecherche READ textRecherche WRITE setTextRecherche NOTIFY listeChanged)
    Q_PROPERTY(QString colonneDeTri READ colonneDeTri NOTIFY listeChanged)
    Q_PROPERTY(bool ordreDeTri READ ordreDeTri NOTIFY listeChanged)
    Q_PROPERTY(bool statusProduitIndisponible READ statusProduitIndisponible WRITE basculerProduitsIndisponibles NOTIFY
                   listeChanged)
    Q_PROPERTY(bool equivalenceProduit READ equivalenceProduit NOTIFY panneauChanged)
    Q_PROPERTY(bool wooEstAffiche READ wooEstAffiche NOTIFY panneauChanged)
    Q_PROPERTY(bool estCharge READ estCharge NOTIFY panneauChanged)
    Q_PROPERTY(bool estMAJStock READ estMAJStock NOTIFY synchroChanged)
    Q_PROPERTY(bool estMAJPrix READ estMAJPrix NOTIFY synchroChanged)

public:
    enum class ActiveAlerte { MajStock, MajPrix, MajTermineeStock, MajTermineePrix };

    static constexpr int delaiChargeMs = 1500;

    explicit EcranStocksModel(const Services &services, QObject *parent = nullptr);
    ~EcranStocksModel() override;

    // ---- The list (left column)
    ProduitsStockModel *listeProduits() { return &m_liste; }
    ProductsViewModel *viewModel() { return &m_viewModel; }
    bool estChargeCogi() const { return m_estChargeCogi; }
    std::optional<QString> connAlertMessage() const { return m_connAlertMessage; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    // How many Cogilog products the last load could not list, and why ("3
    // produits Cogilog illisibles ignorés : …"); empty when none. Changes
    // with the loading state.
    QString produitsIgnores() const { return m_produitsIgnores; }
    QString textRecherche() const { return m_textRecherche; }
    QString colonneDeTri() const { return m_colonneDeTri; }
    bool ordreDeTri() const { return m_ordreDeTri; }
    bool statusProduitIndisponible() const { return m_statusProduitIndisponible; }
    std::optional<qint64> selectedProduitIndex() const { return m_selectedProduitIndex; }
    const QList<FamilleCogilog> &famillesCogilog() const { return m_familles; }

    // Each time the stock screen comes into view: products, families and the
    // shop's tax-inclusion setting.
    void chargerEcranStocks();
    void chargerProduits(bool inclureIndisponibles);
    void chargerFamilles();
    void effacerAlerteConnexion();
    void setTextRecherche(const QString &text);
    void trierParColonne(const QString &titre);
    void trierParColonneIndex(int index);
    void basculerProduitsIndisponibles(bool nouvelleValeur);
    void choisirFamille(qint64 idFamille);

    // ---- The lookup
    void selectionnerProduitCogilog(const ProduitCogilog &produit);
    void selectionnerLigne(int row);
    void chercherPrixInclutTaxe();

    // ---- The middle panel
    bool equivalenceProduit() const { return m_equivalenceProduit; }
    // Why the selected product shows no counterpart: the lookup failed, or
    // its code designates two shop products; nothing when it simply has none.
    std::optional<QString> raisonSansEquivalent() const { return m_raisonSansEquivalent; }
    // The text of the no-counterpart box.
    QString texteSansEquivalent() const;
    bool boutMajEstAffiche() const { return m_boutMajEstAffiche; }
    qint64 stockCogilog() const { return m_stockCogilog; }
    Decimal prixCogilog() const { return m_prixCogilog; }
    bool estCharge() const { return m_estCharge; }
    bool wooEstAffiche() const { return m_wooEstAffiche; }
    qint64 idProduitVar() const { return m_idProduitVar; }
    qint64 idProduitGeneral() const { return m_idProduitGeneral; }
    qint64 idProduit() const { return m_idProduit; }
    std::optional<QString> productName() const { return m_productName; }
    std::optional<qint64> stock() const { return m_stock; }
    std::optional<QString> productDescriptionCourte() const { return m_productDescriptionCourte; }
    // The short description as plain text (empty without one).
    QString descriptionTexte() const { return m_descriptionTexte; }
    const QList<ProductImage> &imageProduit() const { return m_imageProduit; }
    std::optional<QString> lienVersLeProduit() const { return m_lienVersLeProduit; }
    const std::optional<ProduitsWoo> &produitWoo() const { return m_produitWoo; }
    std::optional<bool> inclutTaxe() const { return m_inclutTaxe; }
    std::optional<Decimal> tauxTVAProduit() const { return m_tauxTVAProduit; }
    bool isStockMaj() const { return m_isStockMaj; }
    bool isTarifMaj() const { return m_isTarifMaj; }
    bool isShowingConfirmation() const { return m_isShowingConfirmation; }
    bool isShowingConfirmationTarif() const { return m_isShowingConfirmationTarif; }
    bool estPresse() const { return m_estPresse; }
    ChargeurImage *image() const { return m_image; }

    // What the panel shows.
    bool afficheDetails() const { return m_wooEstAffiche && m_equivalenceProduit; }
    std::optional<Decimal> prixWooHT() const;
    bool sectionPrixVisible() const;
    bool boutonMajStockVisible() const;
    bool boutonMajPrixVisible() const;
    QString texteStockWoo() const;
    QString textePrixWoo() const;
    // The edit page of the counterpart (none while idProduit is 0).
    std::optional<QString> lienModificationProduit() const;
    // Opens the address in the browser when it is an http(s) address.
    void ouvrirDansNavigateur(const QString &adresse);
    // The address could not be opened: said in the panel until the next
    // link or product.
    void lienNonOuvert(const QString &adresse);
    QString messageLien() const { return m_messageLien; }
    void basculerEstPresse();
    void setLocale(const QLocale &locale);
    QLocale locale() const { return m_locale; }

    // ---- Single pushes (confirmation through the dialog seam)
    void demanderMajStock();
    void demanderMajPrix();
    void confirmerMajStock();
    void confirmerMajPrix();

    // ---- Bulk runs (right column)
    bool estMAJStock() const { return m_estMAJStock; }
    bool estMAJPrix() const { return m_estMAJPrix; }
    bool showAlert() const { return m_showAlert; }
    std::optional<ActiveAlerte> activeAlerte() const { return m_activeAlerte; }
    QString messageMAJ() const { return m_messageMAJ; }
    QString progressionStock() const { return m_progressionStock; }
    QString progressionPrix() const { return m_progressionPrix; }
    Run *runStock() { return &m_runStock; }
    Run *runPrix() { return &m_runPrix; }
    void demanderConfirmationSynchro(ActiveAlerte alerte);
    void majTousLesStocks();
    void majTousLesPrix();

signals:
    void chargementChanged();
    void produitsChanged();
    void connAlertMessageChanged();
    void listeChanged();
    void famillesChanged();
    void panneauChanged();
    void synchroChanged();

private:
    WooStoreConfiguration boutique() const;
    ShopApi api() const;
    void setEstChargeCogi(bool value);
    void setConnAlertMessage(const std::optional<QString> &message);
    struct Recherche;
    void chercherProduitWoo(const QString &code);
    void chargerProduitWooParID(const std::shared_ptr<Recherche> &recherche);
    void chargerProduitWooParSKU(const std::shared_ptr<Recherche> &recherche);
    void resoudreRecherche(const std::shared_ptr<Recherche> &recherche);
    void appliquerProduitWoo(const ProduitsWoo &p);
    void chercherTauxTVA(const QString &classe);
    void chargerProduitParent(qint64 parentId);
    void setDescription(const std::optional<QString> &html);
    void echecMiseAJour(const QString &titre, const QString &texte, const QString &raison);
    void lancerSynchro(SynchronisationGroupee::Genre genre);
    void terminerSynchro(SynchronisationGroupee::Genre genre, const ResultatSynchro &resultat);
    void alerteSynchronisation();

    AppSettings &m_settings;
    FileLogger &m_logger;
    // Its alerts go over the window that shows it.
    ScreenDialogs m_dialogs;
    ShopClient &m_shop;
    Desktop &m_desktop;

    ProduitsStockModel m_liste;
    ProductsViewModel m_viewModel;
    Run m_runProduits;
    Run m_runFamilles;
    Run m_runStock;
    Run m_runPrix;
    quint64 m_generationChargement = 0;

    bool m_estChargeCogi = false;
    std::optional<QString> m_connAlertMessage;
    std::optional<QString> m_errorMessage;
    QString m_produitsIgnores;
    QString m_textRecherche;
    QString m_colonneDeTri;
    bool m_ordreDeTri = true;
    bool m_statusProduitIndisponible = false;
    std::optional<qint64> m_selectedProduitIndex;
    QList<FamilleCogilog> m_familles;

    // Lookup: answers of an earlier selection are dropped.
    quint64 m_generation = 0;
    quint64 m_generationTaxe = 0;
    quint64 m_generationTaux = 0;
    bool m_inclutTaxeLu = false;

    bool m_equivalenceProduit = true;
    std::optional<QString> m_raisonSansEquivalent;
    bool m_boutMajEstAffiche = false;
    qint64 m_stockCogilog = 0;
    bool m_estCharge = false;
    bool m_wooEstAffiche = false;
    qint64 m_idProduitVar = 0;
    std::optional<QString> m_productName;
    QString m_messageLien;
    std::optional<qint64> m_stock;
    std::optional<QString> m_productDescriptionCourte;
    QString m_descriptionTexte;
    QList<ProductImage> m_imageProduit;
    std::optional<QString> m_lienVersLeProduit;
    bool m_estMAJStock = false;
    bool m_estMAJPrix = false;
    bool m_showAlert = false;
    std::optional<ActiveAlerte> m_activeAlerte;
    bool m_isStockMaj = false;
    bool m_isShowingConfirmation = false;
    bool m_estPresse = false;
    qint64 m_idProduitGeneral = 0;
    qint64 m_idProduit = 0;
    QString m_messageMAJ;
    Decimal m_prixCogilog;
    std::optional<ProduitsWoo> m_produitWoo;
    bool m_isTarifMaj = false;
    bool m_isShowingConfirmationTarif = false;
    std::optional<bool> m_inclutTaxe;
    std::optional<Decimal> m_tauxTVAProduit;

    QString m_progressionStock;
    QString m_progressionPrix;
    ChargeurImage *m_image;
    QLocale m_locale;
};
