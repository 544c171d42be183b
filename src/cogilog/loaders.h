#pragma once

// Readers of the Cogilog tables. Each loader takes an open connection (from
// connecterCogilog), appends one record per readable row to the caller's list
// through its binding, and closes the connection before returning. A NULL in
// a column the record can do without reads as empty text; a row without what
// identifies it (its id, its code) or whose value cannot be converted is
// passed over and counted. Each load writes one line with its counts to the
// log and gives them back; a statement that fails ends the load with its
// console line.

#include "cogilog/binding.h"
#include "cogilog/pg.h"
#include "records/cogilog_rows.h"

#include <QList>
#include <QPair>

struct AppSettingsSnapshot;
#include <QSet>
#include <QString>

#include <optional>

class FileLogger;

// What one Cogilog load kept and what it left out, and why.
struct BilanChargement {
    // The table read ("gprodu00001").
    QString table;
    qsizetype lues = 0;
    // Each reason ("code absent") with the rows it left out, in the order met.
    QList<QPair<QString, qsizetype>> raisons;
    // The statement itself failed: why (the rows read before it are kept).
    std::optional<QString> erreur;

    qsizetype ignorees() const;
    void ignorer(const QString &raison);
    // For the operator, naming the rows with the given words ("produit
    // Cogilog", "produits Cogilog"): "3 produits Cogilog illisibles ignorés :
    // code absent (1), prix absent (1), stock non entier (1)." Empty when
    // nothing was left out.
    QString message(const QString &singulier, const QString &pluriel) const;
    // "Chargement Cogilog gprodu00001 : 8 lignes lues, 3 ignorées (code
    // absent : 1, prix absent : 1, stock non entier : 1)"
    QString ligneJournal() const;
    // The line in the log: INFO, ERROR when rows were left out.
    void journaliser(FileLogger &journal) const;
};

BilanChargement lireFamillesCogilog(pg::Connection connection, Binding<QList<FamilleCogilog>> familles,
                                    FileLogger &journal);
BilanChargement lireTauxTVACogilog(pg::Connection connection, Binding<QList<TauxTVACogilog>> tauxTVA,
                                   FileLogger &journal);
BilanChargement lireClientsCogilog(pg::Connection connection, Binding<QList<ClientCogilog>> listeClients,
                                   Binding<QSet<ClientCogilog>> ensembleClients, FileLogger &journal);
BilanChargement chargerCategoriesClients(pg::Connection connection, Binding<QList<CategorieClient>> categories,
                                         FileLogger &journal);
BilanChargement chargerComptesComptables(pg::Connection connection, Binding<QList<CompteComptable>> comptes,
                                         FileLogger &journal);

struct AppSettingsSnapshot;

// What a read of the Cogilog VAT rates gave: the rates, or nothing and why.
struct LectureTauxTVA {
    LectureTauxTVA(std::optional<QList<TauxTVACogilog>> lus = std::nullopt, QString raison = QString())
        : taux(std::move(lus))
        , erreur(std::move(raison))
    { }
    std::optional<QList<TauxTVACogilog>> taux;
    QString erreur;
};
// Connects with the settings (the connection logs its own failure) and reads
// the VAT rates. Blocks: never on the GUI thread.
LectureTauxTVA lireTauxTVA(const AppSettingsSnapshot &settings, FileLogger &logger);

// One value of a statement: the text of the given column of the first row that
// has it. Opens and closes its own connection with the given settings (its
// failure logged to the given logger). Blocks: never on the GUI thread. The
// statement carries $1, $2, ... where the parameters go. Empty text when the
// connection fails, when no row has the column, on a NULL value and on a
// failed statement (the last two print their console line).
QString executerRequeteScalaire(const QString &statement, const QList<pg::Parameter> &parameters, int column,
                                const AppSettingsSnapshot &settings, FileLogger &logger);

// The name of the Cogilog product with that id: executerRequeteScalaire's
// empty text when none can be read.
QString nomProduitCogilog(qint64 id, const AppSettingsSnapshot &settings, FileLogger &logger);

// The same one-value query on a connection the caller holds (left open), for
// callers that must tell a failure apart from an absent value: the invoice
// export stops on a failed lookup but goes on when no row comes back.
struct ResultatRequeteScalaire {
    enum class Etat { valeur, aucuneLigne, valeurNulle, echec };
    Etat etat = Etat::aucuneLigne;
    // The value's text (valeur) or the failure's description (echec).
    QString texte;

    bool aEchoue() const { return etat == Etat::echec; }
    // The value, nothing for no row and for NULL.
    std::optional<QString> valeur() const
    {
        return etat == Etat::valeur ? std::optional<QString>(texte) : std::nullopt;
    }
};
ResultatRequeteScalaire executerRequeteScalaire(pg::Connection &connection, const QString &statement,
                                                const QList<pg::Parameter> &parameters, int column);

// The VAT rate as delivered: rounded to two decimals, halves away from zero.
double arrondirTauxTVA(double taux);
