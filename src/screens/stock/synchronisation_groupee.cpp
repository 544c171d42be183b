#include "screens/stock/synchronisation_groupee.h"

#include "app/file_logger.h"
#include "platform/console.h"
#include "records/json_reader.h"
#include "records/product.h"
#include "records/tax.h"
#include "screens/stock/stock_rules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

// What the run reads of each product or variation.
const QString champsLus = QStringLiteral("id,type,parent_id,sku,name,tax_status,tax_class");

QString raisonDe(const ShopResult &result)
{
    return result.error ? result.error->message() : QString();
}

std::optional<QJsonDocument> lireJson(const ShopResult &result, QString *raison)
{
    if (!result.ok() || !result.answer) {
        *raison = raisonDe(result);
        return std::nullopt;
    }
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(result.answer->body, &error);
    if (error.error != QJsonParseError::NoError) {
        *raison = QStringLiteral("La réponse de la boutique n’a pas pu être lue : %1").arg(json::parseErrorText(error));
        return std::nullopt;
    }
    return document;
}

// The items of a list answer, or why there are none.
std::optional<QJsonArray> lireListe(const ShopResult &result, QString *raison)
{
    const std::optional<QJsonDocument> document = lireJson(result, raison);
    if (!document)
        return std::nullopt;
    if (!document->isArray()) {
        *raison = QStringLiteral("La réponse de la boutique n’est pas une liste de produits.");
        return std::nullopt;
    }
    return document->array();
}

QString idsTexte(const QList<qint64> &ids)
{
    QStringList texte;
    texte.reserve(ids.size());
    for (qint64 id : ids)
        texte.append(QString::number(id));
    return texte.join(QLatin1Char(','));
}

} // namespace

SynchronisationGroupee::SynchronisationGroupee(ShopClient &shop, FileLogger &logger, QObject *parent)
    : QObject(parent)
    , m_shop(shop)
    , m_logger(logger)
{ }

void SynchronisationGroupee::demarrer(Genre genre, const WooStoreConfiguration &boutique,
                                      const QList<ElementSynchro> &elements, Progression progression, Fin fin)
{
    m_genre = genre;
    m_boutique = boutique;
    m_progression = std::move(progression);
    m_fin = std::move(fin);
    m_resultat.total = int(elements.size());

    QSet<qint64> ids;
    QSet<QString> skus;
    for (const ElementSynchro &source : elements) {
        Element element;
        element.source = source;
        element.recherche = stock::rechercheDuCode(source.code, boutique);
        m_elements.append(element);
        if (element.recherche.id && !ids.contains(*element.recherche.id)) {
            ids.insert(*element.recherche.id);
            m_idsDemandes.append(*element.recherche.id);
        }
        if (!element.recherche.cle.isEmpty() && !skus.contains(element.recherche.cle)) {
            skus.insert(element.recherche.cle);
            m_skusDemandes.append(element.recherche.cle);
        }
    }
    for (int i = 0; i < m_elements.size(); ++i)
        if (m_elements.at(i).recherche.cle.isEmpty())
            echec(i, QStringLiteral("le produit n’a pas de code Cogilog"));

    for (qsizetype start = 0; start < m_idsDemandes.size(); start += tailleLot)
        lireInclus(0, m_idsDemandes.mid(start, tailleLot));
    // WooCommerce reads a list of SKUs separated by commas: a SKU holding a
    // comma is asked alone.
    QStringList lot;
    for (const QString &sku : std::as_const(m_skusDemandes)) {
        if (sku.contains(QLatin1Char(','))) {
            lireParSKU({sku});
            continue;
        }
        lot.append(sku);
        if (lot.size() == tailleLot) {
            lireParSKU(lot);
            lot.clear();
        }
    }
    if (!lot.isEmpty())
        lireParSKU(lot);
    if (m_genre == Genre::Prix && m_resultat.echecs < m_resultat.total)
        lireReglageTaxe();

    // Always from the event loop, even for an empty run.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_lecturesEnCours == 0)
                etapeSuivante();
            pomper();
            peutEtreFini();
        },
        Qt::QueuedConnection);
}

void SynchronisationGroupee::envoyer(const ShopRequest &request, int RequetesSynchro::*compte,
                                     std::function<void(const ShopResult &)> reponse)
{
    ++(m_requetes.*compte);
    const QPointer<SynchronisationGroupee> self(this);
    m_file.push_back([self, request, reponse = std::move(reponse)] {
        self->m_shop.send(self->m_boutique, request, [self, reponse](const ShopResult &result) {
            if (!self)
                return;
            --self->m_enVol;
            reponse(result);
            self->pomper();
            self->peutEtreFini();
        });
    });
}

void SynchronisationGroupee::pomper()
{
    while (m_enVol < requetesEnVol && !m_file.empty()) {
        std::function<void()> lancer = std::move(m_file.front());
        m_file.pop_front();
        ++m_enVol;
        lancer();
    }
}

void SynchronisationGroupee::lire(const ShopRequest &request, int RequetesSynchro::*compte,
                                  std::function<void(const ShopResult &)> reponse)
{
    ++m_lecturesEnCours;
    envoyer(request, compte, [this, reponse = std::move(reponse)](const ShopResult &result) {
        --m_lecturesEnCours;
        reponse(result);
        if (m_lecturesEnCours == 0)
            etapeSuivante();
    });
}

void SynchronisationGroupee::noter(const QJsonObject &objet, qint64 parentConnu, QHash<qint64, Infos> *par,
                                   QHash<QString, QList<Infos>> *parSKU)
{
    const std::optional<stock::ProduitDesigne> produit = stock::ProduitDesigne::depuisJson(objet, parentConnu);
    if (!produit)
        return;
    Infos infos;
    infos.produit = *produit;
    infos.taxStatus = objet.value(QStringLiteral("tax_status")).toString();
    const QJsonValue classe = objet.value(QStringLiteral("tax_class"));
    if (classe.isString())
        infos.taxClass = classe.toString();
    if (par)
        par->insert(produit->id, infos);
    if (parSKU && produit->sku)
        (*parSKU)[cleanedIdentifier(*produit->sku)].append(infos);
}

void SynchronisationGroupee::lireInclus(qint64 parent, const QList<qint64> &ids)
{
    ShopRequest request;
    request.path = parent == 0 ? QStringLiteral("products") : QStringLiteral("products/%1/variations").arg(parent);
    request.query = {{QStringLiteral("include"), idsTexte(ids)},
                     {QStringLiteral("per_page"), QString::number(tailleLot)},
                     {QStringLiteral("_fields"), champsLus}};
    if (parent != 0)
        m_parentsLus.insert(parent);
    lire(request, parent == 0 ? &RequetesSynchro::lecturesParId : &RequetesSynchro::lecturesVariations,
         [this, parent, ids](const ShopResult &result) {
             QString raison;
             const std::optional<QJsonArray> liste = lireListe(result, &raison);
             if (!liste) {
                 for (qint64 id : ids)
                     m_echecsId.insert(id, raison);
                 return;
             }
             const QSet<qint64> demandes(ids.cbegin(), ids.cend());
             for (const QJsonValue &value : *liste) {
                 const QJsonObject objet = value.toObject();
                 // Only the product of an id asked answers for it.
                 if (demandes.contains(objet.value(QStringLiteral("id")).toInteger(-1)))
                     noter(objet, parent, &m_parId, nullptr);
             }
             // The product list never gives variations: an id it leaves out
             // is a variation, or a product the shop no longer has.
             if (parent == 0)
                 for (qint64 id : ids)
                     if (!m_parId.contains(id))
                         m_idsAbsents.insert(id);
         });
}

void SynchronisationGroupee::lireParSKU(const QStringList &skus)
{
    ShopRequest request;
    request.path = QStringLiteral("products");
    request.query = {{QStringLiteral("sku"), skus.join(QLatin1Char(','))},
                     {QStringLiteral("per_page"), QString::number(tailleLot)},
                     {QStringLiteral("_fields"), champsLus}};
    lire(request, &RequetesSynchro::lecturesParSKU, [this, skus](const ShopResult &result) {
        QString raison;
        const std::optional<QJsonArray> liste = lireListe(result, &raison);
        if (!liste) {
            for (const QString &sku : skus)
                m_echecsSKU.insert(sku, raison);
            return;
        }
        // A search that lists more than one page is no exact search: a
        // product carrying one of these SKUs could be left unseen.
        const std::optional<qint64> pages = ShopClient::plausibleTotal(result.answer->header("X-WP-TotalPages"));
        if (pages && *pages > 1) {
            for (const QString &sku : skus)
                m_echecsSKU.insert(
                    sku,
                    QStringLiteral("la recherche par SKU de la boutique a donné plus de %1 produits").arg(tailleLot));
            return;
        }
        // Every product listed is kept by its SKU; the resolution keeps only
        // those that carry a code's SKU exactly.
        for (const QJsonValue &value : *liste)
            noter(value.toObject(), 0, nullptr, &m_parSKU);
    });
}

void SynchronisationGroupee::lireProduitsVariables(int page)
{
    ShopRequest request;
    request.path = QStringLiteral("products");
    request.query = {{QStringLiteral("type"), QStringLiteral("variable")},
                     {QStringLiteral("per_page"), QString::number(tailleLot)},
                     {QStringLiteral("page"), QString::number(page)},
                     {QStringLiteral("_fields"), QStringLiteral("id,variations")}};
    lire(request, &RequetesSynchro::pagesProduitsVariables, [this, page](const ShopResult &result) {
        QString raison;
        const std::optional<QJsonArray> liste = lireListe(result, &raison);
        if (!liste) {
            m_echecProduitsVariables = raison;
            return;
        }
        for (const QJsonValue &value : *liste) {
            const QJsonObject objet = value.toObject();
            const qint64 parent = objet.value(QStringLiteral("id")).toInteger(0);
            const QJsonArray variations = objet.value(QStringLiteral("variations")).toArray();
            for (const QJsonValue &v : variations)
                if (m_idsAbsents.contains(v.toInteger(-1)))
                    m_parentDe.insert(v.toInteger(), parent);
        }
        // The first page says how many there are; the others are asked at once.
        if (page != 1)
            return;
        ShopError erreur;
        const std::optional<qint64> pages =
            ShopClient::plausibleTotal(result.answer->header("X-WP-TotalPages"), &erreur);
        if (!pages) {
            if (liste->size() >= tailleLot)
                m_echecProduitsVariables = erreur.message();
            return;
        }
        for (qint64 suivante = 2; suivante <= *pages; ++suivante) {
            if (!ShopClient::plausiblePage(suivante, tailleLot, &erreur)) {
                m_echecProduitsVariables = erreur.message();
                return;
            }
            lireProduitsVariables(int(suivante));
        }
    });
}

void SynchronisationGroupee::lireReglageTaxe()
{
    ShopRequest request;
    request.path = QStringLiteral("settings/tax/woocommerce_prices_include_tax");
    lire(request, &RequetesSynchro::lecturesTaxes, [this](const ShopResult &result) {
        QString raison;
        const std::optional<QJsonDocument> document = lireJson(result, &raison);
        std::optional<WooCommerceTaxSetting> setting;
        if (document)
            setting = WooCommerceTaxSetting::fromJson(document->object(), &raison);
        if (!setting) {
            m_reglage = EtatReglage::Echec;
            m_raisonReglage =
                QStringLiteral("le réglage des prix TTC de la boutique n’a pas pu être lu (%1)").arg(raison);
        } else {
            m_reglage = setting->value == QStringLiteral("yes") ? EtatReglage::Oui : EtatReglage::Non;
        }
    });
}

void SynchronisationGroupee::lireTaux(const QString &classe)
{
    ShopRequest request;
    request.path = QStringLiteral("taxes");
    request.query = {{QStringLiteral("class"), classe}, {QStringLiteral("per_page"), QString::number(tailleLot)}};
    lire(request, &RequetesSynchro::lecturesTaxes, [this, classe](const ShopResult &result) {
        QString raison;
        const std::optional<QJsonArray> liste = lireListe(result, &raison);
        std::optional<double> taux;
        if (liste) {
            QList<Taxe> lignes;
            bool lisibles = true;
            for (const QJsonValue &value : *liste) {
                const std::optional<Taxe> ligne = Taxe::fromJson(value.toObject(), &raison);
                if (!ligne) {
                    lisibles = false;
                    break;
                }
                lignes.append(*ligne);
            }
            if (lisibles) {
                taux = taux_produit::tauxDeLaClasse(lignes);
                if (!taux)
                    raison = QStringLiteral("taux « %1 » illisible").arg(lignes.first().rate);
            }
        }
        m_taux.insert(classe, taux);
        if (!taux)
            m_raisonTaux.insert(
                classe,
                QStringLiteral("le taux de TVA de la classe « %1 » n’a pas pu être lu (%2)").arg(classe, raison));
    });
}

void SynchronisationGroupee::etapeSuivante()
{
    switch (m_etape) {
    case Etape::Lectures: {
        m_etape = Etape::ProduitsVariables;
        // An id the product list did not give may be a variation (the list
        // never gives them), unless a SKU answer already showed it.
        for (auto it = m_parSKU.cbegin(); it != m_parSKU.cend(); ++it)
            for (const Infos &infos : *it)
                if (infos.produit.estVariation() && m_idsAbsents.contains(infos.produit.id))
                    m_parentDe.insert(infos.produit.id, infos.produit.parent);
        bool resteAConnaitre = false;
        for (qint64 id : std::as_const(m_idsAbsents))
            resteAConnaitre = resteAConnaitre || !m_parentDe.contains(id);
        if (resteAConnaitre) {
            lireProduitsVariables(1);
            return;
        }
        etapeSuivante();
        return;
    }
    case Etape::ProduitsVariables:
        m_etape = Etape::Variations;
        chercherVariations();
        if (m_lecturesEnCours == 0)
            etapeSuivante();
        return;
    case Etape::Variations:
        m_etape = Etape::Taxes;
        resoudre();
        demanderTaux();
        if (m_lecturesEnCours == 0)
            etapeSuivante();
        return;
    case Etape::Taxes:
        m_etape = Etape::Ecritures;
        ecrire();
        return;
    case Etape::Ecritures:
        return;
    }
}

void SynchronisationGroupee::chercherVariations()
{
    // Each parent's variations asked, a hundred at a time, in one list.
    QHash<qint64, QList<qint64>> parParent;
    QList<qint64> parents;
    for (qint64 id : std::as_const(m_idsDemandes)) {
        if (!m_idsAbsents.contains(id) || !m_parentDe.contains(id))
            continue;
        const qint64 parent = m_parentDe.value(id);
        if (!parParent.contains(parent))
            parents.append(parent);
        parParent[parent].append(id);
    }
    for (qint64 parent : std::as_const(parents)) {
        const QList<qint64> &ids = parParent[parent];
        for (qsizetype start = 0; start < ids.size(); start += tailleLot)
            lireInclus(parent, ids.mid(start, tailleLot));
    }
}

void SynchronisationGroupee::resoudre()
{
    for (int i = 0; i < m_elements.size(); ++i) {
        Element &element = m_elements[i];
        if (element.termine)
            continue;
        const stock::RechercheCode &recherche = element.recherche;
        // A read that failed may hide the product, or a second one.
        if (recherche.id && m_echecsId.contains(*recherche.id)) {
            echec(i, m_echecsId.value(*recherche.id));
            continue;
        }
        if (recherche.id && m_idsAbsents.contains(*recherche.id) && !m_parentDe.contains(*recherche.id)
            && m_echecProduitsVariables) {
            echec(i,
                  QStringLiteral("la liste des produits variables de la boutique n’a pas pu être lue (%1)")
                      .arg(*m_echecProduitsVariables));
            continue;
        }
        if (m_echecsSKU.contains(recherche.cle)) {
            echec(i, m_echecsSKU.value(recherche.cle));
            continue;
        }
        std::optional<stock::ProduitDesigne> parId;
        if (recherche.id && m_parId.contains(*recherche.id))
            parId = m_parId.value(*recherche.id).produit;
        QList<stock::ProduitDesigne> parSKU;
        const QList<Infos> listes = m_parSKU.value(recherche.cle);
        for (const Infos &infos : listes)
            parSKU.append(infos.produit);
        const stock::ResolutionCode resolution = stock::resoudreCode(recherche, parId, parSKU);
        switch (resolution.etat) {
        case stock::ResolutionCode::Etat::Ambigu:
            echec(i, stock::raisonAmbiguite(element.source.code, resolution));
            break;
        case stock::ResolutionCode::Etat::Aucun:
            if (recherche.id && m_idsAbsents.contains(*recherche.id))
                echec(i, QStringLiteral("la boutique n’a plus de produit %1").arg(*recherche.id));
            else
                echec(
                    i,
                    QStringLiteral("aucun produit de la boutique ne porte ce code, ni comme identifiant ni comme SKU"));
            break;
        case stock::ResolutionCode::Etat::Trouve: {
            const qint64 id = resolution.produit->id;
            if (parId && parId->id == id) {
                element.cible = m_parId.value(id);
            } else {
                for (const Infos &infos : listes)
                    if (infos.produit.id == id)
                        element.cible = infos;
            }
            break;
        }
        }
    }
}

void SynchronisationGroupee::demanderTaux()
{
    if (m_genre != Genre::Prix || m_reglage != EtatReglage::Oui)
        return;
    QSet<QString> demandees;
    for (const Element &element : std::as_const(m_elements)) {
        if (element.termine || !element.cible)
            continue;
        const std::optional<QString> classe =
            taux_produit::classeATaxer(element.cible->taxStatus, element.cible->taxClass);
        if (classe && !demandees.contains(*classe)) {
            demandees.insert(*classe);
            lireTaux(*classe);
        }
    }
}

QString SynchronisationGroupee::valeurPrix(int index) const
{
    const Element &element = m_elements.at(index);
    const std::optional<QString> classe = taux_produit::classeATaxer(element.cible->taxStatus, element.cible->taxClass);
    const bool ttc = m_reglage == EtatReglage::Oui;
    std::optional<Decimal> taux = Decimal();
    if (ttc && classe)
        taux = Decimal::fromDouble(m_taux.value(*classe).value_or(0.0));
    return stock::prixAEnvoyer(element.source.prix, ttc, taux);
}

void SynchronisationGroupee::ecrire()
{
    QList<int> simples;
    QHash<qint64, QList<int>> variations;
    QList<qint64> parents;
    for (int i = 0; i < m_elements.size(); ++i) {
        const Element &element = m_elements.at(i);
        if (element.termine || !element.cible)
            continue;
        if (m_genre == Genre::Prix) {
            if (m_reglage != EtatReglage::Oui && m_reglage != EtatReglage::Non) {
                echec(i, m_raisonReglage);
                continue;
            }
            const std::optional<QString> classe =
                taux_produit::classeATaxer(element.cible->taxStatus, element.cible->taxClass);
            if (m_reglage == EtatReglage::Oui && classe && !m_taux.value(*classe)) {
                echec(i, m_raisonTaux.value(*classe));
                continue;
            }
        }
        const qint64 parent = element.cible->produit.parent;
        if (parent == 0) {
            simples.append(i);
        } else {
            if (!variations.contains(parent))
                parents.append(parent);
            variations[parent].append(i);
        }
    }
    for (qsizetype start = 0; start < simples.size(); start += tailleLot)
        ecrireLot(QStringLiteral("products/batch"), simples.mid(start, tailleLot), &RequetesSynchro::ecrituresProduits);
    for (qint64 parent : std::as_const(parents)) {
        const QList<int> &liste = variations[parent];
        for (qsizetype start = 0; start < liste.size(); start += tailleLot)
            ecrireLot(QStringLiteral("products/%1/variations/batch").arg(parent), liste.mid(start, tailleLot),
                      &RequetesSynchro::ecrituresVariations);
    }
}

void SynchronisationGroupee::ecrireLot(const QString &chemin, const QList<int> &indices, int RequetesSynchro::*compte)
{
    QJsonArray update;
    for (int i : indices) {
        const Element &element = m_elements.at(i);
        QJsonObject item{{QStringLiteral("id"), element.cible->produit.id}};
        if (m_genre == Genre::Stock) {
            item.insert(QStringLiteral("stock_quantity"), element.source.stock > 0 ? element.source.stock : 0);
            item.insert(QStringLiteral("manage_stock"), true);
        } else {
            item.insert(QStringLiteral("regular_price"), valeurPrix(i));
        }
        update.append(item);
    }
    ShopRequest request;
    request.method = ShopRequest::Method::Post;
    request.path = chemin;
    request.jsonBody = QJsonDocument(QJsonObject{{QStringLiteral("update"), update}}).toJson(QJsonDocument::Compact);
    envoyer(request, compte, [this, indices](const ShopResult &result) {
        QString raison;
        const std::optional<QJsonDocument> document = lireJson(result, &raison);
        if (!document || !document->isObject()) {
            if (document)
                raison = QStringLiteral("La réponse de la boutique n’est pas celle d’une mise à jour groupée.");
            for (int i : indices)
                echec(i, raison);
            return;
        }
        const QJsonArray answers = document->object().value(QStringLiteral("update")).toArray();
        for (qsizetype k = 0; k < indices.size(); ++k) {
            const int i = indices.at(k);
            const qint64 id = m_elements.at(i).cible->produit.id;
            QJsonObject item = k < answers.size() ? answers.at(k).toObject() : QJsonObject();
            if (item.value(QStringLiteral("id")).toInteger(-1) != id) {
                // Out of order: take the first answer for this id.
                item = QJsonObject();
                for (const QJsonValue &v : answers)
                    if (v.toObject().value(QStringLiteral("id")).toInteger(-1) == id) {
                        item = v.toObject();
                        break;
                    }
            }
            if (item.isEmpty()) {
                echec(i, QStringLiteral("le produit est absent de la réponse de la boutique"));
            } else if (item.contains(QStringLiteral("error"))) {
                const QJsonObject error = item.value(QStringLiteral("error")).toObject();
                echec(i,
                      QStringLiteral("%1 : %2").arg(
                          error.value(QStringLiteral("code")).toString(),
                          ShopClient::redact(error.value(QStringLiteral("message")).toString(), m_boutique)));
            } else {
                reussite(i);
            }
        }
    });
}

void SynchronisationGroupee::echec(int index, const QString &raison)
{
    Element &element = m_elements[index];
    if (element.termine)
        return;
    element.termine = true;
    ++m_resultat.echecs;
    ++m_traites;
    const QString code = stock::pourJournal(element.source.code);
    m_resultat.erreurs.append(QStringLiteral("%1 : %2").arg(code, raison));
    console::print(QStringLiteral("erreur de requête ou de décodage : ") + raison);
    const QString genre = m_genre == Genre::Stock ? QStringLiteral("du stock") : QStringLiteral("du prix");
    m_logger.log(QStringLiteral("ERROR"),
                 QStringLiteral("Mise à jour groupée %1 : produit Cogilog « %2 » non mis à jour : %3")
                     .arg(genre, code, stock::pourJournal(raison)));
    if (m_progression)
        m_progression(m_traites, m_resultat.total);
}

void SynchronisationGroupee::reussite(int index)
{
    Element &element = m_elements[index];
    if (element.termine)
        return;
    element.termine = true;
    ++m_resultat.reussis;
    ++m_traites;
    m_resultat.idsMisAJour.insert(element.cible->produit.id);
    if (m_progression)
        m_progression(m_traites, m_resultat.total);
}

void SynchronisationGroupee::peutEtreFini()
{
    if (m_fini || m_enVol > 0 || !m_file.empty() || m_lecturesEnCours > 0 || m_etape != Etape::Ecritures)
        return;
    // Nothing is left to send: whatever has not ended cannot end any more.
    for (int i = 0; i < m_elements.size(); ++i)
        if (!m_elements.at(i).termine)
            echec(i, QStringLiteral("le produit n’a pas pu être traité"));
    m_fini = true;
    if (m_fin)
        m_fin(m_resultat);
}
