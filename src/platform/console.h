#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Diagnostic lines for the console (standard output). Tests can capture them.
namespace console {

void print(const QString &line);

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
