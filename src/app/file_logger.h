#pragma once

#include <QFile>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The levels of the log file's lines.
enum class LogLevel { Info, Error };
// "INFO", "ERROR": the level as the line shows it.
QString logLevelName(LogLevel level);

// The one writer of the application's log file. log() returns at once from any
// thread; lines are written in order on the logger's own worker thread.
class FileLogger final {
public:
    static constexpr quint64 maxSize = 5242880;
    static constexpr int maxArchives = 5;

    static FileLogger &shared();

    // A logger writing into the given folder (the shared one uses
    // "<application data>/Vivazevevo Tavelin/Logs").
    explicit FileLogger(const QString &folderPath);
    ~FileLogger();
    FileLogger(const FileLogger &) = delete;
    FileLogger &operator=(const FileLogger &) = delete;

    void log(LogLevel level, const QString &message);
    void info(const QString &message) { log(LogLevel::Info, message); }
    void error(const QString &message) { log(LogLevel::Error, message); }
    // The same with the level's name as written ("INFO", "ERROR").
    void log(const QString &level, const QString &message);

    // Blocks until every line queued so far has been handled.
    void flush();

    QString folderName() const { return QStringLiteral("Vivazevevo Tavelin/Logs"); }
    QString fileName() const { return QStringLiteral("app.log"); }
    std::optional<QString> logPath() const;

    static QString defaultFolder();

private:
    struct Entry {
        QString level;
        QString message;
    };

    void openLogFile();
    void rotateIfNeeded();
    void writeLine(const Entry &entry);
    void run();
    QString archivePath(int n) const;

    QString m_folderPath;
    std::optional<QString> m_logPath;
    std::unique_ptr<QFile> m_file;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<Entry> m_queue;
    quint64 m_queued = 0;
    quint64 m_done = 0;
    bool m_stop = false;
    std::thread m_worker;
};
