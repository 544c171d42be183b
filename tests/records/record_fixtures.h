#pragma once

#include "records/json_reader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTest>

// The recorded WooCommerce answers, read as they are.
inline QByteArray wooFixtureBytes(const char *name)
{
    QFile file(QStringLiteral(TAVELIN_FIXTURES_DIR "/woocommerce/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("fixture %s missing", name);
    return file.readAll();
}

inline QJsonObject wooFixtureObject(const char *name)
{
    json::Failure failure;
    const std::optional<QJsonDocument> document = json::parseDocument(wooFixtureBytes(name), &failure);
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
