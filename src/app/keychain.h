#pragma once

#include "platform/secret_store.h"
#include "records/store_configuration.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// The failure of a keychain operation.
struct KeychainError {
    enum class Kind { unexpectedStatus, stringEncoding };

    Kind kind = Kind::unexpectedStatus;
    qint32 status = 0;
    QString backendText;

    static KeychainError unexpected(qint32 code, const QString &text) { return {Kind::unexpectedStatus, code, text}; }

    // The generic description shown in log lines (never a stored value).
    QString description() const;
    // The error value as printed on the console.
    QString value() const;
};

// The settings' items under one service name, read and written synchronously.
class Keychain {
public:
    Keychain(std::shared_ptr<SecretStore> secretStore, QString service);

    // The application's service name.
    static QString applicationService();

    const QString &service() const { return m_service; }

    // Stores the bytes as the item's data, creating it if needed. Throws KeychainError.
    void set(const QByteArray &data, const QString &account) const;
    // The item's bytes, or nothing when no such item exists. Throws KeychainError.
    std::optional<QByteArray> get(const QString &account) const;

private:
    std::shared_ptr<SecretStore> m_secretStore;
    QString m_service;
};

// The lenient form in which a stored shop is read: every key optional.
struct StoredWooStore {
    std::optional<QString> id;
    std::optional<QString> urlBoutique;
    std::optional<QString> consumerKey;
    std::optional<QString> consumerSecret;
    std::optional<QString> codeNamespace;
    std::optional<bool> usesLegacyIdentifiers;
};

// Reads one stored shop; a key present with another JSON type fails (error says which).
std::optional<StoredWooStore> decodeStoredWooStore(const QJsonValue &value, QString *error);

class FileLogger;

// The normalised shops of the stored "wooStores" text; logs (to the given
// logger) and gives the empty list when the text cannot be decoded
// (decodeFailed then becomes true).
QList<WooStoreConfiguration> decodeStoredStores(const std::optional<QString> &text, bool *decodeFailed = nullptr,
                                                FileLogger *logger = nullptr);

// The older single-shop items as a list of zero or one shop.
QList<WooStoreConfiguration> migrateLegacyStore(const std::optional<QString> &consumerKey,
                                                const std::optional<QString> &consumerSecret,
                                                const std::optional<QString> &urlBoutique);

// A new random identifier in its standard upper-case 36-character form.
QString newShopIdentifier();

// The UTF-8 text of the bytes, or nothing when they are not valid UTF-8.
std::optional<QString> utf8Text(const QByteArray &bytes);

// A signed decimal integer: optional "+" or "-", at least one digit, nothing
// else, within 64 bits.
std::optional<qint64> parseDecimalInteger(const QString &text);
