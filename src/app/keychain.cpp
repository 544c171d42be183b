/*
 * Reads and writes secret items through a SecretStore and turns stored texts into shop
 * configurations. Keychain adds the service name to each access and converts failed results into a
 * thrown KeychainError, while the free functions report bad input through an empty result. A
 * stored shop list goes from JSON text through decodeStoredWooStore(), element by element, to
 * normalised shops; migrateLegacyStore() builds the same kind of list from three single items.
 */
#include "app/keychain.h"

#include "app/app_settings.h"
#include "app/file_logger.h"
#include "records/json_reader.h"
#include "records/text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUuid>

QString KeychainError::description() const
{
    if (kind == Kind::stringEncoding)
        return QStringLiteral("un texte ne peut pas être converti en UTF-8");
    // The backend text is added after arg() has run, so a "%1" inside it stays as it is. Status 5
    // with the text "locked" gives "statut inattendu du trousseau (5) : locked".
    QString d = QStringLiteral("statut inattendu du trousseau (%1)").arg(status);
    if (!backendText.isEmpty())
        d += QStringLiteral(" : ") + backendText;
    return d;
}

QString KeychainError::value() const
{
    if (kind == Kind::stringEncoding)
        return QStringLiteral("stringEncoding");
    return QStringLiteral("unexpectedStatus(%1)").arg(status);
}

Keychain::Keychain(std::shared_ptr<SecretStore> secretStore, QString service)
    : m_secretStore(std::move(secretStore))
    , m_service(std::move(service))
{ }

QString Keychain::applicationService()
{
    return QStringLiteral("Tavelin");
}

void Keychain::set(const QByteArray &data, const QString &account) const
{
    const SecretResult r = m_secretStore->write(m_service, account, data);
    if (r.failed())
        throw KeychainError::unexpected(r.code, r.errorText);
}

std::optional<QByteArray> Keychain::get(const QString &account) const
{
    // A missing item is a normal result and gives nothing, which callers can tell from an item
    // whose data is empty. Only a failure reaches the throw after the switch.
    const SecretResult r = m_secretStore->read(m_service, account);
    switch (r.status) {
    case SecretResult::Status::Success:
        return r.data;
    case SecretResult::Status::NotFound:
        return std::nullopt;
    case SecretResult::Status::Failure:
        break;
    }
    throw KeychainError::unexpected(r.code, r.errorText);
}

std::optional<QString> utf8Text(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The type must be QString, not auto: decode() returns a proxy, and the conversion that sets
    // the error flag runs only when it becomes a string. The stateless mode makes a sequence cut
    // off at the end an error instead of waiting for more bytes.
    const QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

std::optional<qint64> parseDecimalInteger(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?[0-9]+$"));
    // The pattern comes first because toLongLong() alone would accept leading spaces, as in " 12".
    // The range is left to toLongLong(): 9223372036854775808 matches the pattern but clears ok, so
    // it gives nothing.
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString newShopIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

std::optional<StoredWooStore> decodeStoredWooStore(const QJsonValue &value, QString *error)
{
    if (!value.isObject()) {
        if (error)
            *error = QStringLiteral("un élément de la liste n'est pas un objet");
        return std::nullopt;
    }
    const QJsonObject o = value.toObject();
    StoredWooStore stored;
    // An absent key and a JSON null both leave the field unset and count as success. Another type
    // fails with the key's name in the message, never its value: {"id": 5} gives "la clé « id »
    // n'est pas un texte".
    auto text = [&](const char *key, std::optional<QString> &field) {
        const QJsonValue v = o.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull())
            return true;
        if (!v.isString()) {
            if (error)
                *error = QStringLiteral("la clé « %1 » n'est pas un texte").arg(QLatin1String(key));
            return false;
        }
        field = v.toString();
        return true;
    };
    // The chain stops at the first key of a wrong type, so the error names that one.
    if (!text("id", stored.id) || !text("urlBoutique", stored.urlBoutique) || !text("consumerKey", stored.consumerKey)
        || !text("consumerSecret", stored.consumerSecret) || !text("codeNamespace", stored.codeNamespace))
        return std::nullopt;
    const QJsonValue legacy = o.value(QLatin1String("usesLegacyIdentifiers"));
    if (!legacy.isUndefined() && !legacy.isNull()) {
        if (!legacy.isBool()) {
            if (error)
                *error = QStringLiteral("la clé « usesLegacyIdentifiers » n'est pas un booléen");
            return std::nullopt;
        }
        stored.usesLegacyIdentifiers = legacy.toBool();
    }
    return stored;
}

QList<WooStoreConfiguration> decodeStoredStores(const std::optional<QString> &text, bool *decodeFailed,
                                                FileLogger *logger)
{
    // Reset before the early return, so the flag is valid on every path. An absent or blank text
    // means no shops and is not a failure.
    if (decodeFailed)
        *decodeFailed = false;
    if (!text || text::trimmed(*text).isEmpty())
        return {};

    auto fail = [decodeFailed, logger](const QString &why) {
        if (logger)
            logger->error(QStringLiteral("Impossible de décoder la liste des boutiques WooCommerce: ") + why);
        if (decodeFailed)
            *decodeFailed = true;
        return QList<WooStoreConfiguration>();
    };

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return fail(QStringLiteral("JSON invalide (%1)").arg(json::parseErrorText(parseError)));
    if (!document.isArray())
        return fail(QStringLiteral("le texte n'est pas une liste JSON"));

    const QJsonArray array = document.array();
    QList<StoredWooStore> stored;
    for (const QJsonValue &element : array) {
        QString why;
        const auto one = decodeStoredWooStore(element, &why);
        // One bad element rejects the whole list, so no caller gets a partial one. The size of the
        // list so far is the zero-based position of the element that failed.
        if (!one)
            return fail(QStringLiteral("élément %1 : ").arg(stored.size()) + why);
        stored.append(*one);
    }

    // The text counts as old when no shop has either of the two newer keys; then the first shop
    // alone gets the legacy mode. Two shops without these keys give true and false. If the second
    // has a codeNamespace, even an empty one, both get false. A stored usesLegacyIdentifiers takes
    // precedence over this rule, which is why an unset value must stay distinct from false.
    bool oldFormat = true;
    for (const StoredWooStore &s : stored)
        oldFormat = oldFormat && !s.codeNamespace && !s.usesLegacyIdentifiers;

    QList<WooStoreConfiguration> shops;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const StoredWooStore &s = stored.at(i);
        WooStoreConfiguration shop;
        // A shop stored without an id gets a new random one at each decoding.
        shop.id = s.id ? *s.id : newShopIdentifier();
        shop.urlBoutique = s.urlBoutique.value_or(QString());
        shop.consumerKey = s.consumerKey.value_or(QString());
        shop.consumerSecret = s.consumerSecret.value_or(QString());
        shop.codeNamespace = s.codeNamespace.value_or(QString());
        shop.usesLegacyIdentifiers = s.usesLegacyIdentifiers ? *s.usesLegacyIdentifiers : (oldFormat && i == 0);
        shops.append(AppSettings::normalizedStore(shop));
    }
    return shops;
}

QList<WooStoreConfiguration> migrateLegacyStore(const std::optional<QString> &consumerKey,
                                                const std::optional<QString> &consumerSecret,
                                                const std::optional<QString> &urlBoutique)
{
    WooStoreConfiguration shop;
    shop.id = newShopIdentifier();
    shop.urlBoutique = urlBoutique.value_or(QString());
    shop.consumerKey = consumerKey.value_or(QString());
    shop.consumerSecret = consumerSecret.value_or(QString());
    // A shop from the single-shop items is put in legacy mode, like the first shop of an old list.
    shop.usesLegacyIdentifiers = true;
    // Three absent items leave only empty texts here, and a blank shop must not enter the list.
    if (AppSettings::isBlankStore(shop))
        return {};
    return {AppSettings::normalizedStore(shop)};
}
