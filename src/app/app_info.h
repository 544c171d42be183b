#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

// What the application knows of itself: name, version, build and the
// maker's support page, as set by the build.
namespace app_info {

inline const QString nameKey = QStringLiteral("name");
inline const QString versionKey = QStringLiteral("version");
inline const QString buildKey = QStringLiteral("build");
inline const QString supportKey = QStringLiteral("support");

// The information of this build.
QVariantMap buildInformation();

// Each reader uses its key when it holds a text, else its default
// ("Tavelin", "1.0", "1").
QString appDisplayName(const QVariantMap &info = buildInformation());
QString appVersionString(const QVariantMap &info = buildInformation());
QString appBuildString(const QVariantMap &info = buildInformation());
// "Version 1.0 (1)".
QString versionLine(const QVariantMap &info = buildInformation());
// The support page, or nothing when its address is not a web address.
std::optional<QUrl> supportSiteURL(const QVariantMap &info = buildInformation());

} // namespace app_info
