#pragma once
// Helpers shared by the data holder tests: reading the log lines written
// since a mark, and building shop contents.

#include "app/file_logger.h"

#include <QFile>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// The log lines written after construction (level and message, time stamp
// cut off).
class LogTail {
public:
    LogTail() { m_start = size(); }

    QStringList lines() const
    {
        FileLogger::shared().flush();
        const auto path = FileLogger::shared().logPath();
        if (!path)
            return {};
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(m_start);
        QStringList out;
        const QStringList raw = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : raw) {
            // "[time] [LEVEL] message"
            const qsizetype close = line.indexOf(QLatin1String("] "));
            out.append(close >= 0 ? line.mid(close + 2) : line);
        }
        return out;
    }

    QStringList matching(const QString &part) const
    {
        QStringList out;
        const QStringList all = lines();
        for (const QString &line : all)
            if (line.contains(part))
                out.append(line);
        return out;
    }

    QString all() const { return lines().join(QLatin1Char('\n')); }

private:
    static qint64 size()
    {
        FileLogger::shared().flush();
        const auto path = FileLogger::shared().logPath();
        return path ? QFile(*path).size() : 0;
    }

    qint64 m_start = 0;
};
