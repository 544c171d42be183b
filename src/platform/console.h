#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Diagnostic lines for the console (standard output). Tests can capture them.
namespace console {

// Writes one line: control characters (tabs and line breaks among them)
// become blanks.
void print(const QString &line);
// The text as print() writes it.
QString oneLine(const QString &text);

// While a capture is alive, lines go to it instead of standard output.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture &) = delete;
    Capture &operator=(const Capture &) = delete;

    QStringList lines() const;
    bool contains(const QString &fragment) const;
    void clear();
};

} // namespace console
