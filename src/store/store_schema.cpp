/*
 * Brings a database to the table layout the store's repositories expect. It works in three stages:
 * create the missing tables, rework those that lack store_id or the guest key column, then create
 * the unique indexes. The order matters because CREATE TABLE IF NOT EXISTS leaves an older table
 * as it is, and the indexes name store_id, which such a table gains only in the second stage. The
 * stages commit separately, so a failure in one keeps the work of those before it and passes the
 * error to the caller.
 */
#include "store/store_schema.h"

#include "app/file_logger.h"
#include "store/sqlite_database.h"
#include "store/store_rows.h"

namespace store_schema {

namespace {

using sqlite::Statement;

// One column of a CREATE TABLE text. extra holds a constraint placed between the type and NOT
// NULL, and stays empty for a plain column.
struct Column {
    const char *name;
    const char *type;
    bool notNull;
    const char *extra = "";
};

// Joins the columns in the order given. {"id", "INTEGER", true, "PRIMARY KEY"} becomes "id"
// INTEGER PRIMARY KEY NOT NULL. Since the statement says IF NOT EXISTS, changing a column list
// here alters new tables only; an existing one needs a migration.
QString createStatement(const QString &table, std::initializer_list<Column> columns)
{
    QStringList parts;
    for (const Column &c : columns) {
        QString part = QStringLiteral("\"%1\" %2").arg(QLatin1String(c.name), QLatin1String(c.type));
        if (c.extra[0] != '\0')
            part += QLatin1Char(' ') + QLatin1String(c.extra);
        if (c.notNull)
            part += QStringLiteral(" NOT NULL");
        parts.append(part);
    }
    return QStringLiteral("CREATE TABLE IF NOT EXISTS \"%1\" (%2)").arg(table, parts.join(QStringLiteral(", ")));
}

// A new table has nom_cle_invite from the start; addGuestKeyNameColumn adds it to an existing one,
// so the name and type must stay the same in both places.
QString createClientsWooCommerce()
{
    return createStatement(store_tables::clientsWooCommerce,
                           {{"store_id", "TEXT", true},
                            {"id", "INTEGER", true},
                            {"nom", "TEXT", true},
                            {"email", "TEXT", false},
                            {"telephone", "TEXT", false},
                            {"adresse", "TEXT", false},
                            {"nom_cle_invite", "TEXT", false}});
}

QString createClientsCogilog()
{
    return createStatement(store_tables::clientsCogilog,
                           {{"id", "INTEGER", true, "PRIMARY KEY AUTOINCREMENT"},
                            {"nom", "TEXT", true},
                            {"email", "TEXT", false},
                            {"telephone", "TEXT", false},
                            {"adresse", "TEXT", false},
                            {"code", "TEXT", true}});
}

// Serves both the match and the exclusion tables, which differ only by their unique index.
// wooColumn is id_woocommerce for clients and id_woo for products, and must agree with the column
// named in indexStatements.
QString createMatchTable(const QString &table, const char *wooColumn)
{
    return createStatement(table,
                           {{"store_id", "TEXT", true}, {wooColumn, "INTEGER", true}, {"id_cogilog", "INTEGER", true}});
}

// prix and stockqte refuse NULL, so a writer must supply a number even when the shop gives none.
QString createProduitsWooCommerce()
{
    return createStatement(store_tables::produitsWooCommerce,
                           {{"store_id", "TEXT", true},
                            {"id", "INTEGER", true},
                            {"nom", "TEXT", true},
                            {"code", "TEXT", false},
                            {"prix", "REAL", true},
                            {"stockqte", "REAL", true},
                            {"description", "TEXT", false}});
}

// No store_id here: the Cogilog products are common to all shops. prix and stockqte accept NULL,
// which keeps "no price" distinct from a price of 0.
QString createProduitsCogilog()
{
    return createStatement(store_tables::produitsCogilog,
                           {{"id", "INTEGER", true, "PRIMARY KEY"},
                            {"nom", "TEXT", true},
                            {"code", "TEXT", false},
                            {"id_gtprod", "INTEGER", false},
                            {"prix", "REAL", false},
                            {"stockqte", "REAL", false},
                            {"description", "TEXT", false}});
}

// Whether a column of the table refuses NULL (an older form of the table).
bool columnRefusesNull(sqlite::Connection &db, const QString &table, const QString &column)
{
    Statement info(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    while (info.step()) {
        // table_info gives the column's name at position 1 and its NOT NULL flag at position 3,
        // hence the need for at least four columns.
        if (info.columnCount() >= 4 && info.isText(1) && info.text(1) == column)
            return info.int64(3) != 0;
    }
    // A column that is not found counts as accepting NULL, so no rebuild is started for it.
    return false;
}

// Unlike produits_cogilog, both prices are required here, so a match can only be stored with a
// number on each side.
QString createProduitsRapproches()
{
    return createStatement(store_tables::produitsRapproches,
                           {{"store_id", "TEXT", true},
                            {"id_woo", "INTEGER", true},
                            {"nom_woo", "TEXT", true},
                            {"code_woo", "TEXT", false},
                            {"prix_woo", "REAL", true},
                            {"id_cogilog", "INTEGER", true},
                            {"nom_cogilog", "TEXT", true},
                            {"code_cogilog", "TEXT", false},
                            {"prix_cogilog", "REAL", true}});
}

// These keys set what counts as a duplicate. In one shop, record 7 can have a single match, but
// its exclusions can name both Cogilog 100 and Cogilog 200, because id_cogilog is part of the key
// only in the exclusion tables.
const char *const indexStatements[] = {
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_clients_woocommerce_store_id_id ON clients_woocommerce (store_id, id)",
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_clients_rapproches_store_id_id_woocommerce ON clients_rapproches "
    "(store_id, id_woocommerce)",
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_clients_rapproches_ignores_store_woo_cogilog ON clients_rapproches_ignores "
    "(store_id, id_woocommerce, id_cogilog)",
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_produits_woocommerce_store_id_id ON produits_woocommerce (store_id, id)",
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_produits_rapproches_store_id_id_woo ON produits_rapproches (store_id, "
    "id_woo)",
    "CREATE UNIQUE INDEX IF NOT EXISTS idx_produits_rapproches_ignores_store_woo_cogilog ON "
    "produits_rapproches_ignores (store_id, id_woo, id_cogilog)",
};

// Of the indexes above.
constexpr int produitsWooCommerceIndex = 3;
// Positions count from 0: the three client indexes come first, then produits_woocommerce at 3 and
// produits_rapproches at 4. Inserting an index before them shifts both, and a migration would then
// create the wrong index before its copy.
constexpr int produitsRapprochesIndex = 4;

const QString legacyScopeID = QStringLiteral("legacy-default");

// The shop id older rows are given: the active shop's, else a fixed id.
QString migrationScopeID(const std::optional<WooStoreConfiguration> &active)
{
    // An empty id is treated like no shop, so migrated rows are not filed under a blank store_id.
    if (!active || active->id.isEmpty())
        return legacyScopeID;
    return active->id;
}

// Runs one migration in a transaction; on failure the database is left as it
// was, the failure is logged and passed on.
template <typename Body>
void runMigration(sqlite::Connection &db, FileLogger *logger, const QString &table, const QString &infoLine, Body body)
{
    try {
        sqlite::Transaction transaction(db);
        body();
        transaction.commit();
    } catch (const sqlite::Error &e) {
        // The logger is optional; without one the error still reaches the caller.
        if (logger)
            logger->error(
                QStringLiteral("Migration multi-boutiques: échec pour la table %1, base laissée inchangée : %2")
                    .arg(table, e.message()));
        // Passing the error on stops prepare, so later migrations and the final indexes are not
        // attempted on a table still in its old form.
        throw;
    }
    // Logged only after the commit, so the line never announces a migration that was undone.
    if (logger)
        logger->info(infoLine);
}

bool tableLacksColumn(sqlite::Connection &db, const QString &table, const QString &column)
{
    Statement info(db, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    while (info.step()) {
        if (info.columnCount() >= 2 && info.isText(1) && info.text(1) == column)
            return false;
    }
    // A table that does not exist gives no rows and so also counts as lacking the column;
    // createTables runs first so that the tables are there.
    return true;
}

bool tableLacksStoreID(sqlite::Connection &db, const QString &table)
{
    return tableLacksColumn(db, table, QStringLiteral("store_id"));
}

void createTables(sqlite::Connection &db)
{
    sqlite::Transaction transaction(db);
    db.exec(createClientsWooCommerce());
    // The Cogilog client copy is dropped and rebuilt each time, so it is empty after prepare until
    // it is filled again. The Cogilog products below are kept.
    db.exec(QStringLiteral("DROP TABLE IF EXISTS \"%1\"").arg(store_tables::clientsCogilog));
    db.exec(createClientsCogilog());
    db.exec(createMatchTable(store_tables::clientsRapproches, "id_woocommerce"));
    db.exec(createMatchTable(store_tables::clientsRapprochesIgnores, "id_woocommerce"));
    db.exec(createProduitsWooCommerce());
    db.exec(createProduitsCogilog());
    // Older files refused a Cogilog product without price or stock: the
    // copy is moved into the table that keeps them.
    if (columnRefusesNull(db, store_tables::produitsCogilog, QStringLiteral("prix"))) {
        // The rename must come first: with the old table still under its name, CREATE TABLE IF NOT
        // EXISTS would do nothing and the NULL refusal would remain.
        db.exec(QStringLiteral("ALTER TABLE produits_cogilog RENAME TO produits_cogilog_ancienne"));
        db.exec(createProduitsCogilog());
        db.exec(QStringLiteral("INSERT INTO produits_cogilog (id, nom, code, id_gtprod, prix, stockqte, description) "
                               "SELECT id, nom, code, id_gtprod, prix, stockqte, description "
                               "FROM produits_cogilog_ancienne"));
        // Dropped in the same transaction as the copy, so the old rows go only if the new table
        // holds them. The next run finds prix accepting NULL and skips this block.
        db.exec(QStringLiteral("DROP TABLE produits_cogilog_ancienne"));
    }
    db.exec(createProduitsRapproches());
    db.exec(createMatchTable(store_tables::produitsRapprochesIgnores, "id_woo"));
    transaction.commit();
}

// A guest's invoice code is derived from the billing name of its orders (last
// name, else company, else the last word of the full name); the stored display
// name cannot always give it back, so the store keeps it beside the row. Older
// files get the column empty, and their rows fall back on the display name.
void addGuestKeyNameColumn(sqlite::Connection &db, FileLogger *logger)
{
    if (!tableLacksColumn(db, store_tables::clientsWooCommerce, QStringLiteral("nom_cle_invite")))
        return;
    runMigration(db, logger, store_tables::clientsWooCommerce,
                 QStringLiteral("Migration: colonne nom_cle_invite ajoutée à clients_woocommerce."),
                 [&] { db.exec(QStringLiteral("ALTER TABLE clients_woocommerce ADD COLUMN nom_cle_invite TEXT")); });
}

// Moves the rows into a table with store_id and files them all under one shop. The shop is asked
// for before the transaction starts; an unset callback gives the fixed id.
void migrateProduitsWooToStoreScope(sqlite::Connection &db, FileLogger *logger, const ActiveShop &activeShop)
{
    const QString scope = migrationScopeID(activeShop ? activeShop() : std::nullopt);
    runMigration(db, logger, store_tables::produitsWooCommerce,
                 QStringLiteral("Migration multi-boutiques: produits_woocommerce migree avec un scope boutique."), [&] {
                     // A leftover table of this name would make the rename fail.
                     db.exec(QStringLiteral("DROP TABLE IF EXISTS produits_woocommerce_legacy"));
                     db.exec(QStringLiteral("ALTER TABLE produits_woocommerce RENAME TO produits_woocommerce_legacy"));
                     db.exec(createProduitsWooCommerce());
                     // With its unique key in place, an older table that held one
                     // product twice keeps the row stored last.
                     db.exec(QString::fromLatin1(indexStatements[produitsWooCommerceIndex]));
                     // Reading in rowid order decides which duplicate stays: if rowids 1 and 5
                     // both hold product 42, the second insert replaces the first and the row of
                     // rowid 5 remains.
                     Statement copy(db,
                                    QStringLiteral("INSERT OR REPLACE INTO produits_woocommerce (store_id, id, nom, "
                                                   "code, prix, stockqte, description)\nSELECT ?1, id, nom, code, "
                                                   "prix, stockqte, description\nFROM produits_woocommerce_legacy "
                                                   "ORDER BY rowid"));
                     copy.bind(1, scope).run();
                     db.exec(QStringLiteral("DROP TABLE produits_woocommerce_legacy"));
                 });
}

// Follows the same steps as for the shop products. If id_woo 42 was matched to Cogilog 100 and
// later, by rowid, to 200, only the match with 200 is kept.
void migrateProduitsRapprochesToStoreScope(sqlite::Connection &db, FileLogger *logger, const ActiveShop &activeShop)
{
    const QString scope = migrationScopeID(activeShop ? activeShop() : std::nullopt);
    runMigration(db, logger, store_tables::produitsRapproches,
                 QStringLiteral("Migration multi-boutiques: produits_rapproches migree avec un scope boutique."), [&] {
                     db.exec(QStringLiteral("DROP TABLE IF EXISTS produits_rapproches_legacy"));
                     db.exec(QStringLiteral("ALTER TABLE produits_rapproches RENAME TO produits_rapproches_legacy"));
                     db.exec(createProduitsRapproches());
                     // Needed before the copy: without the unique key, INSERT OR REPLACE would
                     // find no conflict and keep both rows, and creating the index in prepare
                     // would then fail.
                     db.exec(QString::fromLatin1(indexStatements[produitsRapprochesIndex]));
                     Statement copy(
                         db,
                         QStringLiteral("INSERT OR REPLACE INTO produits_rapproches (store_id, id_woo, nom_woo, "
                                        "code_woo, prix_woo, id_cogilog, nom_cogilog, code_cogilog, prix_cogilog)\n"
                                        "SELECT ?1, id_woo, nom_woo, code_woo, prix_woo, id_cogilog, nom_cogilog, "
                                        "code_cogilog, prix_cogilog\nFROM produits_rapproches_legacy ORDER BY rowid"));
                     copy.bind(1, scope).run();
                     db.exec(QStringLiteral("DROP TABLE produits_rapproches_legacy"));
                 });
}

// Tests each table by itself, so a run stopped halfway resumes with the tables still lacking
// store_id. Client tables are emptied and rebuilt, while product tables keep their rows.
void migrateToStoreScope(sqlite::Connection &db, FileLogger *logger, const ActiveShop &activeShop)
{
    if (tableLacksStoreID(db, store_tables::clientsWooCommerce)) {
        runMigration(db, logger, store_tables::clientsWooCommerce,
                     QStringLiteral("Migration multi-boutiques: réinitialisation de la table clients_woocommerce."),
                     [&] {
                         // The shop's client rows are not carried over; the table stays empty
                         // until clients are saved again.
                         db.exec(QStringLiteral("DROP TABLE IF EXISTS clients_woocommerce"));
                         db.exec(createClientsWooCommerce());
                     });
    }
    if (tableLacksStoreID(db, store_tables::clientsRapproches)) {
        runMigration(db, logger, store_tables::clientsRapproches,
                     QStringLiteral("Migration multi-boutiques: réinitialisation de la table clients_rapproches."),
                     [&] {
                         // Client matches in the old form are lost here, unlike product matches,
                         // which are copied.
                         db.exec(QStringLiteral("DROP TABLE IF EXISTS clients_rapproches"));
                         db.exec(createMatchTable(store_tables::clientsRapproches, "id_woocommerce"));
                     });
    }
    if (tableLacksStoreID(db, store_tables::produitsWooCommerce))
        migrateProduitsWooToStoreScope(db, logger, activeShop);
    if (tableLacksStoreID(db, store_tables::produitsRapproches))
        migrateProduitsRapprochesToStoreScope(db, logger, activeShop);
    // Comes last because a clients_woocommerce rebuilt above already has the column, and the check
    // then ends without a second change.
    addGuestKeyNameColumn(db, logger);
}

} // namespace

// Can run again on a database already in this form: the migrations find nothing to do and the
// indexes already exist, but clients_cogilog is emptied once more.
void prepare(sqlite::Connection &db, FileLogger *logger, const ActiveShop &activeShop)
{
    createTables(db);
    migrateToStoreScope(db, logger, activeShop);
    // CREATE UNIQUE INDEX fails on a table that already holds two rows with the same key. The
    // error then leaves before the commit, so none of the indexes new to this run is kept.
    sqlite::Transaction transaction(db);
    for (const char *statement : indexStatements)
        db.exec(QString::fromLatin1(statement));
    transaction.commit();
}

} // namespace store_schema
