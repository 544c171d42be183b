/*
 * Runs Cogilog SELECT statements and turns their rows into records or single values. The table
 * loaders each supply a statement and a row conversion to charger, which appends the converted
 * rows through the caller's binding, counts the refused ones by reason in a BilanChargement,
 * closes the connection and logs the counts. A row that cannot be converted costs only itself,
 * while a failed statement ends the load and is kept in the bilan. The single-value queries come
 * in two forms: one opens its own connection and answers a failure with empty text, the other
 * borrows a connection and reports which outcome occurred.
 */
#include "cogilog/loaders.h"

#include "app/file_logger.h"
#include "cogilog/connexion.h"
#include "platform/console.h"

#include <cmath>
#include <functional>

qsizetype BilanChargement::ignorees() const
{
    qsizetype total = 0;
    for (const auto &raison : raisons)
        total += raison.second;
    return total;
}

void BilanChargement::ignorer(const QString &raison)
{
    // A plain search keeps the reasons in the order first met, which is the order both texts show.
    // Reasons are matched by exact wording, so two spellings would be counted apart.
    for (auto &existing : raisons) {
        if (existing.first == raison) {
            ++existing.second;
            return;
        }
    }
    raisons.append({raison, 1});
}

QString BilanChargement::message(const QString &singulier, const QString &pluriel) const
{
    const qsizetype total = ignorees();
    if (total == 0)
        return QString();
    QStringList parts;
    for (const auto &raison : raisons)
        parts.append(QStringLiteral("%1 (%2)").arg(raison.first).arg(raison.second));
    // The total over all reasons decides between singular and plural: two reasons with one row
    // each make 2 and take the plural.
    const QString quoi =
        total == 1 ? singulier + QStringLiteral(" illisible ignoré") : pluriel + QStringLiteral(" illisibles ignorés");
    // The count is filled in first, then both texts in a single arg call, so a percent marker
    // inside a reason is not mistaken for a placeholder.
    return QStringLiteral("%1 %2 : %3.").arg(total).arg(quoi, parts.join(QStringLiteral(", ")));
}

QString BilanChargement::ligneJournal() const
{
    QString line =
        QStringLiteral("Chargement Cogilog %1 : %2 lignes lues, %3 ignorées").arg(table).arg(lues).arg(ignorees());
    if (!raisons.isEmpty()) {
        QStringList parts;
        for (const auto &raison : raisons)
            parts.append(QStringLiteral("%1 : %2").arg(raison.first).arg(raison.second));
        line += QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return line;
}

void BilanChargement::journaliser(FileLogger &journal) const
{
    journal.log(ignorees() == 0 ? LogLevel::Info : LogLevel::Error, ligneJournal());
}

namespace {

const QString prefixeChargement = QStringLiteral("Erreur lors de l'exécution de la requête : ");

// Runs the statement and appends one record per row that converts. A row
// the conversion refuses (its reason set) or that holds a value that cannot
// be read is passed over and counted.
template <typename Record>
BilanChargement
charger(pg::Connection &connection, const QString &table, const QString &statement, const Binding<QList<Record>> &liste,
        const std::function<std::optional<Record>(const pg::Row &, QString &)> &convertir, FileLogger &journal)
{
    BilanChargement bilan;
    bilan.table = table;
    try {
        // The outer try covers preparing, running and stepping through the statement: an error
        // there ends the load. The inner try covers one row's conversion, so an unreadable value
        // loses that row and the loop goes on.
        pg::Statement prepared(connection, statement);
        pg::Cursor cursor = prepared.execute();
        while (const std::optional<pg::Row> row = cursor.next()) {
            // Declared inside the loop so that each row starts without a reason and cannot inherit
            // the previous row's.
            QString raison;
            std::optional<Record> record;
            try {
                record = convertir(*row, raison);
            } catch (const pg::Error &error) {
                console::print(prefixeChargement + error.description());
                // The record is still empty at this point, so the row falls into the refusal
                // branch below and is counted under this reason, replacing one the conversion may
                // have set.
                raison = QStringLiteral("valeur illisible");
            }
            if (!record) {
                bilan.ignorer(raison);
                continue;
            }
            // The list is read, extended and written back for each row, so new records follow
            // whatever it already held, and the rows written before a later error remain.
            QList<Record> current = liste.read();
            current.append(*record);
            liste.write(current);
            // Counts only the rows kept: of 11 rows with 3 refused, lues is 8 and ignorees() is 3.
            ++bilan.lues;
        }
        cursor.close();
    } catch (const pg::Error &error) {
        console::print(prefixeChargement + error.description());
        // Callers recognise an interrupted load by this field, as lireTauxTVA does; the counts
        // alone do not show it.
        bilan.erreur = error.description();
    }
    // Both the normal end and a caught pg::Error arrive here, so the connection is closed and the
    // log line written in either case.
    connection.close();
    bilan.journaliser(journal);
    return bilan;
}

// The row's id, or nothing with the reason.
std::optional<qint64> identifiant(const pg::Row &row, int column, QString &raison)
{
    // The NULL test comes first so that a missing id gets its own reason. An error raised while
    // reading a non-NULL id is left to charger, which counts it as an unreadable value.
    if (row.isNull(column)) {
        raison = QStringLiteral("id absent");
        return std::nullopt;
    }
    return row.integer(column);
}

// Optional text: a NULL reads as empty.
QString texte(const pg::Row &row, int column)
{
    return row.optionalText(column).value_or(QString());
}

} // namespace

double arrondirTauxTVA(double taux)
{
    // Scales to hundredths, rounds, and scales back: 19.996 becomes 1999.6, then 2000, then 20.0.
    return std::round(taux * 100.0) / 100.0;
}

BilanChargement lireFamillesCogilog(pg::Connection connection, Binding<QList<FamilleCogilog>> familles,
                                    FileLogger &journal)
{
    return charger<FamilleCogilog>(
        connection, QStringLiteral("gtprod00001"), QStringLiteral("SELECT id, nom FROM gtprod00001"), familles,
        [](const pg::Row &row, QString &raison) -> std::optional<FamilleCogilog> {
            // Column numbers here and in the other conversions follow the SELECT list, so the two
            // must change together. A family without a name is kept with empty text; only the id
            // is required.
            const auto id = identifiant(row, 0, raison);
            if (!id)
                return std::nullopt;
            return FamilleCogilog{*id, texte(row, 1)};
        },
        journal);
}

BilanChargement lireTauxTVACogilog(pg::Connection connection, Binding<QList<TauxTVACogilog>> tauxTVA,
                                   FileLogger &journal)
{
    return charger<TauxTVACogilog>(
        connection, QStringLiteral("gtvacg00001"), QStringLiteral("select id, taux from gtvacg00001"), tauxTVA,
        [](const pg::Row &row, QString &raison) -> std::optional<TauxTVACogilog> {
            const auto id = identifiant(row, 0, raison);
            if (!id)
                return std::nullopt;
            // A rate without its value says nothing.
            if (row.isNull(1)) {
                raison = QStringLiteral("taux absent");
                return std::nullopt;
            }
            // Rates are rounded as they enter the list, so its readers see two-decimal values and
            // not the raw column.
            return TauxTVACogilog{*id, arrondirTauxTVA(row.real(1))};
        },
        journal);
}

BilanChargement lireClientsCogilog(pg::Connection connection, Binding<QList<ClientCogilog>> listeClients,
                                   Binding<QSet<ClientCogilog>> ensembleClients, FileLogger &journal)
{
    const BilanChargement bilan = charger<ClientCogilog>(
        connection, QStringLiteral("gclien00001"),
        QStringLiteral(
            "SELECT id, nom1, nom2, code, compad1, num, voie, cp, ville, cprenom, cnom FROM gclien00001 order by nom2"),
        listeClients,
        [](const pg::Row &row, QString &raison) -> std::optional<ClientCogilog> {
            // The id and the code are both required; the other nine columns read as empty text
            // when NULL. The list follows the statement's order by nom2.
            ClientCogilog client;
            const auto id = identifiant(row, 0, raison);
            if (!id)
                return std::nullopt;
            if (row.isNull(3)) {
                raison = QStringLiteral("code absent");
                return std::nullopt;
            }
            client.id = *id;
            client.nom1 = texte(row, 1);
            client.nom2 = texte(row, 2);
            client.code = row.text(3);
            client.compad1 = texte(row, 4);
            client.num = texte(row, 5);
            client.voie = texte(row, 6);
            client.cp = texte(row, 7);
            client.ville = texte(row, 8);
            client.cprenom = texte(row, 9);
            client.cnom = texte(row, 10);
            return client;
        },
        journal);
    // The set is built from the list read back after the load, so it also covers clients the list
    // held beforehand and, after a failed statement, the rows read before the error. Clients that
    // compare equal become one entry, so the set can be smaller than the list.
    const QList<ClientCogilog> liste = listeClients.read();
    // Replaces the set's former content in one write, where the list grew row by row.
    ensembleClients.write(QSet<ClientCogilog>(liste.cbegin(), liste.cend()));
    return bilan;
}

BilanChargement chargerCategoriesClients(pg::Connection connection, Binding<QList<CategorieClient>> categories,
                                         FileLogger &journal)
{
    return charger<CategorieClient>(
        connection, QStringLiteral("gtclie00001"), QStringLiteral("SELECT id, nom FROM gtclie00001"), categories,
        [](const pg::Row &row, QString &raison) -> std::optional<CategorieClient> {
            const auto id = identifiant(row, 0, raison);
            if (!id)
                return std::nullopt;
            // A category without a name still counts as one, as in CogilogInvoiceLookups, but this
            // loader adds no prompt entry in front.
            return CategorieClient{*id, texte(row, 1)};
        },
        journal);
}

BilanChargement chargerComptesComptables(pg::Connection connection, Binding<QList<CompteComptable>> comptes,
                                         FileLogger &journal)
{
    return charger<CompteComptable>(
        connection, QStringLiteral("ccompt00001"), QStringLiteral("SELECT id, compte FROM ccompt00001"), comptes,
        [](const pg::Row &row, QString &raison) -> std::optional<CompteComptable> {
            const auto id = identifiant(row, 0, raison);
            if (!id)
                return std::nullopt;
            // The account number is what the choice writes: none, no account.
            if (row.isNull(1)) {
                raison = QStringLiteral("numéro de compte absent");
                return std::nullopt;
            }
            return CompteComptable{*id, row.text(1)};
        },
        journal);
}

LectureTauxTVA lireTauxTVA(const AppSettingsSnapshot &settings, FileLogger &logger)
{
    try {
        QList<TauxTVACogilog> rates;
        const BilanChargement bilan =
            lireTauxTVACogilog(connecterCogilog(settings, logger), Binding<QList<TauxTVACogilog>>(rates), logger);
        // An interrupted read gives no rates at all, even if some rows had arrived, so a partial
        // list is not taken for the full one. Rows merely skipped do not count as an error, and an
        // empty table gives an empty list, which differs from nothing.
        if (bilan.erreur)
            return LectureTauxTVA(std::nullopt, *bilan.erreur);
        return LectureTauxTVA(rates);
    } catch (const ConnexionError &e) {
        return LectureTauxTVA(std::nullopt, e.localizedDescription());
    }
}

QString executerRequeteScalaire(const QString &statement, const QList<pg::Parameter> &parameters, int column,
                                const AppSettingsSnapshot &settings, FileLogger &logger)
{
    // Declared before both try blocks so that it can still be closed after a failed statement has
    // been caught.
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
            // The text is copied out before the cursor and the connection are closed.
            const QString value = row->text(column); // a NULL fails here
            cursor.close();
            connection.close();
            return value;
        }
        cursor.close();
    } catch (const pg::Error &error) {
        console::print(QStringLiteral("Erreur lors de l'exécution des requêtes: ") + error.description());
    }
    // Reached when no row gave a value and after a caught error; the successful path has already
    // closed the connection and returned.
    connection.close();
    return QString();
}

QString nomProduitCogilog(qint64 id, const AppSettingsSnapshot &settings, FileLogger &logger)
{
    return executerRequeteScalaire(QStringLiteral("SELECT nom FROM gprodu00001 WHERE id = $1"), {pg::Parameter(id)}, 0,
                                   settings, logger);
}

ResultatRequeteScalaire executerRequeteScalaire(pg::Connection &connection, const QString &statement,
                                                const QList<pg::Parameter> &parameters, int column)
{
    // The state starts as aucuneLigne, so a result without rows needs no branch of its own below.
    ResultatRequeteScalaire result;
    // A closed connection is reported as a failure, so the invoice export stops instead of taking
    // it for an absent value.
    if (!connection.isOpen()) {
        result.etat = ResultatRequeteScalaire::Etat::echec;
        result.texte = QStringLiteral("connexion à Cogilog fermée");
        return result;
    }
    try {
        pg::Statement prepared(connection, statement);
        pg::Cursor cursor = prepared.execute(parameters);
        if (const std::optional<pg::Row> row = cursor.next()) {
            // A column outside the row is also a failure, because it points to a wrong statement
            // or index and not to missing data.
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
        // Overrides whatever state was set before the error, so a value already read is dropped in
        // favour of the failure. The connection stays open in every outcome, since it belongs to
        // the caller.
        result.etat = ResultatRequeteScalaire::Etat::echec;
        result.texte = error.description();
    }
    return result;
}
