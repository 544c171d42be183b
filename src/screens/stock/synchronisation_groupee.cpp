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

} // namespace

SynchronisationGroupee::SynchronisationGroupee(ShopClient &shop, FileLogger &logger, QObject *parent)
    : QObject(parent)
    , m_shop(shop)
    , m_logger(logger)
{
}

void SynchronisationGroupee::demarrer(Genre genre, const WooStoreConfiguration &boutique,
                                      const QList<ElementSynchro> &elements, Progression progression, Fin fin)
{
    m_genre = genre;
    m_boutique = boutique;
    m_progression = std::move(progression);
    m_fin = std::move(fin);
    m_resultat.total = int(elements.size());

    QList<qint64> aLire;
    for (const ElementSynchro &source : elements) {
        Element element;
        element.source = source;
        element.id = stock::idBoutique(source.code, boutique);
        m_elements.append(element);
    }
    for (int i = 0; i < m_elements.size(); ++i) {
        const std::optional<qint64> id = m_elements.at(i).id;
        if (!id) {
            echec(i, QStringLiteral("le code Cogilog n’est pas un identifiant de produit de la boutique"));
            continue;
        }
        if (!m_parId.contains(*id))
            aLire.append(*id);
        m_parId[*id].append(i);
    }

    if (m_genre == Genre::Prix && !aLire.isEmpty())
        lireReglageTaxe();
    for (qsizetype start = 0; start < aLire.size(); start += tailleLot)
        lireLot(aLire.mid(start, tailleLot));

    // Always from the event loop, even for an empty run.
    QMetaObject::invokeMethod(
        this,
        [this] {
            pomper();
            peutEtreFini();
        },
        Qt::QueuedConnection);
}

void SynchronisationGroupee::envoyer(const ShopRequest &request, std::function<void(const ShopResult &)> reponse)
{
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

void SynchronisationGroupee::lireLot(const QList<qint64> &ids)
{
    QStringList texte;
    for (qint64 id : ids)
        texte.append(QString::number(id));
    ShopRequest request;
    request.path = QStringLiteral("products");
    // Only what the writes need of each product.
    request.query = {{QStringLiteral("include"), texte.join(QLatin1Char(','))},
                     {QStringLiteral("per_page"), QString::number(tailleLot)},
                     {QStringLiteral("_fields"), QStringLiteral("id,type,parent_id,tax_class")}};
    ++m_lecturesEnCours;
    envoyer(request, [this, ids](const ShopResult &result) {
        --m_lecturesEnCours;
        QString raison;
        const std::optional<QJsonDocument> document = lireJson(result, &raison);
        if (!document || !document->isArray()) {
            if (document)
                raison = QStringLiteral("La réponse de la boutique n’est pas une liste de produits.");
            for (qint64 id : ids)
                for (int i : m_parId.value(id))
                    echec(i, raison);
            vider(m_lecturesEnCours == 0);
            return;
        }
        QSet<qint64> recus;
        const QJsonArray array = document->array();
        for (const QJsonValue &value : array) {
            const QJsonObject object = value.toObject();
            const QJsonValue idValue = object.value(QStringLiteral("id"));
            if (!idValue.isDouble())
                continue;
            const qint64 id = idValue.toInteger(-1);
            if (!m_parId.contains(id) || recus.contains(id))
                continue;
            recus.insert(id);
            Infos infos;
            infos.variation = object.value(QStringLiteral("type")).toString() == QStringLiteral("variation");
            infos.parent = object.value(QStringLiteral("parent_id")).toInteger(0);
            infos.classeTaxe = object.value(QStringLiteral("tax_class")).toString();
            produitConnu(id, infos);
        }
        // The shop's product list never gives variations: they, and ids it
        // does not know, are read one by one.
        for (qint64 id : ids)
            if (!recus.contains(id))
                lireUn(id);
        vider(m_lecturesEnCours == 0);
    });
}

void SynchronisationGroupee::lireUn(qint64 id)
{
    ShopRequest request;
    request.path = QStringLiteral("products/%1").arg(id);
    ++m_lecturesEnCours;
    envoyer(request, [this, id](const ShopResult &result) {
        --m_lecturesEnCours;
        QString raison;
        const std::optional<QJsonDocument> document = lireJson(result, &raison);
        std::optional<Product> product;
        if (document) {
            QString decodage;
            product = Product::fromJson(document->object(), &decodage);
            if (!product)
                raison = QStringLiteral("La réponse de la boutique n’a pas pu être lue : %1").arg(decodage);
        }
        if (!product) {
            if (result.answer && !result.answer->body.isEmpty())
                console::print(QStringLiteral("Failed response: ")
                               + ShopClient::redact(QString::fromUtf8(result.answer->body), m_boutique));
            for (int i : m_parId.value(id))
                echec(i, raison);
        } else {
            Infos infos;
            infos.variation = product->type == QStringLiteral("variation");
            infos.parent = product->parent_id.value_or(0);
            infos.classeTaxe = document->object().value(QStringLiteral("tax_class")).toString();
            produitConnu(id, infos);
        }
        vider(m_lecturesEnCours == 0);
    });
}

void SynchronisationGroupee::lireReglageTaxe()
{
    ShopRequest request;
    request.path = QStringLiteral("settings/tax/woocommerce_prices_include_tax");
    ++m_lecturesEnCours;
    envoyer(request, [this](const ShopResult &result) {
        --m_lecturesEnCours;
        QString raison;
        const std::optional<QJsonDocument> document = lireJson(result, &raison);
        std::optional<WooCommerceTaxSetting> setting;
        if (document)
            setting = WooCommerceTaxSetting::fromJson(document->object(), &raison);
        if (!setting) {
            m_reglage = EtatReglage::Echec;
            m_raisonReglage = QStringLiteral("le réglage des prix TTC de la boutique n’a pas pu être lu (%1)").arg(raison);
        } else {
            m_reglage = setting->value == QStringLiteral("yes") ? EtatReglage::Oui : EtatReglage::Non;
        }
        for (int i = 0; i < m_elements.size(); ++i)
            examiner(i);
        vider(m_lecturesEnCours == 0);
    });
}

void SynchronisationGroupee::lireTaux(const QString &classe)
{
    m_tauxDemandes.insert(classe);
    ShopRequest request;
    request.path = QStringLiteral("taxes");
    request.query = {{QStringLiteral("class"), classe}};
    ++m_lecturesEnCours;
    envoyer(request, [this, classe](const ShopResult &result) {
        --m_lecturesEnCours;
        QString raison;
        const std::optional<QJsonDocument> document = lireJson(result, &raison);
        std::optional<Decimal> taux;
        if (document && document->isArray() && !document->array().isEmpty()) {
            const std::optional<Taxe> premiere = Taxe::fromJson(document->array().first().toObject());
            if (premiere)
                taux = stock::lireTaux(premiere->rate);
        }
        m_taux.insert(classe, taux);
        if (!taux)
            m_raisonTaux.insert(classe, raison.isEmpty()
                                            ? QStringLiteral("aucun taux de TVA lisible pour la classe « %1 »").arg(classe)
                                            : QStringLiteral("le taux de TVA de la classe « %1 » n’a pas pu être lu (%2)")
                                                  .arg(classe, raison));
        for (int i = 0; i < m_elements.size(); ++i)
            examiner(i);
        vider(m_lecturesEnCours == 0);
    });
}

void SynchronisationGroupee::produitConnu(qint64 id, const Infos &infos)
{
    m_infos.insert(id, infos);
    for (int i : m_parId.value(id))
        examiner(i);
}

void SynchronisationGroupee::examiner(int index)
{
    Element &element = m_elements[index];
    if (element.termine || element.pret || !element.id || !m_infos.contains(*element.id))
        return;
    const Infos infos = m_infos.value(*element.id);
    if (m_genre == Genre::Prix) {
        if (m_reglage == EtatReglage::Inconnu)
            return;
        if (m_reglage == EtatReglage::Echec) {
            echec(index, m_raisonReglage);
            return;
        }
        if (m_reglage == EtatReglage::Oui) {
            const QString classe = infos.classeTaxe.isEmpty() ? QStringLiteral("standard") : infos.classeTaxe;
            if (!m_taux.contains(classe)) {
                if (!m_tauxDemandes.contains(classe))
                    lireTaux(classe);
                return;
            }
            if (!m_taux.value(classe)) {
                echec(index, m_raisonTaux.value(classe));
                return;
            }
        }
    }
    element.pret = true;
    if (infos.variation)
        m_variations[infos.parent].append(index);
    else
        m_simples.append(index);
}

QString SynchronisationGroupee::valeurPrix(int index) const
{
    const Element &element = m_elements.at(index);
    const Infos infos = m_infos.value(*element.id);
    const QString classe = infos.classeTaxe.isEmpty() ? QStringLiteral("standard") : infos.classeTaxe;
    const bool ttc = m_reglage == EtatReglage::Oui;
    return stock::prixAEnvoyer(element.source.prix, ttc, ttc ? m_taux.value(classe) : std::nullopt);
}

void SynchronisationGroupee::vider(bool tout)
{
    while (m_simples.size() >= tailleLot || (tout && !m_simples.isEmpty())) {
        const QList<int> lot = m_simples.mid(0, tailleLot);
        m_simples.remove(0, lot.size());
        ecrireLot(QStringLiteral("products/batch"), lot);
    }
    if (!tout)
        return;
    // Variations are written once every read is in, so that each parent
    // takes as few batches as its variations need.
    for (auto it = m_variations.begin(); it != m_variations.end(); ++it) {
        QList<int> &liste = it.value();
        while (!liste.isEmpty()) {
            const QList<int> lot = liste.mid(0, tailleLot);
            liste.remove(0, lot.size());
            ecrireLot(QStringLiteral("products/%1/variations/batch").arg(it.key()), lot);
        }
    }
    m_variations.clear();
}

void SynchronisationGroupee::ecrireLot(const QString &chemin, const QList<int> &indices)
{
    QJsonArray update;
    for (int i : indices) {
        const Element &element = m_elements.at(i);
        QJsonObject item{{QStringLiteral("id"), *element.id}};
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
    envoyer(request, [this, indices](const ShopResult &result) {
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
            const qint64 id = *m_elements.at(i).id;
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
                echec(i, QStringLiteral("%1 : %2")
                             .arg(error.value(QStringLiteral("code")).toString(),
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
    m_logger.log(QStringLiteral("ERROR"), QStringLiteral("Mise à jour groupée %1 : produit Cogilog « %2 » non mis à jour : %3")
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
    m_resultat.idsMisAJour.insert(*element.id);
    if (m_progression)
        m_progression(m_traites, m_resultat.total);
}

void SynchronisationGroupee::peutEtreFini()
{
    if (m_fini || m_enVol > 0 || !m_file.empty())
        return;
    if (m_lecturesEnCours == 0)
        vider(true);
    pomper();
    if (m_enVol > 0 || !m_file.empty())
        return;
    // Nothing is left to send: whatever has not ended cannot end any more.
    for (int i = 0; i < m_elements.size(); ++i)
        if (!m_elements.at(i).termine)
            echec(i, QStringLiteral("le produit n’a pas pu être traité"));
    m_fini = true;
    if (m_fin)
        m_fin(m_resultat);
}
