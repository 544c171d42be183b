#pragma once

// One bulk push of Cogilog stocks or prices to the active shop, by the shop's
// batch endpoints: the products are read a hundred ids at a time
// (products?include=...), the variations and ids the list does not give are
// read one by one, and the new values are written a hundred at a time
// (products/batch, products/<parent>/variations/batch), each item's error in
// the answer being that product's failure. At most six requests are in
// flight. Every product ends either updated or failed with its reason.

#include "records/decimal.h"
#include "records/store_configuration.h"
#include "woocommerce/shop_client.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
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

private:
    struct Infos {
        bool variation = false;
        qint64 parent = 0;
        QString classeTaxe;
    };
    struct Element {
        ElementSynchro source;
        std::optional<qint64> id;
        bool termine = false;
        bool pret = false;
    };
    enum class EtatReglage { Inconnu, Oui, Non, Echec };

    void envoyer(const ShopRequest &request, std::function<void(const ShopResult &)> reponse);
    void pomper();
    void lireLot(const QList<qint64> &ids);
    void lireUn(qint64 id);
    void lireReglageTaxe();
    void lireTaux(const QString &classe);
    void produitConnu(qint64 id, const Infos &infos);
    void examiner(int index);
    void ecrireLot(const QString &chemin, const QList<int> &indices);
    void vider(bool tout);
    void echec(int index, const QString &raison);
    void reussite(int index);
    void peutEtreFini();
    QString valeurPrix(int index) const;

    ShopClient &m_shop;
    FileLogger &m_logger;
    Genre m_genre = Genre::Stock;
    WooStoreConfiguration m_boutique;
    QList<Element> m_elements;
    QHash<qint64, QList<int>> m_parId;
    QHash<qint64, Infos> m_infos;
    EtatReglage m_reglage = EtatReglage::Inconnu;
    QString m_raisonReglage;
    QHash<QString, std::optional<Decimal>> m_taux; // a class asked: its rate, or none when unreadable
    QHash<QString, QString> m_raisonTaux;
    QSet<QString> m_tauxDemandes;
    QList<int> m_simples;               // ready to write
    QHash<qint64, QList<int>> m_variations; // ready, by parent
    int m_lecturesEnCours = 0;
    int m_enVol = 0;
    std::deque<std::function<void()>> m_file;
    int m_traites = 0;
    ResultatSynchro m_resultat;
    Progression m_progression;
    Fin m_fin;
    bool m_fini = false;
};
