#pragma once

#include "records/json_reader.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// One tax rate of a shop's tax table. Every key is required.
struct Taxe {
    qint64 id = 0;
    QString rate; // percent, the shop's text
    QString name;
    qint64 priority = 0;

    static Taxe read(json::Reader &reader);
    static std::optional<Taxe> fromJson(const QJsonObject &object, QString *error = nullptr);
};

// One setting of a shop's tax settings. Both keys are required texts.
struct WooCommerceTaxSetting {
    QString id;
    QString value;

    static WooCommerceTaxSetting read(json::Reader &reader);
    static std::optional<WooCommerceTaxSetting> fromJson(const QJsonObject &object, QString *error = nullptr);
};
