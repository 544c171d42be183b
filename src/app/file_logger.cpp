/*
 * Writes log lines from several threads to one file through a queue and a worker thread. log()
 * appends an entry and wakes the worker, whose run() takes the entries in order and passes them to
 * writeLine(), which first rotates a full file. m_mutex guards the queue, the counters and the
 * stop flag; m_file belongs to the worker alone once the constructor has started it. flush() waits
 * on the counters, and the destructor lets the queue drain before it joins.
 */
#include "app/file_logger.h"

#include "platform/private_files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

FileLogger &FileLogger::shared()
{
    // Never destroyed: lines logged while the program exits are still handled.
    static FileLogger *instance = new FileLogger(defaultFolder());
    return *instance;
}

QString FileLogger::defaultFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return QString();
    return base + QStringLiteral("/Vivazevevo Tavelin/Logs");
}

FileLogger::FileLogger(const QString &folderPath)
    : m_folderPath(folderPath)
{
    // Opened before the thread starts, so the file passes to the worker without a lock.
    openLogFile();
    m_worker = std::thread([this] { run(); });
}

FileLogger::~FileLogger()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

std::optional<QString> FileLogger::logPath() const
{
    std::lock_guard lock(m_mutex);
    return m_logPath;
}

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Error:
        return QStringLiteral("ERROR");
    }
    return QStringLiteral("INFO");
}

void FileLogger::log(LogLevel level, const QString &message)
{
    log(logLevelName(level), message);
}

void FileLogger::log(const QString &level, const QString &message)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(Entry{level, message});
        ++m_queued;
    }
    m_wake.notify_one();
}

void FileLogger::flush()
{
    std::unique_lock lock(m_mutex);
    const quint64 target = m_queued;
    // Lines queued later do not extend the wait: with m_queued at 7 and m_done at 4, it ends when
    // m_done reaches 7.
    m_drained.wait(lock, [&] { return m_done >= target || m_stop; });
}

void FileLogger::run()
{
    for (;;) {
        Entry entry;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            // A stop request ends the loop only once the queue is empty, so lines queued before
            // destruction still reach writeLine().
            if (m_queue.empty() && m_stop)
                return;
            entry = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs without the lock, so log() does not wait for the disk. m_done rises only
        // afterwards, so that flush() covers the write.
        writeLine(entry);
        {
            std::lock_guard lock(m_mutex);
            ++m_done;
        }
        m_drained.notify_all();
    }
}

void FileLogger::openLogFile()
{
    m_file.reset();
    if (m_folderPath.isEmpty())
        return;
    // The log names customers and shops: private folders and files, also
    // those an earlier version left open to others.
    if (!private_files::makeFolder(m_folderPath))
        return;
    // In the usual folder the parent belongs to the application too and is restricted as well; the
    // parent of any other folder is left alone.
    if (m_folderPath.endsWith(QLatin1Char('/') + folderName()))
        private_files::restrictFolder(QFileInfo(m_folderPath).absolutePath());
    const QString path = m_folderPath + QLatin1Char('/') + fileName();
    {
        std::lock_guard lock(m_mutex);
        m_logPath = path;
    }
    private_files::makeFile(path);
    for (int i = 1; i <= maxArchives; ++i)
        private_files::restrictFile(archivePath(i));
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return;
    m_file = std::move(file);
}

QString FileLogger::archivePath(int n) const
{
    return *m_logPath + QLatin1Char('.') + QString::number(n);
}

void FileLogger::rotateIfNeeded()
{
    if (!m_logPath)
        return;
    QFileInfo info(*m_logPath);
    if (!info.exists())
        return;
    if (quint64(info.size()) < maxSize)
        return;
    // Closed before the renames, as some systems refuse to rename an open file.
    m_file.reset();
    // Goes from the highest number down so that each archive moves before its name is reused: .4
    // becomes .5, then .3 becomes .4, until .1 becomes .2. The target is removed first because
    // QFile::rename() does not replace an existing file.
    for (int i = maxArchives - 1; i >= 1; --i) {
        if (QFileInfo::exists(archivePath(i))) {
            QFile::remove(archivePath(i + 1));
            QFile::rename(archivePath(i), archivePath(i + 1));
        }
    }
    QFile::remove(archivePath(1));
    QFile::rename(*m_logPath, archivePath(1));
    private_files::makeFile(*m_logPath);
    auto file = std::make_unique<QFile>(*m_logPath);
    if (file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        m_file = std::move(file);
}

void FileLogger::writeLine(const Entry &entry)
{
    rotateIfNeeded();
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    const QByteArray line = (QLatin1Char('[') + stamp + QStringLiteral("] [") + entry.level + QStringLiteral("] ")
                             + entry.message + QLatin1Char('\n'))
                                .toUtf8();
    if (!m_file)
        return;
    // Both sizes count UTF-8 bytes, so a partial write is noticed too; the file is then opened
    // again for later lines.
    if (!m_file->seek(m_file->size()) || m_file->write(line) != line.size()) {
        openLogFile();
    }
}
