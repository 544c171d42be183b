#include "matching/client_matching.h"
#include "matching/correspondence_rows.h"
#include "matching/product_matching.h"
#include "platform/console.h"
#include "platform/private_files.h"
#include "records/product.h"
#include "records/woo_customer.h"
#include "store/database_manager.h"
#include "store/sqlite_database.h"
#include "store/store_cogilog_import.h"
#include "store_test_support.h"
#include "support/queued_work.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <chrono>
#include <thread>

using namespace store_test;

namespace {

WooCustomer customer(qint64 id, const QString &name, int addressLength = 10)
{
    WooCustomer c;
    c.id = id;
    c.first_name = name;
    c.last_name = QStringLiteral("Martin");
    c.email = QStringLiteral("%1@example.fr").arg(id);
    c.billing.phone = QStringLiteral("06 12 34 56 78");
    c.billing.address_1 = QString(addressLength, QLatin1Char('a'));
    return c;
}

QList<WooCustomer> customers(qint64 first, int count, int addressLength)
{
    QList<WooCustomer> list;
    for (int i = 0; i < count; ++i)
        list.append(customer(first + i, QStringLiteral("Client %1").arg(first + i), addressLength));
    return list;
}

// Every shop customer of the store, as text, read by a connection of its own.
QStringList storedCustomers(const QString &path)
{
    RawDatabase raw(path);
    sqlite3_stmt *stmt = nullptr;
    QStringList rows;
    if (sqlite3_prepare_v2(raw.handle(),
                           "SELECT store_id || '|' || id || '|' || nom || '|' || length(adresse) FROM "
                           "clients_woocommerce ORDER BY store_id, id",
                           -1, &stmt, nullptr)
        != SQLITE_OK)
        return {QStringLiteral("<illisible>")};
    while (sqlite3_step(stmt) == SQLITE_ROW)
        rows.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
    sqlite3_finalize(stmt);
    return rows;
}

int mode(const QString &path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Rows of the Cogilog client query, in its column order.
class ClientRows : public CogilogRowSource {
public:
    explicit ClientRows(int count, int nameLength)
        : m_count(count)
        , m_nameLength(nameLength)
    { }
    bool next(CogilogTextRow &row) override
    {
        if (m_next >= m_count)
            return false;
        ++m_next;
        row = {QString::number(1000 + m_next),
               QStringLiteral("C%1").arg(m_next),
               QString(m_nameLength, QLatin1Char('N')),
               std::nullopt,
               std::nullopt,
               std::nullopt,
               std::nullopt,
               std::nullopt,
               std::nullopt,
               std::nullopt};
        return true;
    }

private:
    int m_count;
    int m_nameLength;
    int m_next = 0;
};

// A store whose disk is full: a 1 MB tmpfs filled up when this process may
// mount one, else the store's own size limit (SQLite's max_page_count) set to
// the pages it has. Either way SQLite answers SQLITE_FULL as soon as the
// store needs one more page.
class FullStore {
public:
    enum class Kind { Tmpfs, PageLimit };

    explicit FullStore(Kind kind)
        : m_kind(kind)
    {
        if (kind == Kind::Tmpfs) {
            m_mountPoint = m_dir.filePath(QStringLiteral("disque"));
            QDir().mkpath(m_mountPoint);
            QProcess mount;
            mount.start(QStringLiteral("mount"),
                        {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                         QStringLiteral("size=1m,mode=0700"), QStringLiteral("tmpfs"), m_mountPoint});
            m_mounted =
                mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit && mount.exitCode() == 0;
            m_path = QDir(m_mountPoint).filePath(QStringLiteral("tavelin.sqlite"));
        } else {
            m_path = m_dir.filePath(QStringLiteral("tavelin.sqlite"));
        }
    }
    ~FullStore()
    {
        if (m_mounted) {
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_mountPoint});
        }
    }
    bool usable() const { return m_kind == Kind::PageLimit || m_mounted; }
    QString path() const { return m_path; }

    // Takes every free byte (tmpfs) or page (limit) from the store.
    bool fill(DatabaseManager &store)
    {
        if (m_kind == Kind::PageLimit) {
            const qint64 pages = scalar(store, QStringLiteral("PRAGMA page_count"));
            return scalar(store, QStringLiteral("PRAGMA max_page_count = %1").arg(pages)) == pages;
        }
        QFile filler(QDir(m_mountPoint).filePath(QStringLiteral("remplissage")));
        if (!filler.open(QIODevice::WriteOnly))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) { }
        filler.close();
        return QFileInfo(filler).size() > 0;
    }

    // Gives the room back.
    void makeRoom(DatabaseManager &store)
    {
        if (m_kind == Kind::PageLimit)
            scalar(store, QStringLiteral("PRAGMA max_page_count = 1073741823"));
        else
            QFile::remove(QDir(m_mountPoint).filePath(QStringLiteral("remplissage")));
    }

private:
    Kind m_kind;
    QTemporaryDir m_dir;
    QString m_mountPoint;
    QString m_path;
    bool m_mounted = false;
};

} // namespace

Q_DECLARE_METATYPE(FullStore::Kind)

// The store under faults: a damaged file, a full disk, a second program, a
// busy file, files other users could read.
class TestStoreSafety : public QObject {
    Q_OBJECT

    const WooStoreConfiguration m_shop = shop(QStringLiteral("boutique"));

private slots:
    void init() { setShops({m_shop}); }

    // A file damaged in the middle, and a file that is no database at all:
    // refused at opening, with a message naming it; never changed; no
    // operation succeeds on it.
    void damagedFileIsRefusedAndKept_data()
    {
        QTest::addColumn<bool>("database");
        QTest::newRow("8 Ko aléatoires au milieu") << true;
        QTest::newRow("pas une base") << false;
    }
    void damagedFileIsRefusedAndKept()
    {
        QFETCH(bool, database);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavelin.sqlite"));
        if (database) {
            {
                DatabaseManager store(path);
                QVERIFY(store.saveClientsWoo(customers(1, 2000, 40), m_shop));
            }
            QByteArray bytes = readFile(path);
            QVERIFY(bytes.size() > 64 * 1024);
            QRandomGenerator random(19);
            for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 8192; ++i)
                bytes[i] = char(random.bounded(256));
            QVERIFY(writeFile(path, bytes));
        } else {
            QVERIFY(writeFile(path, QByteArray("Liste des clients à rappeler\n").repeated(300)));
        }
        const QByteArray damaged = readFile(path);

        console::Capture capture;
        DatabaseManager store(path);
        QVERIFY(!store.isOpen());
        QVERIFY(store.isDamaged());
        QVERIFY(!store.isOpenElsewhere());
        QVERIFY2(store.unavailableMessage().contains(QStringLiteral("« %1 » est endommagée").arg(path)),
                 qPrintable(store.unavailableMessage()));
        QCOMPARE(capture.lines().size(), 1);
        QVERIFY(capture.lines().first().startsWith(QStringLiteral("Erreur lors de l'initialisation de la base SQLite: "
                                                                  "La base locale de Tavelin « %1 » est endommagée")
                                                       .arg(path)));

        QVERIFY(!store.saveClientsWoo({customer(1, QStringLiteral("Nouveau"))}, m_shop));
        QVERIFY(!store.saveClientWoo(customer(2, QStringLiteral("Nouveau")), m_shop));
        QVERIFY(!store.saveProduitsWoo({}, m_shop));
        ClientRows rows(3, 5);
        QVERIFY(!store.importClientsCogilog(rows).succeeded);
        QVERIFY(!store.readClientsCogilog());
        QVERIFY(!store.file().access());
        QCOMPARE(readFile(path), damaged);
    }

    // Damage met during the run: from then on the store is unavailable, says
    // so once, and writes nothing more into the file.
    void damageFoundLaterClosesTheStore()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavelin.sqlite"));
        {
            // Closed, the store copies its log into the file: the customers'
            // pages are then in the file itself.
            DatabaseManager first(path);
            QVERIFY(first.saveClientsWoo(customers(1, 2000, 40), m_shop));
        }
        QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
        auto store = std::make_unique<DatabaseManager>(path);
        QVERIFY(store->isOpen());
        QSignalSpy unavailable(store.get(), &DatabaseManager::becameUnavailable);

        // Another program scribbles over the customers' pages, then commits
        // a change of its own, so that the store reads the pages again.
        QByteArray bytes = readFile(path);
        QVERIFY(bytes.size() >= 4 * 8192);
        QRandomGenerator random(7);
        for (qsizetype i = bytes.size() / 2; i < bytes.size() / 2 + 8192; ++i)
            bytes[i] = char(random.bounded(256));
        QVERIFY(writeFile(path, bytes));
        {
            sqlite::Connection other(path);
            other.exec(QStringLiteral("PRAGMA user_version = 7"));
        }

        console::Capture capture;
        QVERIFY(store->fetchClientsWoo(m_shop).size() < 2000);
        QVERIFY(store->isDamaged());
        QVERIFY(!store->isOpen());
        QVERIFY(capture.contains(QStringLiteral("La base locale de Tavelin « %1 » est endommagée").arg(path)));
        QVERIFY(unavailable.wait(5000));
        QCOMPARE(unavailable.first().first().toString(), store->unavailableMessage());

        QVERIFY(!store->saveClientsWoo({customer(9000, QStringLiteral("Après"))}, m_shop));
        store->deleteClientsWoo(m_shop);
        ClientRows rows(3, 5);
        QVERIFY(!store->importClientsCogilog(rows).succeeded);
        QVERIFY(!store->file().access());
        QCOMPARE(readFile(path), bytes);
        // The notice is posted to the store's thread: any second one would
        // have been delivered by now.
        QVERIFY(drainQueuedWork());
        QCOMPARE(unavailable.size(), 1);

        // Nor does closing the store copy its log into the damaged file:
        // what the log holds stays beside it.
        store.reset();
        QCOMPARE(readFile(path), bytes);
        QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));
    }

    // A full disk in the middle of a replacement: the old rows stay as they
    // were, nothing is written after the failed statement and the caller is
    // told.
    void fullDiskKeepsTheOldRows_data()
    {
        QTest::addColumn<FullStore::Kind>("kind");
        QTest::newRow("tmpfs de 1 Mo") << FullStore::Kind::Tmpfs;
        QTest::newRow("base à sa taille limite") << FullStore::Kind::PageLimit;
    }
    void fullDiskKeepsTheOldRows()
    {
        QFETCH(FullStore::Kind, kind);
        FullStore disk(kind);
        if (!disk.usable())
            QSKIP("montage d'un tmpfs refusé à ce processus : le cas de la base à sa taille limite reste vérifié");
        const QList<WooCustomer> old = customers(1, 40, 20);
        QStringList before;
        {
            DatabaseManager store(disk.path());
            QVERIFY(store.isOpen());
            QVERIFY(store.saveClientsWoo(old, m_shop));
            ClientRows copy(30, 10);
            QVERIFY(store.importClientsCogilog(copy).succeeded);
            before = storedCustomers(disk.path());
            QCOMPARE(before.size(), 40);

            QVERIFY(disk.fill(store));
            console::Capture capture;

            // One batch: all or nothing.
            QVERIFY(!store.saveClientsWoo(customers(100, 200, 2000), m_shop));
            QCOMPARE(storedCustomers(disk.path()), before);

            // A page replacement made of several store operations in one
            // transaction (as the shop's customer import runs it): the
            // deletion, then large rows that do not fit, then small ones that
            // would. The failure ends the whole: the small rows are not
            // written, and the commit is refused.
            {
                auto access = store.file().access();
                QVERIFY(access);
                bool committed = false;
                QString failure;
                try {
                    sqlite::Transaction transaction(*access.db());
                    store.deleteClientsWoo(m_shop);
                    for (const WooCustomer &c : customers(100, 200, 2000))
                        store.saveClientWoo(c, m_shop);
                    for (const WooCustomer &c : customers(500, 5, 1))
                        store.saveClientWoo(c, m_shop);
                    transaction.commit();
                    committed = true;
                } catch (const sqlite::Error &e) {
                    failure = e.message();
                }
                QVERIFY(!committed);
                // Refused at a statement (the pages no longer fit) or at the
                // commit (the log cannot grow).
                QVERIFY2(failure.contains(QStringLiteral("transaction abandonnée"))
                             || failure.contains(QStringLiteral("full")),
                         qPrintable(failure));
                QVERIFY(!access.db()->inTransaction());
            }
            QCOMPARE(storedCustomers(disk.path()), before);

            // The Cogilog copy's replacement fails whole as well.
            ClientRows bigger(400, 3000);
            const CogilogImportResult import = store.importClientsCogilog(bigger);
            QVERIFY(!import.succeeded);
            QVERIFY(!import.error.isEmpty());
            QCOMPARE(scalar(store, QStringLiteral("SELECT COUNT(*) FROM clients_cogilog")), 30);
            QVERIFY(capture.contains(QStringLiteral("full")));

            // The store goes on working once room is made.
            disk.makeRoom(store);
            QVERIFY(store.saveClientsWoo({customer(41, QStringLiteral("Petit"), 1)}, m_shop));
            QCOMPARE(storedCustomers(disk.path()).size(), 41);
        }
    }

    // A direct match on a full store writes nothing of its three steps.
    void directMatchOnAFullStoreWritesNothing()
    {
        FullStore disk(FullStore::Kind::PageLimit);
        DatabaseManager store(disk.path());
        exec(store, QStringLiteral("INSERT INTO produits_cogilog VALUES (5, 'PLA', 'alpha_77', NULL, 9.5, 0, NULL)"));
        exec(store, QStringLiteral("INSERT INTO produits_rapproches_ignores VALUES ('boutique', 77, 5)"));
        QVERIFY(disk.fill(store));
        ProduitsWoo product;
        product.id = 77;
        product.description = QString(20000, QLatin1Char('d'));
        console::Capture capture;
        QVERIFY(!addDirectProductMatch(store, product, 5, m_shop, false));
        QVERIFY(capture.contains(QStringLiteral("❌ Erreur lors de l'insertion du produit WooCommerce dans SQLite : ")));
        QCOMPARE(scalar(store, QStringLiteral("SELECT COUNT(*) FROM produits_woocommerce")), 0);
        QCOMPARE(scalar(store, QStringLiteral("SELECT COUNT(*) FROM produits_rapproches")), 0);
        QCOMPARE(scalar(store, QStringLiteral("SELECT COUNT(*) FROM produits_rapproches_ignores")), 1);
    }

    // A matching run that cannot write all its matches writes none of them:
    // the matches stored before stay as they were, and the run says it failed.
    void matchingRunsOnAFullStoreKeepTheOldMatches()
    {
        FullStore disk(FullStore::Kind::PageLimit);
        DatabaseManager store(disk.path());
        exec(store,
             QStringLiteral(
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                 "INSERT INTO produits_cogilog SELECT i, 'Produit ' || i || ' ' || printf('%.1500c', 'x'), 'P' || i, "
                 "NULL, 1, 1, NULL FROM n"));
        exec(store,
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60) "
                            "INSERT INTO produits_woocommerce SELECT 'boutique', i, 'Produit ' || i || ' ' || "
                            "printf('%.1500c', 'x'), "
                            "NULL, 1, 1, NULL FROM n"));
        exec(store,
             QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                            "INSERT INTO clients_cogilog (id, nom, email, code) SELECT i, 'Client ' || i, 'c' || i || "
                            "'@example.fr', 'K' || i FROM n"));
        exec(store,
             QStringLiteral(
                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                 "INSERT INTO clients_woocommerce (store_id, id, nom, email) SELECT 'boutique', i, 'W' || i, 'c' || i "
                 "|| '@example.fr' FROM n"));
        exec(store,
             QStringLiteral(
                 "INSERT INTO produits_rapproches VALUES ('boutique', 999, 'Ancien', NULL, 1, 1, 'A', NULL, 1)"));
        exec(store, QStringLiteral("INSERT INTO clients_rapproches VALUES ('boutique', 999, 99999)"));
        QVERIFY(disk.fill(store));

        console::Capture capture;
        QVERIFY2(!matchProducts(store, m_shop), qPrintable(capture.lines().join(QLatin1Char('\n'))));
        QVERIFY(capture.contains(QStringLiteral("❌ Erreur lors de l'insertion en base SQLite : ")));
        QVERIFY(!capture.contains(QStringLiteral("✅ Rapprochement des produits terminé.")));
        QCOMPARE(column(store, QStringLiteral("SELECT id_woo FROM produits_rapproches")),
                 QStringList{QStringLiteral("999")});

        capture.clear();
        QVERIFY(!matchClients(store, m_shop));
        QVERIFY(capture.contains(QStringLiteral("❌ Erreur lors de l'ajout de la correspondance : ")));
        QVERIFY(!capture.contains(QStringLiteral("✅ Rapprochement terminé.")));
        // One failed insert, then nothing more was tried.
        QCOMPARE(capture.lines().filter(QStringLiteral("❌ Erreur lors de l'ajout de la correspondance")).size(), 1);
        QCOMPARE(column(store, QStringLiteral("SELECT id_woocommerce FROM clients_rapproches")),
                 QStringList{QStringLiteral("999")});

        // With room again, both runs write their matches.
        disk.makeRoom(store);
        QVERIFY(matchProducts(store, m_shop));
        QCOMPARE(scalar(store, QStringLiteral("SELECT COUNT(*) FROM produits_rapproches")), 61);
        QVERIFY(matchClients(store, m_shop));
        // Customer 999's e-mail match replaces its old one.
        QCOMPARE(scalar(store, QStringLiteral("SELECT COUNT(*) FROM clients_rapproches")), 3000);
        QCOMPARE(scalar(store, QStringLiteral("SELECT id_cogilog FROM clients_rapproches WHERE id_woocommerce = 999")),
                 999);
    }

    // A second store on a file that a running store holds reads and changes
    // nothing, and says that Tavelin is already open.
    void secondStoreOnTheSameFileIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavelin.sqlite"));
        auto first = std::make_unique<DatabaseManager>(path);
        QVERIFY(first->isOpen());
        QVERIFY(QFileInfo::exists(DatabaseManager::instanceLockPath(path)));
        exec(*first, QStringLiteral("INSERT INTO clients_cogilog VALUES (1, 'A', NULL, NULL, '', 'C1')"));
        QVERIFY(first->saveClientsWoo(customers(1, 3, 5), m_shop));
        const QByteArray bytes = readFile(path);

        console::Capture capture;
        {
            DatabaseManager second(path);
            QVERIFY(!second.isOpen());
            QVERIFY(second.isOpenElsewhere());
            QVERIFY(!second.isDamaged());
            QVERIFY(second.unavailableMessage().startsWith(QStringLiteral("Tavelin est déjà ouvert")));
            QVERIFY(second.unavailableMessage().contains(path));
            QVERIFY(second.unavailableMessage().contains(QStringLiteral("menu « Fenêtre »")));
            QCOMPARE(second.countClientsWoo(m_shop), 0);
        }
        QCOMPARE(capture.lines().size(), 1);
        QCOMPARE(readFile(path), bytes);
        QCOMPARE(scalar(*first, QStringLiteral("SELECT COUNT(*) FROM clients_cogilog")), 1);
        QCOMPARE(first->countClientsWoo(m_shop), 3);

        // Once the first one is gone the file opens again.
        first.reset();
        DatabaseManager third(path);
        QVERIFY(third.isOpen());
        QCOMPARE(third.countClientsWoo(m_shop), 3);
    }

    // A lock file left by a program that no longer runs does not keep the
    // store closed, whatever it holds: that program's number, this process's
    // own, nothing (cut short by a power failure) or garbage.
    void lockOfAnEndedProgramIsTakenOver_data()
    {
        QTest::addColumn<QByteArray>("content");
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        ended.waitForFinished();
        const qint64 endedPid = ended.processId() > 0 ? ended.processId() : 999999;
        const QByteArray tail =
            "\n" + QCoreApplication::applicationName().toUtf8() + "\n" + QSysInfo::machineHostName().toUtf8() + "\n";
        QTest::newRow("ended program") << QByteArray::number(endedPid) + tail;
        QTest::newRow("ended program with this process's number")
            << QByteArray::number(QCoreApplication::applicationPid()) + tail;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("\x00\xff\x13garbage\n\n\x7f", 13);
    }
    void lockOfAnEndedProgramIsTakenOver()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavelin.sqlite"));
        QVERIFY(writeFile(DatabaseManager::instanceLockPath(path), content));
        {
            DatabaseManager store(path);
            QVERIFY2(store.isOpen(), qPrintable(store.unavailableMessage()));
            // Taken over for real: a second store is refused again.
            DatabaseManager second(path);
            QVERIFY(second.isOpenElsewhere());
        }
        QVERIFY(!QFileInfo::exists(DatabaseManager::instanceLockPath(path)));
    }

    // The lock is the system's: held by another running program, it keeps
    // the store closed with "Tavelin est déjà ouvert"; once that program has
    // ended (killed, with no chance to clean up) the store opens.
    void lockHeldByAnotherProgram()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavelin.sqlite"));
        QProcess holder;
        holder.start(QStringLiteral("flock"),
                     {QStringLiteral("--nonblock"), QStringLiteral("--no-fork"),
                      DatabaseManager::instanceLockPath(path), QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("echo pris; exec sleep 600")});
        QVERIFY(holder.waitForStarted());
        QVERIFY(holder.waitForReadyRead(10000));
        QCOMPARE(holder.readAllStandardOutput(), QByteArray("pris\n"));
        {
            console::Capture capture;
            DatabaseManager store(path);
            QVERIFY(!store.isOpen());
            QVERIFY(store.isOpenElsewhere());
            QVERIFY(store.unavailableMessage().startsWith(QStringLiteral("Tavelin est déjà ouvert")));
            QVERIFY(!QFileInfo::exists(path));
        }
        holder.kill();
        QVERIFY(holder.waitForFinished());
        // The file stays behind, the lock does not.
        QVERIFY(QFileInfo::exists(DatabaseManager::instanceLockPath(path)));
        DatabaseManager store(path);
        QVERIFY2(store.isOpen(), qPrintable(store.unavailableMessage()));
    }

    // A store file or folder its owner made read-only stays closed, with a
    // French message that says so; its modes and its bytes are left as they
    // were, and nothing is written beside it.
    void readOnlyStoreIsRefused_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("file 0444") << false;
        QTest::newRow("folder 0555") << true;
    }
    void readOnlyStoreIsRefused()
    {
        QFETCH(bool, folder);
        QTemporaryDir dir;
        const QString place = dir.filePath(QStringLiteral("Tavelin"));
        QVERIFY(QDir().mkpath(place));
        const QString path = QDir(place).filePath(QStringLiteral("tavelin.sqlite"));
        {
            DatabaseManager store(path);
            QVERIFY(store.saveClientsWoo(customers(1, 3, 5), m_shop));
        }
        const QByteArray bytes = readFile(path);
        const QString target = folder ? place : path;
        const int readOnly = folder ? 0555 : 0444;
        QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(readOnly)) == 0);
        const auto entries = [&place] { return QDir(place).entryList(QDir::Files | QDir::Hidden); };
        const QStringList before = entries();
        {
            console::Capture capture;
            DatabaseManager store(path);
            QVERIFY(!store.isOpen());
            QVERIFY(store.isReadOnly());
            QVERIFY(!store.isOpenElsewhere());
            QVERIFY2(store.unavailableMessage().startsWith(
                         QStringLiteral("La base locale de Tavelin « %1 » est en lecture seule").arg(path)),
                     qPrintable(store.unavailableMessage()));
            QCOMPARE(store.countClientsWoo(m_shop), 0);
            QVERIFY(!store.saveClientsWoo(customers(7, 8, 9), m_shop));
            QVERIFY(capture.contains(QStringLiteral("lecture seule")));
        }
        QCOMPARE(mode(target), readOnly);
        QCOMPARE(entries(), before);
        QVERIFY(::chmod(QFile::encodeName(target).constData(), folder ? 0700 : 0600) == 0);
        QCOMPARE(readFile(path), bytes);
    }

    // Making a file private only takes rights away: the owner's are left as
    // they were.
    void privateModesOnlyRemoveRights_data()
    {
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("expected");
        QTest::newRow("0644") << 0644 << 0600;
        QTest::newRow("0666") << 0666 << 0600;
        QTest::newRow("0444") << 0444 << 0400;
        QTest::newRow("0755") << 0755 << 0700;
        QTest::newRow("0200") << 0200 << 0200;
    }
    void privateModesOnlyRemoveRights()
    {
        QFETCH(int, given);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("f"));
        const QString folder = dir.filePath(QStringLiteral("d"));
        QVERIFY(writeFile(file, "x"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(given)) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(given)) == 0);
        QVERIFY(private_files::restrictFile(file));
        QVERIFY(private_files::makeFile(file));
        QVERIFY(private_files::restrictFolder(folder));
        QCOMPARE(mode(file), expected);
        QCOMPARE(mode(folder), expected);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0700) == 0);
    }

    // Another program holding a write for a moment: the store waits for it
    // instead of failing at once.
    void busyFileIsWaitedFor()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tavelin.sqlite"));
        DatabaseManager store(path);
        QVERIFY(store.isOpen());
        RawDatabase other(path);
        QVERIFY(other.exec("BEGIN EXCLUSIVE; DELETE FROM produits_cogilog;"));
        std::thread holder([&other] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            other.exec("COMMIT");
        });
        QElapsedTimer timer;
        timer.start();
        console::Capture capture;
        const bool saved = store.saveClientsWoo(customers(1, 3, 5), m_shop);
        const qint64 waited = timer.elapsed();
        holder.join();
        QVERIFY2(saved, qPrintable(capture.lines().join(QLatin1Char('\n'))));
        QVERIFY2(waited >= 1000, qPrintable(QString::number(waited)));
        QCOMPARE(store.countClientsWoo(m_shop), 3);
    }

    // The store's folder and files are the user's alone, also when an older
    // version made them readable by others.
    void filesArePrivate()
    {
        QStandardPaths::setTestModeEnabled(true);
        QString error;
        const auto folder = DatabaseManager::databaseFolderURL(&error);
        QVERIFY2(folder, qPrintable(error));
        QCOMPARE(mode(*folder), 0700);
        QVERIFY(::chmod(QFile::encodeName(*folder).constData(), 0755) == 0);
        QCOMPARE(mode(*folder), 0755);
        QVERIFY(DatabaseManager::databaseFolderURL(&error));
        QCOMPARE(mode(*folder), 0700);

        QTemporaryDir dir;
        const QString fresh = dir.filePath(QStringLiteral("neuve.sqlite"));
        {
            DatabaseManager store(fresh);
            QVERIFY(store.saveClientsWoo(customers(1, 3, 5), m_shop));
            QCOMPARE(mode(fresh), 0600);
            QCOMPARE(mode(DatabaseManager::instanceLockPath(fresh)), 0600);
            // The write-ahead log and its index, while the store is open.
            QCOMPARE(mode(fresh + QStringLiteral("-wal")), 0600);
            QCOMPARE(mode(fresh + QStringLiteral("-shm")), 0600);
        }
        const QString older = dir.filePath(QStringLiteral("ancienne.sqlite"));
        {
            RawDatabase raw(older);
            QVERIFY(raw.exec("CREATE TABLE t (x); INSERT INTO t VALUES (1);"));
        }
        QVERIFY(::chmod(QFile::encodeName(older).constData(), 0644) == 0);
        DatabaseManager store(older);
        QVERIFY(store.isOpen());
        QCOMPARE(mode(older), 0600);
        QCOMPARE(scalar(store, QStringLiteral("SELECT COUNT(*) FROM t")), 1);
        QCOMPARE(mode(older + QStringLiteral("-wal")), 0600);
    }
};

QTEST_GUILESS_MAIN(TestStoreSafety)
#include "tst_store_safety.moc"
