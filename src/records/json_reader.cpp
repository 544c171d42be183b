/*
 * Parses JSON bytes into a document or a single failure with a French message, and supplies the
 * error handling of Reader. parseDocument parses first, then scans the same bytes for numbers
 * whose integer value a double may have rounded; exactInteger makes the corresponding test on one
 * value. A Reader holds an object, the path leading to it and at most one failure, which fail or
 * failWith sets and report passes on.
 */
#include "records/json_reader.h"

#include <cmath>

namespace json {

namespace {
// Doubles at or beyond this magnitude are all whole numbers; a literal with a
// fraction or an exponent up there no longer tells its integer value exactly.
constexpr double exactIntegerLimit = 9007199254740992.0; // 2^53

// Finds a number literal written with a fraction or an exponent whose
// magnitude reaches 2^53. Strings are skipped. Runs on text that the JSON
// parser accepted, so the scan needs no error handling of its own.
bool hasInexactLargeNumber(const QByteArray &body, QByteArray *literal)
{
    bool inString = false;
    const qsizetype n = body.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = body.at(i);
        if (inString) {
            // The byte after a backslash is skipped, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            qsizetype end = i;
            bool fractional = false;
            // The loop accepts these characters in any order, which is enough because the parser
            // has already checked the number's form. It leaves end one past the literal.
            while (end < n) {
                const char d = body.at(end);
                if (d == '.' || d == 'e' || d == 'E')
                    fractional = true;
                else if (!(d == '-' || d == '+' || (d >= '0' && d <= '9')))
                    break;
                ++end;
            }
            // Plain integers are left alone whatever their size. 1e15 is below the limit and
            // passes, while 1e16 and 9007199254740993.0 are caught.
            if (fractional) {
                const QByteArray text = body.mid(i, end - i);
                bool ok = false;
                const double value = text.toDouble(&ok);
                // A literal that does not convert, such as 1e999, counts as too large.
                if (!ok || std::fabs(value) >= exactIntegerLimit) {
                    if (literal)
                        *literal = text;
                    return true;
                }
            }
            // The loop's own ++i then lands on the first byte after the number. The first
            // character always matched, so end is past i and the scan moves forward.
            i = end - 1;
        }
    }
    return false;
}
} // namespace

// A missing e-mail inside billing reads: clé "billing.email" : clé absente. Any detail follows the
// reason in parentheses.
QString Failure::message() const
{
    QString reason;
    switch (kind) {
    case FailureKind::Missing:
        reason = QStringLiteral("clé absente");
        break;
    case FailureKind::Null:
        reason = QStringLiteral("valeur nulle");
        break;
    case FailureKind::WrongType:
        reason = QStringLiteral("type incorrect");
        break;
    case FailureKind::BadValue:
        reason = QStringLiteral("valeur incorrecte");
        break;
    case FailureKind::NotAnObject:
        reason = QStringLiteral("objet JSON attendu");
        break;
    case FailureKind::Syntax:
        reason = QStringLiteral("JSON illisible");
        break;
    }
    if (!detail.isEmpty())
        reason += QStringLiteral(" (") + detail + QLatin1Char(')');
    // A failure of the whole document, such as a syntax error, has no key and shows the reason
    // alone.
    if (key.isEmpty())
        return reason;
    return QStringLiteral("clé \"") + key + QStringLiteral("\" : ") + reason;
}

QString typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("booléen");
    case QJsonValue::Double:
        return QStringLiteral("nombre");
    case QJsonValue::String:
        return QStringLiteral("texte");
    case QJsonValue::Array:
        return QStringLiteral("tableau");
    case QJsonValue::Object:
        return QStringLiteral("objet");
    case QJsonValue::Undefined:
        break;
    }
    // Undefined, which QJsonObject gives for an absent key, ends up here.
    return QStringLiteral("rien");
}

QString parseErrorText(const QJsonParseError &error)
{
    QString reason;
    switch (error.error) {
    case QJsonParseError::NoError:
        reason = QStringLiteral("aucune erreur");
        break;
    case QJsonParseError::UnterminatedObject:
        reason = QStringLiteral("objet non terminé");
        break;
    case QJsonParseError::MissingNameSeparator:
        reason = QStringLiteral("deux-points attendu après un nom");
        break;
    case QJsonParseError::UnterminatedArray:
        reason = QStringLiteral("tableau non terminé");
        break;
    case QJsonParseError::MissingValueSeparator:
        reason = QStringLiteral("virgule attendue entre deux valeurs");
        break;
    case QJsonParseError::IllegalValue:
        reason = QStringLiteral("valeur invalide");
        break;
    case QJsonParseError::TerminationByNumber:
        reason = QStringLiteral("texte interrompu dans un nombre");
        break;
    case QJsonParseError::IllegalNumber:
        reason = QStringLiteral("nombre invalide");
        break;
    case QJsonParseError::IllegalEscapeSequence:
        reason = QStringLiteral("séquence d'échappement invalide");
        break;
    case QJsonParseError::IllegalUTF8String:
        reason = QStringLiteral("texte UTF-8 invalide");
        break;
    case QJsonParseError::UnterminatedString:
        reason = QStringLiteral("texte non terminé");
        break;
    case QJsonParseError::MissingObject:
        reason = QStringLiteral("objet ou tableau attendu");
        break;
    case QJsonParseError::DeepNesting:
        reason = QStringLiteral("imbrication trop profonde");
        break;
    case QJsonParseError::DocumentTooLarge:
        reason = QStringLiteral("document trop volumineux");
        break;
    case QJsonParseError::GarbageAtEnd:
        reason = QStringLiteral("caractères en trop après la fin du document");
        break;
    }
    // An error code not listed in the switch leaves reason empty and gets this general text.
    if (reason.isEmpty())
        reason = QStringLiteral("erreur de lecture");
    // The offset counts bytes of the UTF-8 input, so it can be larger than the character position
    // when accents come before it.
    return reason + QStringLiteral(" à l'octet ") + QString::number(error.offset);
}

std::optional<QJsonDocument> parseDocument(const QByteArray &body, Failure *failure)
{
    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (failure)
            *failure = Failure{{}, FailureKind::Syntax, parseErrorText(parseError)};
        return std::nullopt;
    }
    QByteArray literal;
    // This must follow a successful parse, since the scan relies on valid JSON. It reads the raw
    // bytes because the document may hold only the rounded double, with no trace of how the number
    // was written.
    if (hasInexactLargeNumber(body, &literal)) {
        // Only the first 40 characters of the number are quoted, which keeps the message short for
        // a very long literal.
        if (failure)
            *failure = Failure{{},
                               FailureKind::BadValue,
                               QStringLiteral("nombre trop grand pour être lu exactement : ")
                                   + QString::fromLatin1(literal.left(40))};
        return std::nullopt;
    }
    return document;
}

std::optional<qint64> exactInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger gives its default for a fractional or out-of-range number; two
    // different defaults tell that case apart from a real value.
    const qint64 first = value.toInteger(0);
    const qint64 second = value.toInteger(1);
    // 7 gives 7 both times and a real 0 gives 0 both times, but 7.5 gives 0 and then 1 and is
    // refused.
    if (first != second)
        return std::nullopt;
    return first;
}

Reader::Reader(const QJsonObject &object, QString path)
    : m_object(object)
    , m_path(std::move(path))
{ }

void Reader::report(QString *error) const
{
    // Without a failure, *error keeps its earlier content, so callers cannot take unchanged text
    // as a sign of success. A null pointer is allowed.
    if (error && m_failure)
        *error = m_failure->message();
}

void Reader::fail(QLatin1StringView key, FailureKind kind, const QString &detail)
{
    // Only the first failure is kept, since later ones may merely follow from it. The key is
    // stored with its full path.
    if (!m_failure)
        m_failure = Failure{pathOf(key), kind, detail};
}

void Reader::failWith(const Failure &failure)
{
    // The failure is stored as it is, without adding m_path, so its key must already be the full
    // path.
    if (!m_failure)
        m_failure = failure;
}

QString Reader::pathOf(QLatin1StringView key) const
{
    // At the top level the key stands alone, with no leading dot; under the path "billing",
    // "email" becomes "billing.email".
    if (m_path.isEmpty())
        return QString(key);
    return m_path + QLatin1Char('.') + QString(key);
}

QString Reader::pathOfIndex(QLatin1StringView key, qsizetype index) const
{
    // Index 2 of "lines" gives "lines[2]", counted from zero as in the JSON array.
    return pathOf(key) + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

} // namespace json
