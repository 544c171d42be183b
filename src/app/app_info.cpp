/*
 * Packs the build's macros into a map and reads them back with defaults, so a caller can pass a
 * map of its own, even an empty one, and still get an answer.
 */
#include "app/app_info.h"

namespace app_info {

namespace {

QString textOr(const QVariantMap &info, const QString &key, const QString &fallback)
{
    const QVariant v = info.value(key);
    // A value of another type, such as the integer 3, is not converted and gives the fallback like
    // a missing key; an empty string is a string and is returned as it is.
    if (v.isValid() && v.typeId() == QMetaType::QString)
        return v.toString();
    return fallback;
}

} // namespace

QVariantMap buildInformation()
{
    return {
        {nameKey, QStringLiteral("Tavelin")},
        {versionKey, QStringLiteral(TAVELIN_VERSION)},
        {buildKey, QStringLiteral(TAVELIN_BUILD)},
        {supportKey, QStringLiteral(TAVELIN_SUPPORT_URL)},
    };
}

QString appDisplayName(const QVariantMap &info)
{
    return textOr(info, nameKey, QStringLiteral("Tavelin"));
}
QString appVersionString(const QVariantMap &info)
{
    return textOr(info, versionKey, QStringLiteral("1.0"));
}
QString appBuildString(const QVariantMap &info)
{
    return textOr(info, buildKey, QStringLiteral("1"));
}

QString versionLine(const QVariantMap &info)
{
    return QStringLiteral("Version ") + appVersionString(info) + QStringLiteral(" (") + appBuildString(info)
        + QStringLiteral(")");
}

std::optional<QUrl> supportSiteURL(const QVariantMap &info)
{
    const QUrl url(textOr(info, supportKey, QString()), QUrl::StrictMode);
    // QUrl lower-cases the scheme, so "HTTPS" passes too. A missing key gives an empty text, hence
    // an invalid URL and no result.
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QStringLiteral("https") && url.scheme() != QStringLiteral("http")))
        return std::nullopt;
    return url;
}

} // namespace app_info
