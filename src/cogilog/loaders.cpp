#include "cogilog/loaders.h"

#include "cogilog/connexion.h"
#include "platform/console.h"

#include <cmath>
#include <functional>

namespace {

const QString prefixeChargement = QStringLiteral("Erreur lors de l'exécution de la requête : ");

// Runs the statement and appends one record per row that converts; a row that
// does not is passed over with its console line.
template <typename Record>
void charger(pg::Connection &connection, const QString &statement, const Binding<QList<Record>> &liste,
             const std::function<Record(const pg::Row &)> &convertir, QString *erreur = nullptr)
{
    try {
        pg::Statement prepared(connection, statement);
        pg::Cursor cursor = prepared.execute();
        while (const std::optional<pg::Row> row = cursor.next()) {
            try {
                const Record record = convertir(*row);
                QList<Record> current = liste.read();
                current.append(record);
                liste.write(current);
            } catch (const pg::Error &error) {
                console::print(prefixeChargement + error.description());
            }
        }
        cursor.close();
    } catch (const pg::Error &error) {
        console::print(prefixeChargement + error.description());
        if (erreur)
            *erreur = error.description();
    }
    connection.close();
}

} // namespace

double arrondirTauxTVA(double taux)
{
    return std::round(taux * 100.0) / 100.0;
}

void lireFamillesCogilog(pg::Connection connection, Binding<QList<FamilleCogilog>> familles)
{
    charger<FamilleCogilog>(connection, QStringLiteral("SELECT id, nom FROM gtprod00001"), familles,
                            [](const pg::Row &row) { return FamilleCogilog{row.integer(0), row.text(1)}; });
}

void lireTauxTVACogilog(pg::Connection connection, Binding<QList<TauxTVACogilog>> tauxTVA, QString *erreur)
{
    charger<TauxTVACogilog>(
        connection, QStringLiteral("select id, taux from gtvacg00001"), tauxTVA,
        [](const pg::Row &row) {
            const qint64 id = row.integer(0);
            return TauxTVACogilog{id, arrondirTauxTVA(row.real(1))};
        },
        erreur);
}

void lireClientsCogilog(pg::Connection connection, Binding<QList<ClientCogilog>> listeClients,
                        Binding<QSet<ClientCogilog>> ensembleClients)
{
    charger<ClientCogilog>(
        connection,
        QStringLiteral("SELECT id, nom1, nom2, code, compad1, num, voie, cp, ville, cprenom, cnom FROM gclien00001 order by nom2"),
        listeClients, [](const pg::Row &row) {
            ClientCogilog client;
            client.id = row.integer(0);
            client.nom1 = row.text(1);
            client.nom2 = row.text(2);
            client.code = row.text(3);
            client.compad1 = row.text(4);
            client.num = row.text(5);
            client.voie = row.text(6);
            client.cp = row.text(7);
            client.ville = row.text(8);
            client.cprenom = row.text(9);
            client.cnom = row.text(10);
            return client;
        });
    const QList<ClientCogilog> liste = listeClients.read();
    ensembleClients.write(QSet<ClientCogilog>(liste.cbegin(), liste.cend()));
}

void chargerCategoriesClients(pg::Connection connection, Binding<QList<CategorieClient>> categories)
{
    charger<CategorieClient>(connection, QStringLiteral("SELECT id, nom FROM gtclie00001"), categories,
                             [](const pg::Row &row) { return CategorieClient{row.integer(0), row.text(1)}; });
}

void chargerComptesComptables(pg::Connection connection, Binding<QList<CompteComptable>> comptes)
{
    charger<CompteComptable>(connection, QStringLiteral("SELECT id, compte FROM ccompt00001"), comptes,
                             [](const pg::Row &row) { return CompteComptable{row.integer(0), row.text(1)}; });
}

QString executerRequeteScalaire(const QString &statement, const QList<pg::Parameter> &parameters, int column,
                                const AppSettingsSnapshot &settings, FileLogger *logger)
{
    pg::Connection connection;
    try {
        connection = connecterCogilog(settings, logger);
    } catch (const ConnexionError &) {
        return QString(); // the connection has logged its failure
    }
    try {
        pg::Statement prepared(connection, statement);
        pg::Cursor cursor = prepared.execute(parameters);
        while (const std::optional<pg::Row> row = cursor.next()) {
            if (column < 0 || column >= row->columnCount())
                continue;
            const QString value = row->text(column); // a NULL fails here
            cursor.close();
            connection.close();
            return value;
        }
        cursor.close();
    } catch (const pg::Error &error) {
        console::print(QStringLiteral("Erreur lors de l'exécution des requêtes: ") + error.description());
    }
    connection.close();
    return QString();
}

ResultatRequeteScalaire executerRequeteScalaire(pg::Connection &connection, const QString &statement,
                                                const QList<pg::Parameter> &parameters, int column)
{
    ResultatRequeteScalaire result;
    if (!connection.isOpen()) {
        result.etat = ResultatRequeteScalaire::Etat::echec;
        result.texte = QStringLiteral("connexion à Cogilog fermée");
        return result;
    }
    try {
        pg::Statement prepared(connection, statement);
        pg::Cursor cursor = prepared.execute(parameters);
        if (const std::optional<pg::Row> row = cursor.next()) {
            if (column < 0 || column >= row->columnCount()) {
                result.etat = ResultatRequeteScalaire::Etat::echec;
                result.texte = QStringLiteral("colonne %1 absente du résultat").arg(column);
            } else if (const std::optional<QString> value = row->value(column)) {
                result.etat = ResultatRequeteScalaire::Etat::valeur;
                result.texte = *value;
            } else {
                result.etat = ResultatRequeteScalaire::Etat::valeurNulle;
            }
        }
        cursor.close();
    } catch (const pg::Error &error) {
        result.etat = ResultatRequeteScalaire::Etat::echec;
        result.texte = error.description();
    }
    return result;
}
