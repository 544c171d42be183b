/*
 * Pushes the stock or price of many Cogilog products to the shop in batches, through one request
 * queue. demarrer collects the distinct ids and SKUs to ask. The reads then run in steps:
 * products, the variable products when some ids are still unexplained, their variations, and the
 * tax rates. Each step starts when no read is pending, because a later one depends on all earlier
 * answers. Elements are matched to products before the rates are asked, and the writes come last.
 * Each element ends once, through echec or reussite, and peutEtreFini then reports the result.
 */
#include "screens/stock/synchronisation_groupee.h"

#include "app/file_logger.h"
#include "platform/console.h"
#include "records/product.h"
#include "records/tax.h"
#include "screens/stock/stock_rules.h"

#include <QPointer>

SynchronisationGroupee::SynchronisationGroupee(ShopClient &shop, FileLogger &logger, QObject *parent)
    : QObject(parent)
    , m_shop(shop)
    , m_queue(shop, requetesEnVol)
    , m_logger(logger)
{ }

ShopApi SynchronisationGroupee::api()
{
    // Every request goes through m_queue, which peutEtreFini relies on to know that nothing is
    // under way.
    return ShopApi(m_shop, m_boutique, &m_queue);
}

void SynchronisationGroupee::demarrer(Genre genre, const WooStoreConfiguration &boutique,
                                      const QList<ElementSynchro> &elements, Progression progression, Fin fin)
{
    // The lists and counters filled below are not cleared first, so an object serves a single run.
    m_genre = genre;
    m_boutique = boutique;
    m_progression = std::move(progression);
    m_fin = std::move(fin);
    m_resultat.total = int(elements.size());

    // The sets drop repeats while the lists keep the order asked. Two elements with the same code
    // share one read, and each is still resolved on its own.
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
    // Done once all elements exist, as echec addresses them by index. These failures reach
    // m_progression before demarrer returns.
    for (int i = 0; i < m_elements.size(); ++i)
        if (m_elements.at(i).recherche.cle.isEmpty())
            echec(i, QStringLiteral("le produit n’a pas de code Cogilog"));

    // Always from the event loop, even for an empty run.
    QMetaObject::invokeMethod(
        this,
        [this] {
            lireProduits();
            // If no code was usable, no read was sent and no answer will start the next step, so
            // it is started here.
            if (m_lecturesEnCours == 0)
                etapeSuivante();
            peutEtreFini();
        },
        Qt::QueuedConnection);
}

void SynchronisationGroupee::lireProduits()
{
    // With a lot size of 100, 250 ids would make three reads of 100, 100 and 50.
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
        // A full lot is sent at once, and the remainder after the loop. A SKU sent alone does not
        // disturb the lot being filled.
        if (lot.size() == tailleLot) {
            lireParSKU(lot);
            lot.clear();
        }
    }
    if (!lot.isEmpty())
        lireParSKU(lot);
    // The tax setting matters only for prices, and only if at least one element has not failed
    // already.
    if (m_genre == Genre::Prix && m_resultat.echecs < m_resultat.total)
        lireReglageTaxe();
}

void SynchronisationGroupee::lectureEnvoyee(int RequetesSynchro::*compte)
{
    // compte selects which counter of the statistics to raise. Each call must be matched by
    // exactly one lectureRevenue when the answer comes, or the run would never leave its step.
    ++(m_requetes.*compte);
    ++m_lecturesEnCours;
}

void SynchronisationGroupee::lectureRevenue()
{
    // Callbacks store their results before calling this, since the last answer starts the next
    // step at once and that step uses them.
    if (--m_lecturesEnCours == 0)
        etapeSuivante();
    // Needed here as well as after the writes: when every element has failed, ecrire sends nothing
    // and no write answer would end the run.
    peutEtreFini();
}

void SynchronisationGroupee::noter(const ProductReference &reference, qint64 parentConnu, QHash<qint64, Infos> *par,
                                   QHash<QString, QList<Infos>> *parSKU)
{
    Infos infos;
    infos.produit = stock::ProduitDesigne::depuis(reference, parentConnu);
    infos.taxStatus = reference.taxStatus;
    infos.taxClass = reference.taxClass;
    // The caller passes only the index it wants: by id, where one entry is kept, or by SKU, where
    // several products may share a key.
    if (par)
        par->insert(infos.produit.id, infos);
    if (parSKU && infos.produit.sku)
        (*parSKU)[cleanedIdentifier(*infos.produit.sku)].append(infos);
}

void SynchronisationGroupee::lireInclus(qint64 parent, const QList<qint64> &ids)
{
    // A parent of 0 means the general product list, any other value the variations of that
    // product.
    if (parent != 0)
        m_parentsLus.insert(parent);
    lectureEnvoyee(parent == 0 ? &RequetesSynchro::lecturesParId : &RequetesSynchro::lecturesVariations);
    api().productReferences(parent, ids, tailleLot, [this, parent, ids](const ShopReply<QList<ProductReference>> &r) {
        if (!r.value) {
            // Every id of a failed lot keeps the error, so that resoudre does not take these
            // products for missing.
            for (qint64 id : ids)
                m_echecsId.insert(id, r.errorMessage());
        } else {
            const QSet<qint64> demandes(ids.cbegin(), ids.cend());
            // Only the product of an id asked answers for it.
            for (const ProductReference &reference : *r.value)
                if (demandes.contains(reference.id))
                    noter(reference, parent, &m_parId, nullptr);
            // The product list never gives variations: an id it leaves out
            // is a variation, or a product the shop no longer has.
            if (parent == 0)
                for (qint64 id : ids)
                    if (!m_parId.contains(id))
                        m_idsAbsents.insert(id);
        }
        // Comes after all the notes above, because it may start the step that reads them.
        lectureRevenue();
    });
}

void SynchronisationGroupee::lireParSKU(const QStringList &skus)
{
    lectureEnvoyee(&RequetesSynchro::lecturesParSKU);
    api().productReferencesBySkus(skus, tailleLot, [this, skus](const ShopReply<QList<ProductReference>> &r) {
        noterParSKU(skus, r);
        lectureRevenue();
    });
}

void SynchronisationGroupee::noterParSKU(const QStringList &skus, const ShopReply<QList<ProductReference>> &r)
{
    if (!r.value) {
        // The answer covers the whole lot, so all its SKUs fail together. The same holds below, as
        // nothing tells which SKU has products on the unread pages.
        for (const QString &sku : skus)
            m_echecsSKU.insert(sku, r.errorMessage());
        return;
    }
    // A search that lists more than one page is no exact search: a product
    // carrying one of these SKUs could be left unseen.
    const std::optional<qint64> pages = ShopClient::plausibleTotal(r.totalPages);
    if (pages && *pages > 1) {
        for (const QString &sku : skus)
            m_echecsSKU.insert(
                sku, QStringLiteral("la recherche par SKU de la boutique a donné plus de %1 produits").arg(tailleLot));
        return;
    }
    // Every product listed is kept by its SKU; the resolution keeps only
    // those that carry a code's SKU exactly.
    for (const ProductReference &reference : *r.value)
        noter(reference, 0, nullptr, &m_parSKU);
}

void SynchronisationGroupee::lireProduitsVariables(int page)
{
    lectureEnvoyee(&RequetesSynchro::pagesProduitsVariables);
    api().variableProductVariations(page, tailleLot,
                                    [this, page](const ShopReply<QList<VariableProductVariations>> &r) {
                                        // Noting comes before lectureRevenue: page 1 asks for the
                                        // other pages there, which raises the count of pending
                                        // reads before its own is taken off. In the reverse order
                                        // the count could reach 0 and the next step would start
                                        // without those pages.
                                        noterProduitsVariables(page, r);
                                        lectureRevenue();
                                    });
}

void SynchronisationGroupee::noterProduitsVariables(int page, const ShopReply<QList<VariableProductVariations>> &r)
{
    if (!r.value) {
        // One failed page does not stop the run. It only fails elements whose id is still without
        // a known parent, in resoudre.
        m_echecProduitsVariables = r.errorMessage();
        return;
    }
    for (const VariableProductVariations &produit : *r.value)
        for (qint64 variation : produit.variations)
            if (m_idsAbsents.contains(variation))
                m_parentDe.insert(variation, produit.id);
    // The first page says how many there are; the others are asked at once.
    if (page != 1)
        return;
    ShopError erreur;
    const std::optional<qint64> pages = ShopClient::plausibleTotal(r.totalPages, &erreur);
    // Without a usable page count, a page that is not full must be the only one. A full one may
    // have successors, so the list is marked as incomplete.
    if (!pages) {
        if (r.value->size() >= tailleLot)
            m_echecProduitsVariables = erreur.message();
        return;
    }
    for (qint64 suivante = 2; suivante <= *pages; ++suivante) {
        // Pages already asked keep running, and the parents they give are still used.
        if (!ShopClient::plausiblePage(suivante, tailleLot, &erreur)) {
            m_echecProduitsVariables = erreur.message();
            return;
        }
        lireProduitsVariables(int(suivante));
    }
}

void SynchronisationGroupee::lireReglageTaxe()
{
    lectureEnvoyee(&RequetesSynchro::lecturesTaxes);
    api().taxSetting([this](const ShopReply<WooCommerceTaxSetting> &r) {
        if (!r.value) {
            m_reglage = EtatReglage::Echec;
            m_raisonReglage =
                QStringLiteral("le réglage des prix TTC de la boutique n’a pas pu être lu (%1)").arg(r.errorMessage());
        } else {
            // Only the exact value "yes" means prices with tax.
            m_reglage = r.value->value == QStringLiteral("yes") ? EtatReglage::Oui : EtatReglage::Non;
        }
        lectureRevenue();
    });
}

void SynchronisationGroupee::lireTaux(const QString &classe)
{
    lectureEnvoyee(&RequetesSynchro::lecturesTaxes);
    api().taxesOfClass(classe, tailleLot, [this, classe](const ShopReply<QList<Taxe>> &r) {
        QString raison = r.errorMessage();
        std::optional<double> taux;
        if (r.value) {
            taux = taux_produit::tauxDeLaClasse(*r.value);
            if (!taux)
                raison = QStringLiteral("taux « %1 » illisible").arg(r.value->first().rate);
        }
        // The class is entered even on failure, with an empty rate. ecrire refuses to send a price
        // in that case and gives the reason stored below.
        m_taux.insert(classe, taux);
        if (!taux)
            m_raisonTaux.insert(
                classe,
                QStringLiteral("le taux de TVA de la classe « %1 » n’a pas pu être lu (%2)").arg(classe, raison));
        lectureRevenue();
    });
}

// m_etape names the step whose answers are being awaited. Each case first moves it on, then starts
// the next work. A step that needs no read calls this method again directly, since no answer would
// do it.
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
            // The answers to this read bring the run back here through lectureRevenue.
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
        // Resolution must come first, because the tax class is known only from the product found.
        resoudre();
        demanderTaux();
        if (m_lecturesEnCours == 0)
            etapeSuivante();
        return;
    case Etape::Taxes:
        m_etape = Etape::Ecritures;
        ecrire();
        return;
    // The last step has no successor. From here the end is decided by peutEtreFini.
    case Etape::Ecritures:
        return;
    }
}

void SynchronisationGroupee::chercherVariations()
{
    // Each parent's variations asked, a hundred at a time, in one list.
    QHash<qint64, QList<qint64>> parParent;
    // QHash has no fixed order, so this list keeps the parents in the order met. Ids 11, 12 and 21
    // with parents 5, 5 and 9 give two reads: 11 and 12 under 5, then 21 under 9.
    QList<qint64> parents;
    for (qint64 id : std::as_const(m_idsDemandes)) {
        // An id found in the product list, or whose parent is unknown, has no variation to read.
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
        // Elements without a code have already failed in demarrer.
        if (element.termine)
            continue;
        const stock::RechercheCode &recherche = element.recherche;
        // A read that failed may hide the product, or a second one.
        if (recherche.id && m_echecsId.contains(*recherche.id)) {
            echec(i, m_echecsId.value(*recherche.id));
            continue;
        }
        // The id could be a variation whose parent stands on a page that could not be read, so it
        // must not be reported as gone from the shop.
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
        // All products listed under the key are passed on, so that resoudreCode can see a second
        // one.
        const QList<Infos> listes = m_parSKU.value(recherche.cle);
        for (const Infos &infos : listes)
            parSKU.append(infos.produit);
        const stock::ResolutionCode resolution = stock::resoudreCode(recherche, parId, parSKU);
        switch (resolution.etat) {
        case stock::ResolutionCode::Etat::Ambigu:
            echec(i, stock::raisonAmbiguite(element.source.code, resolution));
            break;
        case stock::ResolutionCode::Etat::Aucun:
            // An id the shop was asked for and did not give is reported by its number. Otherwise
            // the code matched neither an id nor a SKU.
            if (recherche.id && m_idsAbsents.contains(*recherche.id))
                echec(i, QStringLiteral("la boutique n’a plus de produit %1").arg(*recherche.id));
            else
                echec(
                    i,
                    QStringLiteral("aucun produit de la boutique ne porte ce code, ni comme identifiant ni comme SKU"));
            break;
        case stock::ResolutionCode::Etat::Trouve: {
            const qint64 id = resolution.produit->id;
            // The resolution carries no tax fields, so the target is taken from the full entry it
            // came from: the id index first, else the SKU list.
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
    // Rates are needed only to add tax to a price. A shop with prices without tax gets the Cogilog
    // price as it is.
    if (m_genre != Genre::Prix || m_reglage != EtatReglage::Oui)
        return;
    QSet<QString> demandees;
    for (const Element &element : std::as_const(m_elements)) {
        if (element.termine || !element.cible)
            continue;
        const std::optional<QString> classe =
            taux_produit::classeATaxer(element.cible->taxStatus, element.cible->taxClass);
        // Each class is asked once, however many products share it.
        if (classe && !demandees.contains(*classe)) {
            demandees.insert(*classe);
            lireTaux(*classe);
        }
    }
}

QString SynchronisationGroupee::valeurPrix(int index) const
{
    const Element &element = m_elements.at(index);
    // Needs a resolved target and, when tax is added, a rate already checked by ecrire, so the
    // fallback rate of 0 is not reached from there.
    const std::optional<QString> classe = taux_produit::classeATaxer(element.cible->taxStatus, element.cible->taxClass);
    const bool ttc = m_reglage == EtatReglage::Oui;
    // A product without a class to tax keeps this default rate. With prices including tax, a price
    // of 10.00 at 20 percent gives "12.00".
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
            // Anything but a clear answer stops the price: guessing would send it with the wrong
            // tax.
            if (m_reglage != EtatReglage::Oui && m_reglage != EtatReglage::Non) {
                echec(i, m_raisonReglage);
                continue;
            }
            const std::optional<QString> classe =
                taux_produit::classeATaxer(element.cible->taxStatus, element.cible->taxClass);
            // The test is for a missing rate, not a zero one: a class at 0 percent is written
            // normally.
            if (m_reglage == EtatReglage::Oui && classe && !m_taux.value(*classe)) {
                echec(i, m_raisonTaux.value(*classe));
                continue;
            }
        }
        // Variations are updated under their own parent, so one batch cannot mix parents. Two
        // products and three variations of one parent make two batches.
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
        ecrireLot(0, simples.mid(start, tailleLot), &RequetesSynchro::ecrituresProduits);
    for (qint64 parent : std::as_const(parents)) {
        const QList<int> &liste = variations[parent];
        for (qsizetype start = 0; start < liste.size(); start += tailleLot)
            ecrireLot(parent, liste.mid(start, tailleLot), &RequetesSynchro::ecrituresVariations);
    }
}

void SynchronisationGroupee::ecrireLot(qint64 parent, const QList<int> &indices, int RequetesSynchro::*compte)
{
    QList<BatchWrite> writes;
    for (int i : indices) {
        const Element &element = m_elements.at(i);
        BatchWrite write;
        write.id = element.cible->produit.id;
        // Only the field of the current run is filled, so a stock run sends no price and a price
        // run no stock.
        if (m_genre == Genre::Stock)
            write.stock = element.source.stock;
        else
            write.regularPrice = valeurPrix(i);
        writes.append(write);
    }
    // Writes do not enter m_lecturesEnCours. peutEtreFini learns of them through the queue.
    ++(m_requetes.*compte);
    // The indices are copied into the callback to match the k-th answer to the k-th element sent.
    api().batchUpdate(parent, writes, [this, indices](const ShopReply<BatchAnswer> &r) {
        for (qsizetype k = 0; k < indices.size(); ++k) {
            const int i = indices.at(k);
            // If the whole request fails, every element of the lot fails with the same reason.
            if (!r.value) {
                echec(i, r.errorMessage());
                continue;
            }
            const BatchAnswer::Item item = r.value->itemFor(m_elements.at(i).cible->produit.id, k);
            if (item.empty)
                echec(i, QStringLiteral("le produit est absent de la réponse de la boutique"));
            else if (item.errorCode)
                echec(
                    i,
                    QStringLiteral("%1 : %2").arg(*item.errorCode, ShopClient::redact(item.errorMessage, m_boutique)));
            else
                reussite(i);
        }
        peutEtreFini();
    });
}

void SynchronisationGroupee::echec(int index, const QString &raison)
{
    Element &element = m_elements[index];
    // The first outcome stands: a later call for the same element changes no count and adds no
    // message.
    if (element.termine)
        return;
    element.termine = true;
    ++m_resultat.echecs;
    ++m_traites;
    const QString code = stock::pourJournal(element.source.code);
    // The result keeps the reason as given, whereas the log line below gets it with control
    // characters blanked.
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
    // This is a set: two codes that lead to the same product count as two successes but leave one
    // id.
    m_resultat.idsMisAJour.insert(element.cible->produit.id);
    if (m_progression)
        m_progression(m_traites, m_resultat.total);
}

void SynchronisationGroupee::peutEtreFini()
{
    // All the conditions are needed: an idle queue between two steps is not the end, and m_fini
    // makes sure that m_fin is called once only.
    if (m_fini || !m_queue.idle() || m_lecturesEnCours > 0 || m_etape != Etape::Ecritures)
        return;
    // Nothing is left to send: whatever has not ended cannot end any more.
    for (int i = 0; i < m_elements.size(); ++i)
        if (!m_elements.at(i).termine)
            echec(i, QStringLiteral("le produit n’a pas pu être traité"));
    m_fini = true;
    // Called last, and the callers do nothing after peutEtreFini either. Keep it so, as the
    // callback may start anything, including the removal of this object.
    if (m_fin)
        m_fin(m_resultat);
}
