#pragma once

// Reading what a test's log file received after a given moment.

#include "app/file_logger.h"

#include <QFile>
#include <QString>

namespace log_tail {

// A mark in the log file: its size now, everything queued written first.
inline qint64 mark(FileLogger &logger)
{
    logger.flush();
    const auto path = logger.logPath();
    return path ? QFile(*path).size() : 0;
}

// The log file's text written after `mark`.
inline QString since(FileLogger &logger, qint64 mark)
{
    logger.flush();
    const auto path = logger.logPath();
    if (!path)
        return {};
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    file.seek(mark);
    return QString::fromUtf8(file.readAll());
}

} // namespace log_tail
