/*
 * Gathers the ways a shop request can fail into RequestFailure and gives each a French text. The
 * factories set the kind together with the fields that belong to it, and localizedDescription()
 * later reads only those fields. Texts for statuses and bad addresses are obtained by building a
 * ShopError and asking for its message, so the wording has one source. The remaining functions
 * read the shop's error object and prepare short texts for logs and transport errors.
 */
#include "woocommerce/network_error.h"

#include "records/text.h"

#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QStringDecoder>

QString NetworkError::localizedDescription() const
{
    // The request path's own texts, so that every screen says the same.
    switch (kind) {
    case Kind::httpStatus:
        return ShopError{ShopError::Kind::HttpStatus, status, 0, QString()}.message();
    case Kind::invalidURL:
        return ShopError{ShopError::Kind::InvalidAddress, 0, 0, QString()}.message();
    case Kind::invalidResponse:
        break;
    }
    return QStringLiteral("La boutique n’a pas envoyé de réponse lisible.");
}

RequestFailure RequestFailure::fromNetworkError(const NetworkError &error)
{
    RequestFailure failure;
    failure.kind = Kind::network;
    failure.network = error;
    return failure;
}

// NetworkError has room for the status only, so the shop's message travels in description.
RequestFailure RequestFailure::httpStatus(int status, const QString &shopMessage)
{
    RequestFailure failure = fromNetworkError(NetworkError::httpStatus(status));
    failure.description = shopMessage;
    return failure;
}

RequestFailure RequestFailure::transport(int code)
{
    RequestFailure failure;
    failure.kind = Kind::transport;
    failure.transportCode = code;
    failure.description = woo::transportDescription(code);
    return failure;
}

RequestFailure RequestFailure::decoding(const QString &description)
{
    RequestFailure failure;
    failure.kind = Kind::decoding;
    failure.description = description;
    return failure;
}

RequestFailure RequestFailure::fromShopError(const ShopError &error)
{
    switch (error.kind) {
    case ShopError::Kind::InvalidAddress:
        return fromNetworkError(NetworkError::invalidURL());
    case ShopError::Kind::HttpStatus:
        return httpStatus(error.httpStatus, error.detail);
    case ShopError::Kind::Decoding:
        return decoding(error.detail);
    // Every other kind ends up as a transport failure, including one added to ShopError later. Its
    // text comes from the error itself, not from transportDescription().
    default:
        break;
    }
    RequestFailure failure;
    failure.kind = Kind::transport;
    failure.transportCode = error.transportCode;
    failure.description = error.message();
    return failure;
}

QString RequestFailure::localizedDescription() const
{
    switch (kind) {
    case Kind::network:
        // Builds the text here because the NetworkError alone would lose the shop's message.
        if (network.kind == NetworkError::Kind::httpStatus)
            return ShopError{ShopError::Kind::HttpStatus, network.status, 0, description}.message();
        return network.localizedDescription();
    case Kind::transport:
        return description;
    case Kind::decoding:
        return QStringLiteral("Les données n’ont pas pu être lues car elles ne sont pas au bon format. (%1)")
            .arg(description);
    }
    return description;
}

// An empty object gives a payload with both fields unset, while {"code": 5} gives no payload at
// all.
std::optional<WooAPIErrorPayload> WooAPIErrorPayload::decode(const QByteArray &body)
{
    // The records' parser, like every answer of the shop.
    const std::optional<QJsonDocument> document = json::parseDocument(body);
    if (!document || !document->isObject())
        return std::nullopt;
    const QJsonObject object = document->object();
    WooAPIErrorPayload payload;
    // Returns false only for a value of the wrong type; an absent or null key is accepted and
    // leaves the field unset.
    auto readText = [&object](const QString &key, std::optional<QString> &field) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            return true;
        if (!value.isString())
            return false;
        field = value.toString();
        return true;
    };
    if (!readText(QStringLiteral("code"), payload.code) || !readText(QStringLiteral("message"), payload.message))
        return std::nullopt;
    return payload;
}

QString woo::bodyExcerpt(const QByteArray &body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts only when its result is turned into a QString, so the explicit type
    // matters: with auto, hasError() would be asked before any decoding. Being stateless, it also
    // counts a sequence cut off at the end as an error.
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return QStringLiteral("<réponse non UTF-8>");
    // Cutting after decoding cannot split a multi-byte character.
    return text::stringPrefix(text, 500);
}

QString woo::transportDescription(int code)
{
    const QMetaEnum names = QMetaEnum::fromType<QNetworkReply::NetworkError>();
    // Null for a code that the enum does not list, which then reads "inconnue". Code 3 gives
    // "Erreur réseau 3 (HostNotFoundError)".
    const char *name = names.valueToKey(code);
    return QStringLiteral("Erreur réseau %1 (%2)")
        .arg(code)
        .arg(name ? QString::fromLatin1(name) : QStringLiteral("inconnue"));
}
