/*
 * Drives a stock screen that sets Cogilog products beside their WooCommerce counterparts. Products
 * and families are read in background runs; choosing a row starts shop lookups whose answers are
 * gathered, resolved to one product and then shown with its tax rate, image and description. From
 * there the stock or price can be pushed for that product or for the filtered list, after a
 * confirmation. Counters guard the product load, the lookups and the tax setting: a callback keeps
 * the value it started with and drops its answer when the member has moved on.
 */
#include "screens/stock/ecran_stocks_model.h"

#include "app/app_settings.h"
#include "app/dialogs.h"
#include "app/file_logger.h"
#include "app/services.h"
#include "cogilog/binding.h"
#include "cogilog/connexion.h"
#include "cogilog/loaders.h"
#include "platform/console.h"
#include "platform/desktop.h"
#include "records/tax.h"
#include "screens/stock/chargeur_image.h"
#include "screens/stock/resolution_code.h"
#include "screens/stock/stock_rules.h"
#include "woocommerce/shop_api.h"

#include <QTimer>

#include <memory>

namespace {

struct ChargeProduits {
    ProduitsStockModel::Prepares produits;
    std::optional<QString> erreur;
    QString ignores;
};

} // namespace

EcranStocksModel::EcranStocksModel(const Services &services, QObject *parent)
    : QObject(parent)
    , m_settings(services.settings)
    , m_logger(services.logger)
    , m_dialogs(services.dialogs, this)
    , m_shop(services.shop)
    , m_desktop(services.desktop)
    , m_viewModel(services.settings)
    , m_colonneDeTri(stock::colonneDesignation)
    , m_image(new ChargeurImage(services.shop, this))
{
    // Entry 0 is the prompt of the family list; chargerFamilles puts it back before each load, so
    // the list has an entry even when the load fails.
    m_familles = {FamilleCogilog{0, QStringLiteral("Choisir une famille")}};
    // A system without a locale of its own has no currency: the screen is
    // French, so are its amounts.
    if (m_locale.language() == QLocale::C)
        setLocale(QLocale(QLocale::French, QLocale::France));
    // The chosen family lives in the view model, and this connection is what carries it to the
    // list filter. That is why choisirFamille only writes the view model and does not touch the
    // list.
    connect(&m_viewModel, &ProductsViewModel::selectedFamilleIdChanged, this, [this] {
        m_liste.setFamille(m_viewModel.selectedFamilleId());
        emit listeChanged();
    });
}

EcranStocksModel::~EcranStocksModel() = default;

WooStoreConfiguration EcranStocksModel::boutique() const
{
    // Read again at each call, so a request uses the store active when it is made. Without an
    // active store a default configuration is returned, not an error.
    return m_settings.activeStore().value_or(WooStoreConfiguration());
}

ShopApi EcranStocksModel::api() const
{
    return ShopApi(m_shop, boutique());
}

// ------------------------------------------------------------------ The list

void EcranStocksModel::setEstChargeCogi(bool value)
{
    m_estChargeCogi = value;
    emit chargementChanged();
}

void EcranStocksModel::setConnAlertMessage(const std::optional<QString> &message)
{
    m_connAlertMessage = message;
    emit connAlertMessageChanged();
}

void EcranStocksModel::chargerEcranStocks()
{
    chargerProduits(m_statusProduitIndisponible);
    chargerFamilles();
    chercherPrixInclutTaxe();
}

void EcranStocksModel::chargerProduits(bool inclureIndisponibles)
{
    // Each load takes a new number, and the result and the delayed flag below compare against it.
    // If the user toggles the unavailable products twice quickly, load 1 comes back with 1 against
    // a member at 2 and is dropped, leaving the list to load 2.
    const quint64 generation = ++m_generationChargement;
    setEstChargeCogi(false);
    // The worker gets copies of the settings and the statement instead of reading the model, which
    // may change meanwhile. The logger is passed by address and has to outlive the run.
    const AppSettingsSnapshot settings = m_settings.snapshot();
    const QString statement = ModeleProduitsTavelin::requete(inclureIndisponibles);
    FileLogger *logger = &m_logger;
    m_runProduits.start<ChargeProduits>(
        [settings, statement, logger](const RunContext &) {
            pg::Connection connection = connecterCogilog(settings, *logger);
            auto produits = std::make_shared<QList<ProduitCogilog>>();
            ChargeProduits charge;
            BilanChargement bilan;
            charge.erreur = executerRequeteProduits(std::move(connection), statement, produits, bilan, *logger);
            charge.ignores = bilan.message(QStringLiteral("produit Cogilog"), QStringLiteral("produits Cogilog"));
            charge.produits = ProduitsStockModel::preparer(std::move(*produits));
            return charge;
        },
        [this, generation](const RunResult<ChargeProduits> &result) {
            if (generation != m_generationChargement)
                return;
            // A run that fails, for instance without a database connection, ends here with an
            // alert and the list left as it was. A query error returned by the worker takes the
            // other path: the run succeeds and carries the error in erreur beside the rows.
            if (!result.ok()) {
                if (result.cancelled)
                    return;
                const QString message = result.error.value_or(QString());
                setConnAlertMessage(message);
                // The flag means that the load has ended, not that it succeeded; without this the
                // screen would stay in its loading state after a failure.
                setEstChargeCogi(true);
                DialogRequest alerte;
                alerte.kind = DialogRequest::Kind::Warning;
                alerte.title = QStringLiteral("Connexion à la base de données");
                alerte.message = message;
                alerte.buttons = {{QStringLiteral("OK"), DialogButton::Role::Cancel}};
                // Dismissed in any way, the alert clears the message.
                m_dialogs.show(alerte, [self = QPointer<EcranStocksModel>(this)](int) {
                    if (self)
                        self->effacerAlerteConnexion();
                });
                return;
            }
            m_liste.setProduits(result.value->produits);
            m_produitsIgnores = result.value->ignores;
            if (result.value->erreur) {
                m_errorMessage = QStringLiteral("Erreur lors de la requête : ") + *result.value->erreur;
                console::print(*m_errorMessage);
            }
            emit produitsChanged();
            // The list is published first and the flag follows after delaiChargeMs. A reload
            // started within that delay lowers the flag again, so the number is checked once more;
            // otherwise the old timer would announce the new load as finished.
            QTimer::singleShot(delaiChargeMs, this, [this, generation] {
                if (generation == m_generationChargement)
                    setEstChargeCogi(true);
            });
        });
}

void EcranStocksModel::chargerFamilles()
{
    // Reset before the load starts, since the result is appended: without it a second call would
    // show the families twice.
    m_familles = {FamilleCogilog{0, QStringLiteral("Choisir une famille")}};
    emit famillesChanged();
    const AppSettingsSnapshot settings = m_settings.snapshot();
    FileLogger *logger = &m_logger;
    m_runFamilles.start<QList<FamilleCogilog>>(
        [settings, logger](const RunContext &) {
            pg::Connection connection = connecterCogilog(settings, *logger);
            QList<FamilleCogilog> familles;
            lireFamillesCogilog(std::move(connection), Binding<QList<FamilleCogilog>>(familles), *logger);
            return familles;
        },
        [this](const RunResult<QList<FamilleCogilog>> &result) {
            // A failed connection leaves the single entry.
            if (!result.ok())
                return;
            m_familles.append(*result.value);
            emit famillesChanged();
        });
}

void EcranStocksModel::effacerAlerteConnexion()
{
    setConnAlertMessage(std::nullopt);
}

void EcranStocksModel::setTextRecherche(const QString &text)
{
    m_textRecherche = text;
    m_liste.setRecherche(text);
    emit listeChanged();
}

void EcranStocksModel::trierParColonne(const QString &titre)
{
    // A new column starts with m_ordreDeTri true, and the same column again reverses it. Starting
    // on the designation column, a click on another title gives true, a second click on that title
    // false, and a third true again.
    if (titre != m_colonneDeTri) {
        m_colonneDeTri = titre;
        m_ordreDeTri = true;
    } else {
        m_ordreDeTri = !m_ordreDeTri;
    }
    m_liste.setTri(m_colonneDeTri, m_ordreDeTri);
    emit listeChanged();
}

void EcranStocksModel::trierParColonneIndex(int index)
{
    if (index >= 0 && index < stock::colonnes().size())
        trierParColonne(stock::colonnes().at(index));
}

void EcranStocksModel::basculerProduitsIndisponibles(bool nouvelleValeur)
{
    if (nouvelleValeur == m_statusProduitIndisponible)
        return;
    m_statusProduitIndisponible = nouvelleValeur;
    emit listeChanged();
    chargerProduits(nouvelleValeur);
}

void EcranStocksModel::choisirFamille(qint64 idFamille)
{
    m_viewModel.setSelectedFamilleId(idFamille);
}

// ---------------------------------------------------------------- The lookup

void EcranStocksModel::selectionnerLigne(int row)
{
    // A row without a product leaves the current selection untouched.
    if (const std::optional<ProduitCogilog> produit = m_liste.produitALaLigne(row))
        selectionnerProduitCogilog(*produit);
}

void EcranStocksModel::selectionnerProduitCogilog(const ProduitCogilog &produit)
{
    // Moving the number first makes the answers still awaited for the previous product stale:
    // lookups, rate and parent description. It also outdates m_generationTaux, so the earlier
    // product's rate cannot serve this one. The lookups started below capture the new value, so
    // this must stay ahead of chercherProduitWoo.
    ++m_generation;
    m_boutMajEstAffiche = false;
    m_messageLien.clear();
    m_stockCogilog = produit.stock;
    m_prixCogilog = produit.prix;
    m_equivalenceProduit = true;
    chercherProduitWoo(produit.code);
    m_selectedProduitIndex = produit.id;
    m_liste.setSelection(produit.id);
    emit listeChanged();
    emit panneauChanged();
}

namespace {

// Whether a failed id request only says that the shop has no product of that
// id (WooCommerce answers 404 with an "…invalid_id" code).
template <typename T>
bool produitInconnu(const ShopReply<T> &reply)
{
    // The status alone is not enough: a 404 also comes back when the address itself is unknown to
    // the site, with another code. Such an answer says nothing about the product, so it is treated
    // as a failed lookup and blocks the resolution.
    return reply.error && reply.error->kind == ShopError::Kind::HttpStatus && reply.error->httpStatus == 404
        && reply.shopCode.endsWith(QStringLiteral("invalid_id"));
}

} // namespace

// The two lookups of one code, gathered before the code is resolved.
struct EcranStocksModel::Recherche {
    stock::RechercheCode code;
    QString codeCogilog;
    // Number of requests still awaited. Each lookup adds one before sending and takes one away on
    // its answer, and the callback that finds 0 resolves the code: with two requests under way it
    // goes 2, 1, 0, in whichever order the answers come.
    int enCours = 0;
    std::optional<ProduitsWoo> parId;
    QList<ProduitsWoo> parSKU;
    // Failures other than an unknown product; a single entry is enough to stop the resolution.
    QStringList echecs;
};

void EcranStocksModel::chercherProduitWoo(const QString &code)
{
    m_estCharge = true;
    // A push made for the earlier product must not hide the buttons of this one.
    m_isStockMaj = false;
    m_isTarifMaj = false;
    m_raisonSansEquivalent.reset();
    emit panneauChanged();
    auto recherche = std::make_shared<Recherche>();
    recherche->code = stock::rechercheDuCode(code, boutique());
    recherche->codeCogilog = code;
    if (recherche->code.id)
        chargerProduitWooParID(recherche);
    if (!recherche->code.cle.isEmpty())
        chargerProduitWooParSKU(recherche);
    // With neither an id nor a key in the code no request was sent, so no callback would resolve
    // it; it is settled here at once.
    if (recherche->enCours == 0)
        resoudreRecherche(recherche);
}

void EcranStocksModel::chargerProduitWooParID(const std::shared_ptr<Recherche> &recherche)
{
    const quint64 generation = m_generation;
    const qint64 id = *recherche->code.id;
    ++recherche->enCours;
    api().product(id, [this, generation, id, recherche](const ShopReply<ProduitsWoo> &r) {
        if (generation != m_generation)
            return;
        --recherche->enCours;
        if (r.value) {
            // Only the product of that id answers for it.
            if (r.value->id == id)
                recherche->parId = r.value;
        } else if (produitInconnu(r)) {
            // The shop has answered that the id is unknown, so nothing goes into echecs and the
            // SKU lookup can still settle the code.
            console::print(QStringLiteral("⚠️ Aucun produit trouvé avec l'ID %1").arg(id));
        } else {
            const QString erreur = r.errorMessage();
            console::print(QStringLiteral("❌ Erreur requête WooCommerce par ID : ") + erreur);
            recherche->echecs.append(QStringLiteral("produit %1 : %2").arg(id).arg(erreur));
        }
        if (recherche->enCours == 0)
            resoudreRecherche(recherche);
    });
}

void EcranStocksModel::chargerProduitWooParSKU(const std::shared_ptr<Recherche> &recherche)
{
    const quint64 generation = m_generation;
    const QString sku = recherche->code.sku();
    ++recherche->enCours;
    api().productsBySku(sku, [this, generation, sku, recherche](const ShopReply<QList<ProduitsWoo>> &r) {
        if (generation != m_generation)
            return;
        --recherche->enCours;
        // An empty list is a valid answer and goes on as no match; only a missing value counts as
        // a failure.
        if (!r.value) {
            const QString erreur = r.errorMessage();
            console::print(QStringLiteral("❌ Erreur requête WooCommerce par SKU : ") + erreur);
            recherche->echecs.append(QStringLiteral("SKU %1 : %2").arg(sku, erreur));
        } else {
            recherche->parSKU = *r.value;
        }
        if (recherche->enCours == 0)
            resoudreRecherche(recherche);
    });
}

void EcranStocksModel::resoudreRecherche(const std::shared_ptr<Recherche> &recherche)
{
    // A lookup that failed may hide the product, or a second one: nothing is
    // offered until the shop has answered both.
    if (!recherche->echecs.isEmpty()) {
        m_estCharge = false;
        m_equivalenceProduit = false;
        m_raisonSansEquivalent = QStringLiteral("La recherche de ce produit dans la boutique WooCommerce a échoué : ")
            + recherche->echecs.join(QStringLiteral(" ; "));
        emit panneauChanged();
        return;
    }
    QList<stock::ProduitDesigne> parSKU;
    for (const ProduitsWoo &p : std::as_const(recherche->parSKU))
        parSKU.append(stock::ProduitDesigne::depuis(p));
    const std::optional<stock::ProduitDesigne> parId =
        recherche->parId ? std::optional(stock::ProduitDesigne::depuis(*recherche->parId)) : std::nullopt;
    // The rule works on reduced ProduitDesigne values, so the full product has to be found again
    // by its id among the gathered answers, first the one read by id, then those read by SKU.
    const stock::ResolutionCode resolution = stock::resoudreCode(recherche->code, parId, parSKU);
    switch (resolution.etat) {
    case stock::ResolutionCode::Etat::Trouve: {
        if (recherche->parId && recherche->parId->id == resolution.produit->id) {
            appliquerProduitWoo(*recherche->parId);
            return;
        }
        for (const ProduitsWoo &p : std::as_const(recherche->parSKU)) {
            if (p.id == resolution.produit->id) {
                appliquerProduitWoo(p);
                return;
            }
        }
        // Reached when the resolved id matches none of the gathered products; the code is then
        // reported as having no equivalent, like Aucun.
        break;
    }
    case stock::ResolutionCode::Etat::Ambigu: {
        const QString raison = stock::raisonAmbiguite(recherche->codeCogilog, resolution);
        console::print(QStringLiteral("⚠️ ") + raison);
        m_estCharge = false;
        m_equivalenceProduit = false;
        QString texte = raison;
        if (!texte.isEmpty())
            texte[0] = texte.at(0).toUpper();
        m_raisonSansEquivalent = texte + QLatin1Char('.');
        emit panneauChanged();
        return;
    }
    case stock::ResolutionCode::Etat::Aucun:
        break;
    }
    console::print(QStringLiteral("❌ Aucun produit trouvé avec le SKU : ") + recherche->code.sku());
    // No reason is stored here, so texteSansEquivalent falls back to its general sentence.
    m_estCharge = false;
    m_equivalenceProduit = false;
    emit panneauChanged();
}

void EcranStocksModel::appliquerProduitWoo(const ProduitsWoo &p)
{
    m_produitWoo = p;
    // Only a taxable product takes the rate of its class.
    if (const std::optional<QString> classe = taux_produit::classeATaxer(p.tax_status, p.tax_class)) {
        chercherTauxTVA(*classe);
    } else {
        // An untaxed product needs no request. The default rate is stored and marked as belonging
        // to the current selection, so prixWooHT and confirmerMajPrix accept it at once.
        m_tauxTVAProduit = Decimal();
        m_generationTaux = m_generation;
    }
    m_boutMajEstAffiche = true;
    m_wooEstAffiche = true;
    m_productName = p.name;
    setDescription(p.short_description);
    m_lienVersLeProduit = p.permalink;
    // Three ids with different uses: m_idProduitVar is the product itself and the target of a
    // write, m_idProduit is the one whose edit link is built, m_idProduitGeneral is the parent
    // passed along with a write, or 0. Variation 57 of product 12 gives 57, 12 and 12; a plain
    // product 12 gives 12, 12 and 0.
    m_idProduit = p.id;
    m_idProduitVar = p.id;
    m_stock = p.stock_quantity.value_or(0);
    m_imageProduit = p.images.value_or(QList<ProductImage>());
    m_image->charger(m_imageProduit.isEmpty() ? QString() : m_imageProduit.first().src);
    if (p.type == QStringLiteral("variation") && p.parent_id) {
        m_idProduitGeneral = *p.parent_id;
        m_idProduit = *p.parent_id;
        // m_estCharge stays true until the parent has answered, since its description replaces the
        // variation's; for other products the branch below ends the loading.
        chargerProduitParent(*p.parent_id);
    } else {
        m_idProduitGeneral = 0;
        m_estCharge = false;
    }
    m_equivalenceProduit = true;
    emit panneauChanged();
}

void EcranStocksModel::setDescription(const std::optional<QString> &html)
{
    m_productDescriptionCourte = html;
    m_descriptionTexte = html ? stock::texteDepuisHTML(*html) : QString();
}

void EcranStocksModel::chercherTauxTVA(const QString &classe)
{
    // WooCommerce gives the standard class as an empty string in a product but names it standard
    // in its tax requests.
    const QString demandee = classe.isEmpty() ? QStringLiteral("standard") : classe;
    const quint64 generation = m_generation;
    api().taxesOfClass(demandee, std::nullopt, [this, generation, demandee](const ShopReply<QList<Taxe>> &r) {
        if (generation != m_generation)
            return;
        // Three outcomes: a failed request, or a class for which no rate can be read, leaves taux
        // empty; an empty list for which tauxDeLaClasse still returns a rate means prices without
        // tax; otherwise the rate read is kept.
        const std::optional<QList<Taxe>> &taxes = r.value;
        std::optional<Decimal> taux;
        if (!taxes) {
            console::print(QStringLiteral("❌ Erreur récupération taux de TVA : ") + r.errorMessage());
        } else if (const std::optional<double> lu = taux_produit::tauxDeLaClasse(*taxes)) {
            taux = Decimal::fromDouble(*lu);
            if (taxes->isEmpty())
                console::print(QStringLiteral("⚠️ Aucun taux trouvé pour la classe ") + demandee
                               + QStringLiteral(" : ses prix ne portent pas de taxe"));
        } else {
            console::print(QStringLiteral("⚠️ Aucun taux trouvé pour la classe ") + demandee);
        }
        m_tauxTVAProduit = taux;
        // Stamped even when the rate is missing: an empty m_tauxTVAProduit with the current number
        // means that the search ended without a rate, which is why the readers test the value as
        // well as the number.
        m_generationTaux = generation;
        emit panneauChanged();
    });
}

void EcranStocksModel::chargerProduitParent(qint64 parentId)
{
    const quint64 generation = m_generation;
    api().productDetails(parentId, [this, generation](const ShopReply<Product> &r) {
        if (generation != m_generation)
            return;
        if (!r.value) {
            // A failed parent request keeps the variation's own description, and the loading still
            // ends below.
            console::print(QStringLiteral("Erreur de récupération du produit dans le fetch : ") + r.errorMessage());
        } else {
            setDescription(r.value->short_description);
        }
        m_estCharge = false;
        emit panneauChanged();
    });
}

void EcranStocksModel::chercherPrixInclutTaxe()
{
    // This counter is separate from m_generation because the setting belongs to the shop, not to
    // the selected product: picking another row must not discard the answer.
    const quint64 generation = ++m_generationTaxe;
    api().taxSetting([this, generation](const ShopReply<WooCommerceTaxSetting> &r) {
        if (generation != m_generationTaxe)
            return;
        const std::optional<WooCommerceTaxSetting> &setting = r.value;
        bool valeur = false;
        if (setting) {
            console::print(QStringLiteral("✅ Paramètre reçu : ") + setting->value);
            valeur = setting->value == QStringLiteral("yes");
        } else {
            console::print(QStringLiteral("❌ Erreur récupération paramètre TVA : ") + r.errorMessage());
        }
        // A failed reading leaves both m_inclutTaxe and m_inclutTaxeLu false. The panel then
        // treats the shop's prices as without tax, while confirmerMajPrix refuses to send
        // anything.
        m_inclutTaxeLu = setting.has_value();
        m_inclutTaxe = valeur;
        console::print(QStringLiteral("✅ Valeur récupérée : ")
                       + (valeur ? QStringLiteral("TTC") : QStringLiteral("HT")));
        emit panneauChanged();
    });
}

// ----------------------------------------------------------- The middle panel

std::optional<Decimal> EcranStocksModel::prixWooHT() const
{
    if (!m_produitWoo)
        return std::nullopt;
    // A shop whose prices include tax is compared with the rate of the product
    // shown, once it is known; never with another product's rate.
    if (m_inclutTaxe.value_or(false)) {
        if (m_generationTaux != m_generation || !m_tauxTVAProduit)
            return std::nullopt;
    }
    return stock::prixWooHT(m_produitWoo->price, m_inclutTaxe, m_tauxTVAProduit);
}

QString EcranStocksModel::texteSansEquivalent() const
{
    if (m_raisonSansEquivalent)
        return *m_raisonSansEquivalent;
    return QStringLiteral("Ce produit n'a aucun équivalent dans votre boutique WooCommerce (Ou bien il n'a pas encore "
                          "été rapproché)");
}

bool EcranStocksModel::sectionPrixVisible() const
{
    return prixWooHT().has_value() && !m_prixCogilog.isNegative();
}

bool EcranStocksModel::boutonMajStockVisible() const
{
    if (!m_stock)
        return false;
    return stock::stocksDifferent(*m_stock, m_stockCogilog) && m_boutMajEstAffiche && !m_isStockMaj;
}

bool EcranStocksModel::boutonMajPrixVisible() const
{
    const std::optional<Decimal> woo = prixWooHT();
    if (!woo || !sectionPrixVisible())
        return false;
    // Both prices are rounded before they are compared, so a difference that vanishes in the
    // rounding, such as one left by taking out the tax, shows no button.
    return stock::arrondi2(*woo) != stock::arrondi2(m_prixCogilog) && m_boutMajEstAffiche && !m_isTarifMaj;
}

QString EcranStocksModel::texteStockWoo() const
{
    // Once a push has been started the Cogilog stock is shown as the shop's, without waiting for a
    // new reading; a failed push lowers the flag and brings m_stock back.
    return QStringLiteral("Stock: %1").arg(m_isStockMaj ? m_stockCogilog : m_stock.value_or(0));
}

QString EcranStocksModel::textePrixWoo() const
{
    const Decimal montant =
        m_isTarifMaj ? stock::arrondi2(m_prixCogilog) : stock::arrondi2(prixWooHT().value_or(Decimal()));
    return QStringLiteral("Prix : ") + stock::formaterPrixDevise(montant, m_locale) + QStringLiteral(" HT");
}

std::optional<QString> EcranStocksModel::lienModificationProduit() const
{
    if (m_idProduit == 0)
        return std::nullopt;
    return stock::lienModification(m_settings.urlBoutique(), m_idProduit);
}

void EcranStocksModel::ouvrirDansNavigateur(const QString &adresse)
{
    if (!m_messageLien.isEmpty()) {
        m_messageLien.clear();
        emit panneauChanged();
    }
    const std::optional<QUrl> url = stock::urlPourNavigateur(adresse);
    // There are two ways to fail: urlPourNavigateur refuses the address, which is then shown as
    // given, or the desktop does not open it, and the parsed form is shown.
    if (!url)
        lienNonOuvert(adresse);
    else if (!m_desktop.openLink(*url))
        lienNonOuvert(url->toString());
}

void EcranStocksModel::lienNonOuvert(const QString &adresse)
{
    m_messageLien = QStringLiteral("Le lien n’a pas pu être ouvert dans un navigateur : ") + adresse;
    emit panneauChanged();
}

void EcranStocksModel::basculerEstPresse()
{
    m_estPresse = !m_estPresse;
    emit panneauChanged();
}

void EcranStocksModel::setLocale(const QLocale &locale)
{
    m_locale = locale;
    m_liste.setLocale(locale);
    emit panneauChanged();
}

// ------------------------------------------------------------ Single pushes

void EcranStocksModel::demanderMajStock()
{
    m_isShowingConfirmation = true;
    emit panneauChanged();
    // The dialog's answer can come after this model is gone, so the callbacks hold a QPointer and
    // check it. On yes confirmerMajStock lowers the flag, on cancel the second callback does.
    const QPointer<EcranStocksModel> self(this);
    m_dialogs.confirm(
        QStringLiteral("Mise à jour du stock"),
        QStringLiteral("Êtes-vous sûr de vouloir mettre à jour le stock de ce produit WooCommerce ?"),
        QStringLiteral("Oui, mise à jour"), QStringLiteral("Annuler"),
        [self] {
            if (self)
                self->confirmerMajStock();
        },
        [self] {
            if (!self)
                return;
            self->m_isShowingConfirmation = false;
            emit self->panneauChanged();
        });
}

void EcranStocksModel::demanderMajPrix()
{
    m_isShowingConfirmationTarif = true;
    emit panneauChanged();
    const QPointer<EcranStocksModel> self(this);
    m_dialogs.confirm(
        QStringLiteral("Mise à jour du tarif"),
        QStringLiteral("Êtes-vous sûr de vouloir mettre à jour le tarif de ce produit WooCommerce ?"),
        QStringLiteral("Oui, mise à jour"), QStringLiteral("Annuler"),
        [self] {
            if (self)
                self->confirmerMajPrix();
        },
        [self] {
            if (!self)
                return;
            self->m_isShowingConfirmationTarif = false;
            emit self->panneauChanged();
        });
}

void EcranStocksModel::echecMiseAJour(const QString &titre, const QString &texte, const QString &raison)
{
    m_logger.log(QStringLiteral("ERROR"), stock::pourJournal(texte + QStringLiteral(" : ") + raison));
    m_dialogs.alert(titre, texte + QStringLiteral(" : ") + raison, {}, DialogRequest::Kind::Critical);
}

void EcranStocksModel::confirmerMajStock()
{
    // The ids are copied because the selection can change while the request is under way; the
    // failure message then still names the product that was sent.
    const qint64 productIdVar = m_idProduitVar;
    const qint64 idProduitGeneral = m_idProduitGeneral;
    const qint64 quantite = m_stockCogilog;
    // Set before the answer arrives, so the button goes as soon as the panel refreshes. On failure
    // the callback sets it back and the button can return.
    m_isStockMaj = true;
    const ShopApi shop = api();
    const QString apiUrl = shop.productWriteAddress(productIdVar, idProduitGeneral);
    const QPointer<EcranStocksModel> self(this);
    const QString produit = stock::designationProduit(m_productName, productIdVar);
    shop.writeStock(productIdVar, idProduitGeneral, quantite,
                    [self, apiUrl, produit, productIdVar, idProduitGeneral](const ShopReply<Product> &r) {
                        if (!self)
                            return;
                        const QString erreur = r.errorMessage();
                        if (r.ok()) {
                            console::print(QStringLiteral("apiUrl: ") + apiUrl);
                            console::print(QStringLiteral("Mise à jour réussie du stock de produits"));
                            return;
                        }
                        console::print(QStringLiteral("idProduitGeneral erreur: %1").arg(idProduitGeneral));
                        console::print(QStringLiteral("productIdVar erreur: %1").arg(productIdVar));
                        console::print(QStringLiteral("apiUrl erreur: ") + apiUrl);
                        console::print(QStringLiteral("Erreur de mise à jour du stock de produits: ") + erreur);
                        self->m_isStockMaj = false;
                        emit self->panneauChanged();
                        self->echecMiseAJour(
                            QStringLiteral("Mise à jour du stock"),
                            QStringLiteral("Le stock du produit WooCommerce %1 n’a pas été mis à jour").arg(produit),
                            erreur);
                    });
    m_isShowingConfirmation = false;
    emit panneauChanged();
}

void EcranStocksModel::confirmerMajPrix()
{
    const qint64 productIdVar = m_idProduitVar;
    const qint64 idProduitGeneral = m_idProduitGeneral;
    // Lowered before the checks so that the refusals below also leave the confirmation state
    // closed.
    m_isShowingConfirmationTarif = false;
    const QString texteEchec = QStringLiteral("Le tarif du produit WooCommerce %1 n’a pas été mis à jour")
                                   .arg(stock::designationProduit(m_productName, productIdVar));

    // A shop whose prices include tax receives the price with tax at the
    // rate of the product's tax class; without both readings nothing is sent.
    if (!m_inclutTaxeLu) {
        emit panneauChanged();
        echecMiseAJour(QStringLiteral("Mise à jour du tarif"), texteEchec,
                       QStringLiteral("le réglage des prix TTC de la boutique n’a pas pu être lu"));
        return;
    }
    const bool ttc = m_inclutTaxe.value_or(false);
    // Both conditions matter: the rate must be present and must have been found for the product
    // now selected. When the shop's prices exclude tax neither is needed.
    if (ttc && (!m_tauxTVAProduit || m_generationTaux != m_generation)) {
        emit panneauChanged();
        echecMiseAJour(QStringLiteral("Mise à jour du tarif"), texteEchec,
                       QStringLiteral("le taux de TVA de la classe de ce produit n’a pas pu être lu"));
        return;
    }
    const QString prix = stock::prixAEnvoyer(m_prixCogilog, ttc, m_tauxTVAProduit);
    // As for the stock, success is assumed until the callback says otherwise.
    m_isTarifMaj = true;
    const ShopApi shop = api();
    const QString apiUrl = shop.productWriteAddress(productIdVar, idProduitGeneral);
    const QPointer<EcranStocksModel> self(this);
    shop.writePrice(productIdVar, idProduitGeneral, prix, [self, apiUrl, texteEchec](const ShopReply<ProduitsWoo> &r) {
        if (!self)
            return;
        const QString erreur = r.errorMessage();
        if (r.ok()) {
            console::print(QStringLiteral("✅ Mise à jour réussie du prix du produit"));
            return;
        }
        console::print(QStringLiteral("❌ Erreur de mise à jour du prix : ") + erreur);
        console::print(QStringLiteral("URL : ") + apiUrl);
        self->m_isTarifMaj = false;
        emit self->panneauChanged();
        self->echecMiseAJour(QStringLiteral("Mise à jour du tarif"), texteEchec, erreur);
    });
    emit panneauChanged();
}

// ---------------------------------------------------------------- Bulk runs

void EcranStocksModel::demanderConfirmationSynchro(ActiveAlerte alerte)
{
    m_activeAlerte = alerte;
    m_showAlert = true;
    emit synchroChanged();
    alerteSynchronisation();
}

void EcranStocksModel::alerteSynchronisation()
{
    const QPointer<EcranStocksModel> self(this);
    // Shared by the ways out of the dialogs. It checks the pointer itself, so it can be called
    // before the caller's own check.
    auto fermer = [self] {
        if (!self)
            return;
        self->m_showAlert = false;
        emit self->synchroChanged();
    };
    if (!m_activeAlerte) {
        m_dialogs.alert(QStringLiteral("Erreur inconnue"), QString(), fermer);
        return;
    }
    switch (*m_activeAlerte) {
    case ActiveAlerte::MajStock:
    case ActiveAlerte::MajPrix: {
        const bool stocks = *m_activeAlerte == ActiveAlerte::MajStock;
        m_dialogs.confirm(
            QStringLiteral("Êtes-vous sûr ?"),
            stocks ? QStringLiteral("Voulez-vous vraiment mettre à jour tous les stocks des produits WooCommerce ?")
                   : QStringLiteral("Voulez-vous vraiment mettre à jour tous les prix des produits WooCommerce ?"),
            QStringLiteral("Mise à jour"), QStringLiteral("Annuler"),
            [self, fermer, stocks] {
                // The alert is closed before the run starts, so that the end of the run can raise
                // m_showAlert again without this callback lowering it afterwards. Closing emits a
                // signal whose receivers could destroy the model, so self is tested after it.
                fermer();
                if (!self)
                    return;
                if (stocks)
                    self->majTousLesStocks();
                else
                    self->majTousLesPrix();
            },
            fermer);
        return;
    }
    case ActiveAlerte::MajTermineeStock:
    case ActiveAlerte::MajTermineePrix:
        m_dialogs.alert(QStringLiteral("Mise à jour terminée"), m_messageMAJ, fermer, DialogRequest::Kind::Information);
        return;
    }
}

void EcranStocksModel::majTousLesStocks()
{
    lancerSynchro(SynchronisationGroupee::Genre::Stock);
}

void EcranStocksModel::majTousLesPrix()
{
    lancerSynchro(SynchronisationGroupee::Genre::Prix);
}

void EcranStocksModel::lancerSynchro(SynchronisationGroupee::Genre genre)
{
    const bool stocks = genre == SynchronisationGroupee::Genre::Stock;
    // One run of a kind at a time.
    if (stocks ? m_estMAJStock : m_estMAJPrix)
        return;
    // The codes, stocks and prices are copied at this moment. Later filtering or reloading does
    // not change what the run sends, and products left out by the current filter are not part of
    // it.
    QList<ElementSynchro> elements;
    const QList<ProduitCogilog> produits = m_liste.produitsFiltres();
    elements.reserve(produits.size());
    for (const ProduitCogilog &p : produits)
        elements.append(ElementSynchro{p.code, p.stock, p.prix});
    (stocks ? m_estMAJStock : m_estMAJPrix) = true;
    (stocks ? m_progressionStock : m_progressionPrix) = QStringLiteral("0 / %1").arg(elements.size());
    emit synchroChanged();

    // Stock and price each have their own Run, flag and progress text, so one run of each kind can
    // be under way together.
    Run &run = stocks ? m_runStock : m_runPrix;
    const RunContext context = run.begin();
    auto *synchro = new SynchronisationGroupee(m_shop, m_logger, this);
    const QPointer<EcranStocksModel> self(this);
    synchro->demarrer(
        genre, boutique(), elements,
        [self, context, stocks](int traites, int total) {
            const QString texte = QStringLiteral("%1 / %2").arg(traites).arg(total);
            // An empty list reports 1.0 and avoids a division by zero; otherwise 3 of 12 reports
            // 0.25 with the text 3 / 12.
            context.report(total > 0 ? double(traites) / total : 1.0, texte);
            if (!self)
                return;
            (stocks ? self->m_progressionStock : self->m_progressionPrix) = texte;
            emit self->synchroChanged();
        },
        [self, context, genre, synchro](const ResultatSynchro &resultat) {
            // Deleted later rather than here because this callback is called by the object itself.
            synchro->deleteLater();
            RunResult<ResultatSynchro> result;
            result.value = resultat;
            Run::finish<ResultatSynchro>(
                context,
                [self, genre](const RunResult<ResultatSynchro> &fin) {
                    if (self && fin.value)
                        self->terminerSynchro(genre, *fin.value);
                },
                result);
        });
}

void EcranStocksModel::terminerSynchro(SynchronisationGroupee::Genre genre, const ResultatSynchro &resultat)
{
    const bool stocks = genre == SynchronisationGroupee::Genre::Stock;
    // With 8 written and 2 failed the text ends in 8 produits ont été mis à jour. Échecs : 2
    // (détails dans le journal). Without failures the mention of the journal is left out.
    m_messageMAJ = (stocks ? QStringLiteral("La mise à jour des stocks est terminée. ")
                           : QStringLiteral("La mise à jour des prix est terminée. "))
        + QString::number(resultat.reussis) + QStringLiteral(" produits ont été mis à jour.")
        + QStringLiteral(" Échecs : %1").arg(resultat.echecs)
        + (resultat.echecs > 0 ? QStringLiteral(" (détails dans le journal).") : QStringLiteral("."));
    m_logger.log(QStringLiteral("INFO"), m_messageMAJ);
    // The button of the product shown goes only when the run wrote it.
    const bool ecrit = m_wooEstAffiche && resultat.idsMisAJour.contains(m_idProduitVar);
    if (ecrit)
        (stocks ? m_isStockMaj : m_isTarifMaj) = true;
    emit panneauChanged();
    const QPointer<EcranStocksModel> self(this);
    // The end alert waits for a later pass of the event loop, after this callback has returned.
    // Until then the flag stays raised, so lancerSynchro still refuses another run of that kind,
    // and m_activeAlerte is set right before the dialog that reads it.
    QMetaObject::invokeMethod(
        this,
        [self, stocks] {
            if (!self)
                return;
            (stocks ? self->m_estMAJStock : self->m_estMAJPrix) = false;
            self->m_activeAlerte = stocks ? ActiveAlerte::MajTermineeStock : ActiveAlerte::MajTermineePrix;
            self->m_showAlert = true;
            emit self->synchroChanged();
            self->alerteSynchronisation();
        },
        Qt::QueuedConnection);
}
