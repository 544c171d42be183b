/*
 * Derives everything the program needs from one shop's settings: its display name, its request
 * addresses, the prefix of its codes, and its stored JSON form. baseAddress is the common starting
 * point for the label, the requests and the generated namespace. scopedCode cleans a code and puts
 * effectiveNamespace before it, unless the shop uses legacy identifiers. Equality and hashing work
 * on the same canonical texts, so that shops can serve as hash keys.
 */
#include "records/store_configuration.h"

#include "records/text.h"

#include <QHashFunctions>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

// Trimming comes first, so line breaks and tabs at the ends vanish while those inside become
// spaces. Each one is replaced singly: a CR LF pair inside a code leaves two spaces.
QString cleanedIdentifier(const QString &code)
{
    QString cleaned = text::trimmed(code);
    cleaned.replace(QLatin1Char('\t'), QLatin1Char(' '));
    cleaned.replace(QLatin1Char('\n'), QLatin1Char(' '));
    cleaned.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return cleaned;
}

namespace {

// Escapes everything but letters, digits and "-._~", so a "&" or "+" inside a key cannot alter the
// query. The result is plain ASCII, which makes fromLatin1 lossless.
QString percentEncoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The scheme test refuses relative addresses, which QUrl itself accepts as valid. A shop with an
// empty address therefore gets no request URL.
std::optional<QUrl> parsedUrl(const QString &text)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

std::optional<QString> absoluteUrlHost(const QString &url)
{
    // scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), then ":"
    static const QRegularExpression schemeRe(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*:"));
    const auto m = schemeRe.match(url);
    if (!m.hasMatch())
        return std::nullopt;
    if (!QUrl(url, QUrl::StrictMode).isValid())
        return std::nullopt;
    const QString rest = url.mid(m.capturedLength());
    if (!rest.startsWith(QLatin1String("//")))
        return QString();
    QString authority = rest.mid(2);
    const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        authority.truncate(end);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority = authority.mid(at + 1);
    // A bracketed IPv6 host has to be handled before the port: cutting "[::1]" at its last colon
    // would leave "[:".
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        return close >= 0 ? authority.left(close + 1) : authority;
    }
    const qsizetype colon = authority.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0)
        authority.truncate(colon);
    return authority;
}

// The request paths are appended with a leading "/", so the closing one is dropped here to avoid
// doubling it.
QString WooStoreConfiguration::baseAddress() const
{
    QString base = text::trimmed(urlBoutique);
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString WooStoreConfiguration::displayName() const
{
    const QString base = baseAddress();
    const auto host = absoluteUrlHost(base);
    if (host && !host->isEmpty()) {
        QString label = *host;
        label.remove(QStringLiteral("www."), Qt::CaseSensitive);
        return label;
    }
    if (!base.isEmpty())
        return base;
    return QStringLiteral("Nouvelle boutique");
}

// Fields holding nothing but blanks count as missing. The id and the namespace are not checked,
// since effectiveNamespace can do without a chosen one.
bool WooStoreConfiguration::isComplete() const
{
    return !baseAddress().isEmpty() && !text::trimmed(consumerKey).isEmpty()
        && !text::trimmed(consumerSecret).isEmpty();
}

QString sanitizeNamespace(const QString &input)
{
    static const QRegularExpression notAllowed(QStringLiteral("[^a-z0-9]+"));
    // Lowercasing has to precede the replacement, or capitals would be turned into underscores.
    // "Été & Co" becomes "_t_co" and, once its ends are stripped, "t_co".
    QString s = input.toLower();
    s.replace(notAllowed, QStringLiteral("_"));
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s.at(begin) == QLatin1Char('_'))
        ++begin;
    while (end > begin && s.at(end - 1) == QLatin1Char('_'))
        --end;
    // Only ASCII remains, so 18 code units are 18 characters.
    return s.mid(begin, end - begin).left(18);
}

QString namespaceFromURL(const QString &url, const QString &storeID)
{
    QString host = absoluteUrlHost(url).value_or(QString());
    host.remove(QStringLiteral("www."), Qt::CaseSensitive);
    QString ns = sanitizeNamespace(host);
    ns = ns.isEmpty() ? QStringLiteral("woo") : ns.left(12);
    QString idPiece = storeID;
    idPiece.remove(QLatin1Char('-'));
    idPiece = text::stringPrefix(idPiece.toLower(), 4);
    if (idPiece.isEmpty())
        return ns;
    return ns + QLatin1Char('_') + idPiece;
}

// The chosen namespace counts only if something is left after sanitizing, so "--" is treated as
// none. Otherwise the prefix depends on the address and the id, and changing either one changes
// the shop's codes.
QString WooStoreConfiguration::effectiveNamespace() const
{
    const QString own = sanitizeNamespace(codeNamespace);
    if (!own.isEmpty())
        return own;
    return namespaceFromURL(baseAddress(), id);
}

// An empty code stays empty instead of becoming a bare prefix. With namespace "bijoux", " AB 12 "
// becomes "bijoux_AB 12"; case and inner spaces are kept.
QString WooStoreConfiguration::scopedCode(const QString &code) const
{
    const QString cleaned = cleanedIdentifier(code);
    if (cleaned.isEmpty())
        return QString();
    if (usesLegacyIdentifiers)
        return cleaned;
    return effectiveNamespace() + QLatin1Char('_') + cleaned;
}

std::optional<QUrl> WooStoreConfiguration::ordersURL(qint64 perPage) const
{
    return parsedUrl(baseAddress() + QStringLiteral("/wp-json/wc/v3/orders?consumer_key=") + percentEncoded(consumerKey)
                     + QStringLiteral("&consumer_secret=") + percentEncoded(consumerSecret)
                     + QStringLiteral("&per_page=") + QString::number(perPage)
                     + QStringLiteral("&orderby=date&order=desc"));
}

std::optional<QUrl> WooStoreConfiguration::orderURL(qint64 orderId) const
{
    return parsedUrl(baseAddress() + QStringLiteral("/wp-json/wc/v3/orders/") + QString::number(orderId)
                     + QStringLiteral("?consumer_key=") + percentEncoded(consumerKey)
                     + QStringLiteral("&consumer_secret=") + percentEncoded(consumerSecret));
}

QJsonObject WooStoreConfiguration::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("urlBoutique"), urlBoutique);
    o.insert(QStringLiteral("consumerKey"), consumerKey);
    o.insert(QStringLiteral("consumerSecret"), consumerSecret);
    o.insert(QStringLiteral("codeNamespace"), codeNamespace);
    o.insert(QStringLiteral("usesLegacyIdentifiers"), usesLegacyIdentifiers);
    return o;
}

// QJsonObject sorts its keys, so the text is assembled by hand to keep this fixed order. A field
// added to toJson has to be added here and in fromJson as well.
QByteArray WooStoreConfiguration::toOrderedJson() const
{
    auto encoded = [](const QJsonValue &v) {
        // QJsonDocument takes only an array or an object at the top, so the value is wrapped in an
        // array and the two brackets are cut off again. This leaves quoting and escaping to Qt.
        const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
        return a.mid(1, a.size() - 2);
    };
    QByteArray out = "{";
    out += "\"id\":" + encoded(id);
    out += ",\"urlBoutique\":" + encoded(urlBoutique);
    out += ",\"consumerKey\":" + encoded(consumerKey);
    out += ",\"consumerSecret\":" + encoded(consumerSecret);
    out += ",\"codeNamespace\":" + encoded(codeNamespace);
    out += ",\"usesLegacyIdentifiers\":" + encoded(usesLegacyIdentifiers);
    out += "}";
    return out;
}

// An empty list gives "[]".
QByteArray encodeShopList(const QList<WooStoreConfiguration> &shops)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < shops.size(); ++i) {
        if (i > 0)
            out += ',';
        out += shops.at(i).toOrderedJson();
    }
    out += ']';
    return out;
}

// All six keys must be present with the right type, though the texts may be empty. The first key
// that fails, in table order, is named in the error, and the partly filled shop is dropped.
std::optional<WooStoreConfiguration> WooStoreConfiguration::fromJson(const QJsonObject &o, QString *error)
{
    WooStoreConfiguration shop;
    auto fail = [error](const QString &key, const char *why) -> std::optional<WooStoreConfiguration> {
        if (error)
            *error = key + QStringLiteral(": ") + QString::fromUtf8(why);
        return std::nullopt;
    };
    // The table points into the local shop, so the loop fills its fields directly.
    const struct {
        const char *key;
        QString *field;
    } texts[] = {
        {"id", &shop.id},
        {"urlBoutique", &shop.urlBoutique},
        {"consumerKey", &shop.consumerKey},
        {"consumerSecret", &shop.consumerSecret},
        {"codeNamespace", &shop.codeNamespace},
    };
    for (const auto &t : texts) {
        const QString key = QString::fromLatin1(t.key);
        const auto it = o.constFind(key);
        if (it == o.constEnd())
            return fail(key, "clé absente");
        if (!it->isString())
            return fail(key, "type incorrect (texte attendu)");
        *t.field = it->toString();
    }
    const QString legacyKey = QStringLiteral("usesLegacyIdentifiers");
    const auto legacy = o.constFind(legacyKey);
    if (legacy == o.constEnd())
        return fail(legacyKey, "clé absente");
    if (!legacy->isBool())
        return fail(legacyKey, "type incorrect (booléen attendu)");
    shop.usesLegacyIdentifiers = legacy->toBool();
    return shop;
}

// Compares every field, the keys included, so an edited shop is unequal to its earlier copy even
// though the id is the same.
bool operator==(const WooStoreConfiguration &a, const WooStoreConfiguration &b)
{
    return text::canonicallyEqual(a.id, b.id) && text::canonicallyEqual(a.urlBoutique, b.urlBoutique)
        && text::canonicallyEqual(a.consumerKey, b.consumerKey)
        && text::canonicallyEqual(a.consumerSecret, b.consumerSecret)
        && text::canonicallyEqual(a.codeNamespace, b.codeNamespace)
        && a.usesLegacyIdentifiers == b.usesLegacyIdentifiers;
}

// Equal shops must hash alike, so the texts are hashed in canonical form, and the fields used here
// must stay in step with operator==.
size_t qHash(const WooStoreConfiguration &s, size_t seed)
{
    return qHashMulti(seed, text::canonical(s.id), text::canonical(s.urlBoutique), text::canonical(s.consumerKey),
                      text::canonical(s.consumerSecret), text::canonical(s.codeNamespace), s.usesLegacyIdentifiers);
}
