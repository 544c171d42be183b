#include "store/store_file.h"

#include "app/file_logger.h"
#include "platform/console.h"
#include "platform/instance_lock.h"
#include "platform/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QUrl>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString initErrorText = QStringLiteral("Erreur lors de l'initialisation de la base SQLite: ");

// The file behind a path that may be an SQLite URI ("file:...?mode=ro").
QString localFile(const QString &path)
{
    if (path.startsWith(QLatin1String("file:")))
        return QUrl(path).toLocalFile();
    return path;
}

QString damagedText(const QString &file)
{
    return QStringLiteral("La base locale de Tavelin « %1 » est endommagée. Tavelin ne l'utilise pas et la laisse "
                          "telle quelle, sans la modifier ni l'effacer. Fermez Tavelin, mettez ce fichier de côté "
                          "(ou remplacez-le par une sauvegarde), puis relancez Tavelin : une base vide sera créée.")
        .arg(QDir::toNativeSeparators(file));
}

QString openElsewhereText(const QString &file)
{
    return QStringLiteral("Tavelin est déjà ouvert et utilise sa base locale « %1 ». Continuez dans la fenêtre "
                          "déjà ouverte : son menu « Fenêtre » en ouvre une nouvelle.")
        .arg(QDir::toNativeSeparators(file));
}

// The lock files this process holds: a second store of this process on the
// same file is refused like another program, also where the system's lock
// would not tell two locks of one process apart (a network file system).
std::mutex heldLocksMutex;
QSet<QString> heldLocks;

QString readOnlyText(const QString &file)
{
    return QStringLiteral("La base locale de Tavelin « %1 » est en lecture seule : Tavelin ne peut pas y écrire, "
                          "il ne l'utilise pas et n'y change rien. Rendez le fichier et son dossier modifiables, "
                          "puis relancez Tavelin.")
        .arg(QDir::toNativeSeparators(file));
}

// Whether the store file, when it exists, and its folder can be written: the
// owner's write right is set (the system lets an administrator write past
// it, the operator's choice of a read-only file still holds) and the system
// grants writing.
bool writable(const QString &file)
{
    const auto canWrite = [](const QString &path) {
        const QByteArray name = QFile::encodeName(path);
        struct stat info { };
        if (::stat(name.constData(), &info) != 0)
            return errno == ENOENT;
        return (info.st_mode & S_IWUSR) != 0 && ::access(name.constData(), W_OK) == 0;
    };
    return canWrite(QFileInfo(file).absolutePath()) && canWrite(file);
}

} // namespace

StoreFile::StoreFile(const QString &path, FileLogger *logger, const store_schema::ActiveShop &activeShop,
                     DamageHandler onDamage)
    : m_path(path)
    , m_logger(logger)
    , m_onDamage(std::move(onDamage))
{
    if (!path.isEmpty())
        open(activeShop);
}

StoreFile::~StoreFile()
{
    std::lock_guard lock(m_mutex);
    m_db.reset();
    releaseInstanceLock();
}

bool StoreFile::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_db != nullptr && !m_db->isDamaged();
}

bool StoreFile::isOpenElsewhere() const
{
    std::lock_guard lock(m_mutex);
    return m_openElsewhere;
}

bool StoreFile::isDamaged() const
{
    std::lock_guard lock(m_mutex);
    return m_damaged;
}

bool StoreFile::isReadOnly() const
{
    std::lock_guard lock(m_mutex);
    return m_readOnly;
}

QString StoreFile::unavailableMessage() const
{
    std::lock_guard lock(m_mutex);
    return m_unavailableMessage;
}

StoreFile::Access StoreFile::access()
{
    Access access(m_mutex, nullptr);
    if (m_db && !m_db->isDamaged())
        access.m_db = m_db.get();
    return access;
}

StoreFile::Access StoreFile::connection()
{
    return Access(m_mutex, m_db.get());
}

void StoreFile::reportFailure(const QString &line) const
{
    console::print(line);
    if (m_logger)
        m_logger->error(line);
}

QString StoreFile::instanceLockPath(const QString &databasePath)
{
    return localFile(databasePath) + QStringLiteral("-instance.lock");
}

bool StoreFile::takeInstanceLock(const QString &file)
{
    const QString lockPath = QFileInfo(instanceLockPath(file)).absoluteFilePath();
    std::lock_guard held(heldLocksMutex);
    InstanceLock::Outcome outcome = InstanceLock::Outcome::HeldElsewhere;
    std::unique_ptr<InstanceLock> lock;
    if (!heldLocks.contains(lockPath))
        lock = InstanceLock::take(lockPath, &outcome);
    if (!lock) {
        if (outcome == InstanceLock::Outcome::HeldElsewhere) {
            m_openElsewhere = true;
            m_unavailableMessage = openElsewhereText(file);
        } else {
            m_unavailableMessage = QStringLiteral("Le fichier de verrou « %1 » de la base locale n'a pas pu être créé.")
                                       .arg(QDir::toNativeSeparators(lockPath));
        }
        console::print(initErrorText + m_unavailableMessage);
        return false;
    }
    private_files::restrictFile(lockPath);
    heldLocks.insert(lockPath);
    m_instanceLock = std::move(lock);
    return true;
}

void StoreFile::releaseInstanceLock()
{
    if (!m_instanceLock)
        return;
    const QString lockPath = m_instanceLock->fileName();
    m_instanceLock.reset();
    std::lock_guard held(heldLocksMutex);
    heldLocks.remove(lockPath);
}

void StoreFile::open(const store_schema::ActiveShop &activeShop)
{
    std::lock_guard lock(m_mutex);
    const QString &path = m_path;
    const QString file = localFile(path);
    // A file its owner made read-only is left as it is: neither its mode nor
    // its content change, and no lock file is written beside it.
    if (!path.startsWith(QLatin1String("file:")) && !writable(file)) {
        m_readOnly = true;
        m_unavailableMessage = readOnlyText(file);
        reportFailure(initErrorText + m_unavailableMessage);
        return;
    }
    // Before anything reads the file: the start-up steps below change it
    // (clients_cogilog is emptied), which must not happen under a running program.
    if (!takeInstanceLock(file))
        return;
    if (path.startsWith(QLatin1String("file:")))
        private_files::restrictFile(file);
    else
        private_files::makeFile(file);
    for (const QString &suffix : {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")})
        private_files::restrictFile(file + suffix);
    try {
        m_db = std::make_unique<sqlite::Connection>(path);
        m_db->checkIntegrity(QFileInfo(file).size() <= fullCheckMaxBytes);
        // Write-ahead log: a commit appends to the log instead of copying
        // pages to a journal and back, and a reader never waits for a writer.
        m_db->exec(QStringLiteral("PRAGMA journal_mode=WAL"));
        store_schema::prepare(*m_db, m_logger, activeShop);
        m_db->setDamageHandler([this](const sqlite::Error &error) { damaged(error); });
    } catch (const sqlite::Error &e) {
        // A file we cannot use (damaged, not a database, read-only, locked, a
        // schema step that failed) leaves the store closed for this run; the
        // file itself is left as it was.
        if (e.isDamage()) {
            m_damaged = true;
            m_unavailableMessage = damagedText(file);
            reportFailure(initErrorText + m_unavailableMessage + QStringLiteral(" (") + e.message()
                          + QStringLiteral(")"));
        } else {
            m_unavailableMessage = QStringLiteral("La base locale de Tavelin « %1 » n'a pas pu être ouverte : %2")
                                       .arg(QDir::toNativeSeparators(file), e.message());
            reportFailure(initErrorText + e.message());
        }
        m_db.reset();
    }
}

// Runs inside the statement that met the damage, under the file's lock: the
// connection refuses every statement from now on.
void StoreFile::damaged(const sqlite::Error &error)
{
    m_damaged = true;
    m_unavailableMessage = damagedText(localFile(m_path));
    console::print(QStringLiteral("❌ ") + m_unavailableMessage + QStringLiteral(" (") + error.message()
                   + QStringLiteral(")"));
    if (m_onDamage)
        m_onDamage(m_unavailableMessage);
}
