#pragma once

// One bulk push of Cogilog stocks or prices to the active shop, by the shop's
// batch endpoints. Each Cogilog code is resolved as the panel resolves it (an
// id that the product has, or a SKU that it carries exactly; two different
// products make the code ambiguous and nothing is written for it). The reads
// go a hundred at a time: products?include=… for the ids, products?sku=… for
// the SKUs, the variable products' list when some ids were not products, and
// products/<parent>/variations?include=… once per parent. The new values are
// written a hundred at a time (products/batch,
// products/<parent>/variations/batch), each item's error in the answer being
// that product's failure. At most six requests are in flight. Every product
// ends either updated or failed with its reason.

#include "records/decimal.h"
#include "records/store_configuration.h"
#include "screens/stock/resolution_code.h"
#include "woocommerce/shop_api.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class FileLogger;

struct ElementSynchro {
    QString code;
    qint64 stock = 0;
    Decimal prix;
};

struct ResultatSynchro {
    int total = 0;
    int reussis = 0;
    int echecs = 0;
    // Shop ids written successfully.
    QSet<qint64> idsMisAJour;
    // One line per failed product: its code and the reason.
    QStringList erreurs;
};

// The requests a run sent, by kind.
struct RequetesSynchro {
    int lecturesParId = 0;
    int lecturesParSKU = 0;
    int pagesProduitsVariables = 0;
    int lecturesVariations = 0;
    int lecturesTaxes = 0; // the tax setting and the rates by class
    int ecrituresProduits = 0;
    int ecrituresVariations = 0;
    int total() const
    {
        return lecturesParId + lecturesParSKU + pagesProduitsVariables + lecturesVariations + lecturesTaxes
            + ecrituresProduits + ecrituresVariations;
    }
};

class SynchronisationGroupee : public QObject {
    Q_OBJECT

public:
    enum class Genre { Stock, Prix };
    static constexpr int tailleLot = 100;
    static constexpr int requetesEnVol = 6;

    using Progression = std::function<void(int traites, int total)>;
    using Fin = std::function<void(const ResultatSynchro &)>;

    SynchronisationGroupee(ShopClient &shop, FileLogger &logger, QObject *parent = nullptr);

    // Starts the run; `fin` is called once, from the event loop, when every
    // product has ended (at once, from the event loop, for an empty run).
    void demarrer(Genre genre, const WooStoreConfiguration &boutique, const QList<ElementSynchro> &elements,
                  Progression progression, Fin fin);

    const RequetesSynchro &requetes() const { return m_requetes; }
    // The parents whose variations the run read.
    int parentsLus() const { return int(m_parentsLus.size()); }

private:
    // What the run knows of a shop product or variation.
    struct Infos {
        stock::ProduitDesigne produit;
        QString taxStatus;
        std::optional<QString> taxClass;
    };
    struct Element {
        ElementSynchro source;
        stock::RechercheCode recherche;
        std::optional<Infos> cible;
        bool termine = false;
    };
    enum class Etape { Lectures, ProduitsVariables, Variations, Taxes, Ecritures };
    enum class EtatReglage { Inconnu, Oui, Non, Echec };

    ShopApi api();
    // The first reads: the ids, the SKUs and, for prices, the tax setting.
    void lireProduits();
    // A read of one kind leaves; one came back (the next step starts after
    // the last).
    void lectureEnvoyee(int RequetesSynchro::*compte);
    void lectureRevenue();
    // Products by id (parent 0), or a parent's variations, asked by id.
    void lireInclus(qint64 parent, const QList<qint64> &ids);
    void lireParSKU(const QStringList &skus);
    void noterParSKU(const QStringList &skus, const ShopReply<QList<ProductReference>> &reponse);
    void lireProduitsVariables(int page);
    void noterProduitsVariables(int page, const ShopReply<QList<VariableProductVariations>> &reponse);
    void lireReglageTaxe();
    void lireTaux(const QString &classe);
    void noter(const ProductReference &reference, qint64 parentConnu, QHash<qint64, Infos> *par,
               QHash<QString, QList<Infos>> *parSKU);
    void etapeSuivante();
    void chercherVariations();
    void resoudre();
    void demanderTaux();
    void ecrire();
    // Products (parent 0) or one parent's variations.
    void ecrireLot(qint64 parent, const QList<int> &indices, int RequetesSynchro::*compte);
    QString valeurPrix(int index) const;
    void echec(int index, const QString &raison);
    void reussite(int index);
    void peutEtreFini();

    ShopClient &m_shop;
    ShopQueue m_queue;
    FileLogger &m_logger;
    Genre m_genre = Genre::Stock;
    WooStoreConfiguration m_boutique;
    QList<Element> m_elements;
    Etape m_etape = Etape::Lectures;

    QList<qint64> m_idsDemandes;
    QStringList m_skusDemandes;
    QHash<qint64, Infos> m_parId;          // answered for their own id
    QHash<QString, QList<Infos>> m_parSKU; // answered for a SKU, by cleaned SKU
    QHash<qint64, QString> m_echecsId;     // ids whose read failed: why
    QHash<QString, QString> m_echecsSKU;   // SKUs whose read failed: why
    QSet<qint64> m_idsAbsents;             // asked, not a product of the answer
    QHash<qint64, qint64> m_parentDe;      // variation id to its parent
    std::optional<QString> m_echecProduitsVariables;
    QSet<qint64> m_parentsLus;

    EtatReglage m_reglage = EtatReglage::Inconnu;
    QString m_raisonReglage;
    QHash<QString, std::optional<double>> m_taux; // a class asked: its rate, or none when unreadable
    QHash<QString, QString> m_raisonTaux;

    int m_lecturesEnCours = 0;
    RequetesSynchro m_requetes;
    int m_traites = 0;
    ResultatSynchro m_resultat;
    Progression m_progression;
    Fin m_fin;
    bool m_fini = false;
};
