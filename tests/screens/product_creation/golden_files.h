#pragma once

// The expected product import files, kept byte for byte under
// tests/fixtures/product_creation/. With TAVELIN_WRITE_GOLDEN=1 a comparison
// writes the file instead (to record a new expectation, then read it).

#include <QDir>
#include <QFile>
#include <QString>
#include <QTest>

namespace golden {

inline QString path(const QString &name)
{
    return QStringLiteral(TAVELIN_SOURCE_DIR "/tests/fixtures/product_creation/") + name;
}

inline QByteArray read(const QString &name)
{
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// True when actual is the golden file's content, byte for byte.
inline bool matches(const QString &name, const QByteArray &actual)
{
    if (qEnvironmentVariableIntValue("TAVELIN_WRITE_GOLDEN") == 1) {
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile file(path(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(actual);
        return true;
    }
    const QByteArray expected = read(name);
    if (expected == actual)
        return true;
    qWarning("golden %s differs:\nexpected:\n%s\nactual:\n%s", qPrintable(name), expected.constData(),
             actual.constData());
    return false;
}

} // namespace golden
