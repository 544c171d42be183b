#pragma once

// Readers of the Cogilog tables. Each loader takes an open connection (from
// connecterCogilog), appends one record per readable row to the caller's list
// through its binding, reports failures on the console only, and closes the
// connection before returning. A row that cannot be converted is passed over
// with its console line; a statement that fails ends the load.

#include "cogilog/binding.h"
#include "cogilog/pg.h"
#include "records/cogilog_rows.h"

#include <QList>

struct AppSettingsSnapshot;
#include <QSet>
#include <QString>

#include <optional>

void lireFamillesCogilog(pg::Connection connection, Binding<QList<FamilleCogilog>> familles);
// A failure of the statement itself is also given in `erreur` when asked.
void lireTauxTVACogilog(pg::Connection connection, Binding<QList<TauxTVACogilog>> tauxTVA, QString *erreur = nullptr);
void lireClientsCogilog(pg::Connection connection, Binding<QList<ClientCogilog>> listeClients,
                        Binding<QSet<ClientCogilog>> ensembleClients);
void chargerCategoriesClients(pg::Connection connection, Binding<QList<CategorieClient>> categories);
void chargerComptesComptables(pg::Connection connection, Binding<QList<CompteComptable>> comptes);

struct AppSettingsSnapshot;
class FileLogger;

// One value of a statement: the text of the given column of the first row that
// has it. Opens and closes its own connection with the given settings (its
// failure logged to the given logger). Blocks: never on the GUI thread. The
// statement carries $1, $2, ... where the parameters go. Empty text when the
// connection fails, when no row has the column, on a NULL value and on a
// failed statement (the last two print their console line).
QString executerRequeteScalaire(const QString &statement, const QList<pg::Parameter> &parameters, int column,
                                const AppSettingsSnapshot &settings, FileLogger *logger);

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
