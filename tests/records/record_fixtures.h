#pragma once

#include "records/json_reader.h"
#include "support/woo_fixtures.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTest>

// Which recorded answers: the project's own, or the public documentation's
// examples (check SKIP_WITHOUT_PUBLIC_WOO_EXAMPLES() first).
enum class Answers { Own, Public };
Q_DECLARE_METATYPE(Answers)

// A recorded WooCommerce answer, read as it is.
inline QByteArray wooFixtureBytes(const char *name, Answers answers = Answers::Own)
{
    const QString folder = answers == Answers::Own ? woofixtures::ownFolder() : woofixtures::publicFolder();
    QFile file(folder + QLatin1Char('/') + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing in %s", name, qPrintable(folder));
    return file.readAll();
}

inline QJsonObject wooFixtureObject(const char *name, Answers answers = Answers::Own)
{
    json::Failure failure;
    const std::optional<QJsonDocument> document = json::parseDocument(wooFixtureBytes(name, answers), &failure);
    if (!document || !document->isObject())
        qFatal("fixture %s unreadable: %s", name, qPrintable(failure.message()));
    return document->object();
}

// A copy of object with key set to value (Undefined removes it).
inline QJsonObject withKey(QJsonObject object, const QString &key, const QJsonValue &value)
{
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return object;
}

// The object of body text, for inputs a QJsonObject cannot express exactly.
inline QJsonObject objectFromText(const QByteArray &body)
{
    json::Failure failure;
    const std::optional<QJsonDocument> document = json::parseDocument(body, &failure);
    if (!document || !document->isObject())
        qFatal("test body unreadable: %s", qPrintable(failure.message()));
    return document->object();
}
