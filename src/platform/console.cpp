/*
 * Sends diagnostic lines to standard output, or to a list in memory while a Capture is alive. One
 * mutex guards both, and the list pointer is the switch: print() appends when it is set and writes
 * when it is null.
 */
#include "platform/console.h"

#include <cstdio>
#include <mutex>

namespace console {

namespace {

std::mutex &consoleMutex()
{
    static std::mutex m;
    return m;
}

// Returns a reference to the pointer so that Capture can replace it; consoleMutex() must be held
// around each use.
QStringList *&captured()
{
    static QStringList *lines = nullptr;
    return lines;
}

} // namespace

QString oneLine(const QString &text)
{
    QString line = text;
    for (QChar &c : line) {
        const char16_t u = c.unicode();
        // One blank replaces one character, so the length stays the same: a, tab, b, line feed
        // becomes a, blank, b, blank.
        if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            c = QLatin1Char(' ');
    }
    return line;
}

void print(const QString &text)
{
    const QString line = oneLine(text);
    std::lock_guard lock(consoleMutex());
    if (captured()) {
        captured()->append(line);
        return;
    }
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The program has a single list: a second Capture discards the first one's lines, and the end of
// either sends output back to stdout.
Capture::Capture()
{
    std::lock_guard lock(consoleMutex());
    delete captured();
    captured() = new QStringList;
}

Capture::~Capture()
{
    std::lock_guard lock(consoleMutex());
    delete captured();
    captured() = nullptr;
}

QStringList Capture::lines() const
{
    std::lock_guard lock(consoleMutex());
    return captured() ? *captured() : QStringList();
}

bool Capture::contains(const QString &fragment) const
{
    // lines() locks and returns a copy; holding the mutex here as well would deadlock, since
    // std::mutex is not recursive.
    const QStringList all = lines();
    for (const QString &l : all)
        if (l.contains(fragment))
            return true;
    return false;
}

void Capture::clear()
{
    std::lock_guard lock(consoleMutex());
    if (captured())
        captured()->clear();
}

} // namespace console
