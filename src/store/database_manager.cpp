/*
 * Finds the store's SQLite file, builds the one shared store on it, and answers which shops a
 * Cogilog client is linked to. A path goes through databaseFolderURL() and databaseFileURL() to
 * the constructor, which gives it to the StoreFile that the four repositories share. The client
 * questions take shop ids from the matches, add or set aside the current shop, and turn ids into
 * labels through the configured shops.
 */
#include "store/database_manager.h"

#include "app/app_settings.h"
#include "app/file_logger.h"
#include "platform/console.h"
#include "platform/private_files.h"
#include "records/decimal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {

const QString initErrorText = QStringLiteral("Erreur lors de l'initialisation de la base SQLite: ");

// Orders by Unicode code point, where QString's own comparison goes by UTF-16 unit. They differ
// beyond U+FFFF: U+1F600 is stored as D83D DE00, so by units it sorts before U+FF21, and here
// after it.
bool codePointLess(const QString &a, const QString &b)
{
    const QList<uint> ua = a.toUcs4();
    const QList<uint> ub = b.toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

} // namespace

// ---------------------------------------------------------------------------
// File location

std::optional<QString> DatabaseManager::databaseFolderURL(QString *error)
{
    // GenericDataLocation carries no organisation or application name, so the program's own folder
    // is appended below.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        if (error)
            *error = QStringLiteral("dossier des données de l'application introuvable");
        return std::nullopt;
    }
    const QString folder = QDir(base).filePath(QStringLiteral("Tavelin"));
    if (!private_files::makeFolder(folder)) {
        if (error)
            *error = QStringLiteral("impossible de créer le dossier %1").arg(folder);
        return std::nullopt;
    }
    return folder;
}

QString DatabaseManager::legacyDatabaseURL()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).filePath(QStringLiteral("tavelin.sqlite"));
}

std::optional<QString> DatabaseManager::databaseFileURL(QString *error)
{
    const auto folder = databaseFolderURL(error);
    if (!folder)
        return std::nullopt;
    const QString file = QDir(*folder).filePath(QStringLiteral("tavelin.sqlite"));
    const QString legacy = legacyDatabaseURL();
    // The move happens only while the new location is empty; when both files exist, the former one
    // stays untouched and the new one is used. A failed move returns no path, so that no fresh
    // empty store is started beside the old data.
    if (QFileInfo::exists(legacy) && !QFileInfo::exists(file)) {
        QFile former(legacy);
        if (!former.rename(file)) {
            if (error)
                *error = QStringLiteral("impossible de déplacer %1 : %2").arg(legacy, former.errorString());
            return std::nullopt;
        }
        for (const QString &suffix : {QStringLiteral("-shm"), QStringLiteral("-wal")}) {
            if (QFileInfo::exists(legacy + suffix))
                QFile::rename(legacy + suffix, file + suffix); // a companion left behind is harmless
        }
    }
    return file;
}

// ---------------------------------------------------------------------------
// Life cycle

DatabaseManager &DatabaseManager::shared()
{
    // The static's initialiser runs once even when several threads call first, and the object is
    // never deleted. Without a path the store is still built, on an empty path, so callers always
    // get a reference.
    static DatabaseManager *instance = [] {
        QString error;
        const auto path = databaseFileURL(&error);
        if (!path) {
            console::print(initErrorText + error);
            FileLogger::shared().error(initErrorText + error);
        }
        auto *manager =
            new DatabaseManager(path.value_or(QString()), &FileLogger::shared(), StoreShops::of(AppSettings::shared()));
        // The first call may come from a worker thread, whose event loop may not last; queued
        // signals need the application's thread.
        if (QCoreApplication::instance())
            manager->moveToThread(QCoreApplication::instance()->thread());
        return manager;
    }();
    return *instance;
}

// With an empty StoreShops, shops() gives an empty list and each label falls back to the shop's
// id.
DatabaseManager::DatabaseManager(const QString &databasePath, QObject *parent)
    : DatabaseManager(databasePath, nullptr, StoreShops{}, parent)
{ }

// The shops are moved into m_shops first, so later initialisers must read m_shops and not the
// emptied parameter; this relies on m_shops being declared before m_file.
DatabaseManager::DatabaseManager(const QString &databasePath, FileLogger *logger, StoreShops shops, QObject *parent)
    : QObject(parent)
    , m_shops(std::move(shops))
    , m_file(std::make_unique<StoreFile>(databasePath, logger, m_shops.activeShop,
                                         [this](const QString &message) {
                                             // Queued, so the signal leaves from this object's
                                             // event loop and not inside the StoreFile call that
                                             // reported the damage, whichever thread made it.
                                             QMetaObject::invokeMethod(
                                                 this, [this, message] { emit becameUnavailable(message); },
                                                 Qt::QueuedConnection);
                                         }))
    , m_customers(*m_file, m_shops)
    , m_products(*m_file, m_shops)
    , m_matches(*m_file, m_shops)
    , m_cogilog(*m_file, m_shops)
{ }

DatabaseManager::~DatabaseManager() = default;

// ---------------------------------------------------------------------------
// Shops

QList<WooStoreConfiguration> DatabaseManager::shops() const
{
    return m_shops.shops ? m_shops.shops() : QList<WooStoreConfiguration>();
}

QStringList sortedStringSet(const QSet<QString> &set)
{
    QStringList list(set.begin(), set.end());
    std::sort(list.begin(), list.end(), codePointLess);
    return list;
}

QString DatabaseManager::storeDisplayName(const QString &storeID) const
{
    const QList<WooStoreConfiguration> stores = shops();
    for (const WooStoreConfiguration &s : stores)
        if (s.id == storeID)
            return s.displayName();
    return storeID;
}

QStringList DatabaseManager::storeDisplayNamesForIDs(const QSet<QString> &ids) const
{
    // One label per id: two shops with the same display name give it twice.
    QStringList names;
    for (const QString &id : ids)
        names.append(storeDisplayName(id));
    return names;
}

std::optional<double> decimalFromText(const QString &text)
{
    // The records' one parser of decimal text; a value a double cannot hold
    // (beyond its range) counts as no number.
    const std::optional<Decimal> value = Decimal::fromString(text);
    if (!value)
        return std::nullopt;
    const double number = value->toDouble();
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

// Unreadable text gives 0, the same as a real price of zero; call decimalFromText() where the two
// must differ.
double priceFromText(const QString &text)
{
    return decimalFromText(text).value_or(0);
}

QStringList DatabaseManager::linkedStoreNamesForClientCogilog(qint64 cogilogID, const Shop &shop)
{
    const QStringList linked = storeIDsLinkedToClientCogilog(cogilogID);
    QSet<QString> ids(linked.begin(), linked.end());
    // The current shop is listed even when no match links it: links {b} with current shop a name
    // both a and b. The set keeps it from appearing twice.
    if (const Shop current = resolveShop(shop))
        ids.insert(current->id);
    QStringList names = storeDisplayNamesForIDs(ids);
    std::sort(names.begin(), names.end(), codePointLess);
    return names;
}

// Shared means linked to a shop other than the current one, whether or not the current one is
// linked: with current shop a, links {b} give true and {a} gives false. With no current shop, two
// different links are needed.
bool DatabaseManager::isClientCogilogShared(qint64 cogilogID, const Shop &shop)
{
    const QStringList linked = storeIDsLinkedToClientCogilog(cogilogID);
    const QSet<QString> ids(linked.begin(), linked.end());
    const Shop current = resolveShop(shop);
    if (!current)
        return ids.size() >= 2;
    for (const QString &id : ids)
        if (id != current->id)
            return true;
    return false;
}
