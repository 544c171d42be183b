#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

// Reading shop JSON. Each field is read by one of three rules:
//  - required: present, not null and of its type, else the record is unreadable;
//  - optional: missing or null gives nothing, a mistyped value makes the record
//    unreadable;
//  - lenient: missing, null or mistyped gives nothing (the caller applies its default).
// The first failure is kept with the key path ("line_items[2].sku") and the reason;
// later reads of a failed reader return nothing.
//
// Integers are kept exact over the whole signed 64-bit range: the parser keeps
// integer literals as 64-bit values, a literal outside the range is refused as an
// integer, and parseDocument refuses a body whose non-integer literals (with a
// fraction or an exponent) are so large that their integer reading would not be exact.
namespace json {

enum class Rule { Required, Optional, Lenient };

enum class FailureKind { Missing, Null, WrongType, BadValue, NotAnObject, Syntax };

struct Failure {
    QString key; // path of the key, empty for the document itself
    FailureKind kind = FailureKind::Syntax;
    QString detail;

    // French text naming the key and the reason, e.g.
    // clé "billing.phone" : clé absente
    QString message() const;
};

// The JSON type name used in messages ("texte", "entier", "nombre", ...).
QString typeName(const QJsonValue &value);

// Why a text is not JSON, in French, with the byte where reading stopped:
// "imbrication trop profonde à l'octet 1025". Qt's own texts are English.
QString parseErrorText(const QJsonParseError &error);

// A JSON body parsed with the checks above (syntax, UTF-8, depth, inexact large numbers).
std::optional<QJsonDocument> parseDocument(const QByteArray &body, Failure *failure = nullptr);

// An integer that is exact: a JSON number holding a whole value within the signed
// 64-bit range. Fractional numbers and numbers out of range give nothing.
std::optional<qint64> exactInteger(const QJsonValue &value);

class Reader {
public:
    explicit Reader(const QJsonObject &object, QString path = {});

    bool ok() const { return !m_failure.has_value(); }
    const std::optional<Failure> &failure() const { return m_failure; }
    // The failure's message, for a decoder's error out-parameter.
    void report(QString *error) const;

    // T is QString, qint64, double (any JSON number), bool, QJsonObject or QJsonArray.
    template <typename T>
    T required(QLatin1StringView key);
    template <typename T>
    std::optional<T> optional(QLatin1StringView key);
    template <typename T>
    std::optional<T> lenient(QLatin1StringView key);
    template <typename T>
    std::optional<T> read(QLatin1StringView key, Rule rule);

    // The raw value (Undefined when missing), for fields of mixed forms.
    QJsonValue raw(QLatin1StringView key) const { return m_object.value(key); }

    // A nested object read by rule, then decoded by decode(Reader &) with a child
    // reader whose key paths continue this one's. Under the lenient rule an
    // unreadable nested record is simply absent.
    template <typename Decode>
    auto record(QLatin1StringView key, Rule rule, Decode decode)
        -> std::optional<std::invoke_result_t<Decode, Reader &>>;

    // An array whose every element is an object decoded by decode(Reader &). An
    // unreadable element fails this reader, except under the lenient rule, where
    // the whole list is then absent.
    template <typename Decode>
    auto list(QLatin1StringView key, Rule rule, Decode decode)
        -> std::optional<QList<std::invoke_result_t<Decode, Reader &>>>;

    // An array of scalars of type T (same types as required()), by the same rules
    // as list(): a mistyped element fails the reader, or makes a lenient list absent.
    template <typename T>
    std::optional<QList<T>> scalarList(QLatin1StringView key, Rule rule);

    // Records a failure of the given key (first failure wins).
    void fail(QLatin1StringView key, FailureKind kind, const QString &detail = {});
    void failWith(const Failure &failure);

    QString pathOf(QLatin1StringView key) const;
    QString pathOfIndex(QLatin1StringView key, qsizetype index) const;

private:
    template <typename T>
    static std::optional<T> convert(const QJsonValue &value);
    template <typename T>
    static QString expectedName();

    QJsonObject m_object;
    QString m_path;
    std::optional<Failure> m_failure;
};

template <typename T>
T Reader::required(QLatin1StringView key)
{
    return read<T>(key, Rule::Required).value_or(T{});
}

template <typename T>
std::optional<T> Reader::optional(QLatin1StringView key)
{
    return read<T>(key, Rule::Optional);
}

template <typename T>
std::optional<T> Reader::lenient(QLatin1StringView key)
{
    return read<T>(key, Rule::Lenient);
}

template <typename T>
std::optional<T> Reader::convert(const QJsonValue &value)
{
    if constexpr (std::is_same_v<T, QString>) {
        if (value.isString())
            return value.toString();
    } else if constexpr (std::is_same_v<T, qint64>) {
        return exactInteger(value);
    } else if constexpr (std::is_same_v<T, double>) {
        if (value.isDouble())
            return value.toDouble();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (value.isBool())
            return value.toBool();
    } else if constexpr (std::is_same_v<T, QJsonObject>) {
        if (value.isObject())
            return value.toObject();
    } else if constexpr (std::is_same_v<T, QJsonArray>) {
        if (value.isArray())
            return value.toArray();
    } else {
        static_assert(!sizeof(T), "unsupported JSON field type");
    }
    return std::nullopt;
}

template <typename T>
QString Reader::expectedName()
{
    if constexpr (std::is_same_v<T, QString>)
        return QStringLiteral("texte");
    else if constexpr (std::is_same_v<T, qint64>)
        return QStringLiteral("entier");
    else if constexpr (std::is_same_v<T, double>)
        return QStringLiteral("nombre");
    else if constexpr (std::is_same_v<T, bool>)
        return QStringLiteral("booléen");
    else if constexpr (std::is_same_v<T, QJsonObject>)
        return QStringLiteral("objet");
    else
        return QStringLiteral("tableau");
}

template <typename T>
std::optional<T> Reader::read(QLatin1StringView key, Rule rule)
{
    if (!ok())
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined()) {
        if (rule == Rule::Required)
            fail(key, FailureKind::Missing);
        return std::nullopt;
    }
    if (value.isNull()) {
        if (rule == Rule::Required)
            fail(key, FailureKind::Null);
        return std::nullopt;
    }
    std::optional<T> result = convert<T>(value);
    if (!result && rule != Rule::Lenient) {
        if constexpr (std::is_same_v<T, qint64>) {
            if (value.isDouble()) {
                fail(key, FailureKind::BadValue, QStringLiteral("nombre entier attendu dans les limites de 64 bits"));
                return std::nullopt;
            }
        }
        fail(key, FailureKind::WrongType,
             QStringLiteral("%1 attendu, %2 trouvé").arg(expectedName<T>(), typeName(value)));
    }
    return result;
}

template <typename Decode>
auto Reader::record(QLatin1StringView key, Rule rule, Decode decode)
    -> std::optional<std::invoke_result_t<Decode, Reader &>>
{
    const std::optional<QJsonObject> nested = read<QJsonObject>(key, rule);
    if (!nested)
        return std::nullopt;
    Reader child(*nested, pathOf(key));
    auto value = decode(child);
    if (!child.ok()) {
        if (rule == Rule::Lenient)
            return std::nullopt;
        failWith(*child.failure());
        return std::nullopt;
    }
    return value;
}

template <typename Decode>
auto Reader::list(QLatin1StringView key, Rule rule, Decode decode)
    -> std::optional<QList<std::invoke_result_t<Decode, Reader &>>>
{
    const std::optional<QJsonArray> array = read<QJsonArray>(key, rule);
    if (!array)
        return std::nullopt;
    QList<std::invoke_result_t<Decode, Reader &>> values;
    values.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue element = array->at(i);
        if (!element.isObject()) {
            if (rule != Rule::Lenient)
                failWith(Failure{pathOfIndex(key, i), element.isNull() ? FailureKind::Null : FailureKind::WrongType,
                                 QStringLiteral("objet attendu, %1 trouvé").arg(typeName(element))});
            return std::nullopt;
        }
        Reader child(element.toObject(), pathOfIndex(key, i));
        auto value = decode(child);
        if (!child.ok()) {
            // A lenient list with one unreadable element is absent as a whole.
            if (rule != Rule::Lenient)
                failWith(*child.failure());
            return std::nullopt;
        }
        values.append(std::move(value));
    }
    return values;
}

template <typename T>
std::optional<QList<T>> Reader::scalarList(QLatin1StringView key, Rule rule)
{
    const std::optional<QJsonArray> array = read<QJsonArray>(key, rule);
    if (!array)
        return std::nullopt;
    QList<T> values;
    values.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue element = array->at(i);
        std::optional<T> value = convert<T>(element);
        if (!value) {
            if (rule != Rule::Lenient)
                failWith(Failure{pathOfIndex(key, i), element.isNull() ? FailureKind::Null : FailureKind::WrongType,
                                 QStringLiteral("%1 attendu, %2 trouvé").arg(expectedName<T>(), typeName(element))});
            return std::nullopt;
        }
        values.append(*value);
    }
    return values;
}

// A top-level record: fromJson-style decoding of one object.
template <typename Decode>
auto decodeObject(const QJsonObject &object, QString *error, Decode decode)
    -> std::optional<std::invoke_result_t<Decode, Reader &>>
{
    Reader reader(object);
    auto value = decode(reader);
    if (!reader.ok()) {
        reader.report(error);
        return std::nullopt;
    }
    return value;
}

// The one decoding path of JSON bodies (shop answers, recorded fixtures): the
// body parsed with parseDocument's checks, then its object, or each object of
// its array, given to decodeOne(const QJsonObject &, QString *error). On
// failure the reason goes to error: the parse failure, "objet attendu, <type>
// trouvé" / "tableau attendu, <type> trouvé", or "élément <i> : <reason>".
template <typename T, typename Decoder>
std::optional<T> decodeBody(const QByteArray &body, Decoder decodeOne, QString *error)
{
    Failure failure;
    const std::optional<QJsonDocument> document = parseDocument(body, &failure);
    if (!document) {
        if (error)
            *error = failure.message();
        return std::nullopt;
    }
    if (!document->isObject()) {
        if (error)
            *error = QStringLiteral("objet attendu, %1 trouvé")
                         .arg(typeName(document->isArray() ? QJsonValue(document->array()) : QJsonValue()));
        return std::nullopt;
    }
    return decodeOne(document->object(), error);
}

template <typename T, typename Decoder>
std::optional<QList<T>> decodeArrayBody(const QByteArray &body, Decoder decodeOne, QString *error)
{
    Failure failure;
    const std::optional<QJsonDocument> document = parseDocument(body, &failure);
    if (!document) {
        if (error)
            *error = failure.message();
        return std::nullopt;
    }
    if (!document->isArray()) {
        if (error)
            *error = QStringLiteral("tableau attendu, %1 trouvé")
                         .arg(typeName(document->isObject() ? QJsonValue(document->object()) : QJsonValue()));
        return std::nullopt;
    }
    const QJsonArray array = document->array();
    QList<T> values;
    values.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        QString elementError;
        std::optional<T> value;
        if (element.isObject())
            value = decodeOne(element.toObject(), &elementError);
        else
            elementError = QStringLiteral("objet attendu, %1 trouvé").arg(typeName(element));
        if (!value) {
            if (error)
                *error = QStringLiteral("élément %1 : %2").arg(i).arg(elementError);
            return std::nullopt;
        }
        values.append(std::move(*value));
    }
    return values;
}

// The same with T::fromJson(const QJsonObject &, QString *) as the decoder.
template <typename T>
std::optional<T> decodeBody(const QByteArray &body, QString *error = nullptr)
{
    return decodeBody<T>(
        body, [](const QJsonObject &object, QString *why) { return T::fromJson(object, why); }, error);
}

template <typename T>
std::optional<QList<T>> decodeArrayBody(const QByteArray &body, QString *error = nullptr)
{
    return decodeArrayBody<T>(
        body, [](const QJsonObject &object, QString *why) { return T::fromJson(object, why); }, error);
}

} // namespace json
