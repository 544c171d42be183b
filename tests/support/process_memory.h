#pragma once

// The resident memory of the test program, for tests that check that a
// hostile answer cannot make the program grow without bound. The peak of the
// whole program depends on the machine (allocator arenas, thread count), so
// tests reset it and bound what their own work added.

#include <QByteArray>
#include <QFile>
#include <QList>

namespace process_memory {

// Peak resident memory of this process since the last reset, in bytes; -1
// where the system does not tell it.
inline qint64 peakResident()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines)
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Brings the peak back to the memory resident now; false where the system
// does not allow it (the peak then stays the program's own so far).
inline bool resetPeakResident()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace process_memory
