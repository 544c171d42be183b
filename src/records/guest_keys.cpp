/*
 * Derives a name and a repeatable negative number for a customer without an account. nomClientFrom
 * picks the name, and guestClientID turns the start of the hex text from guestClientHash into the
 * number, so the same name, phone and e-mail give the same id.
 */
#include "records/guest_keys.h"

#include "records/text.h"

#include <QCryptographicHash>
#include <QRegularExpression>

QString lastWord(const QString &s)
{
    const QString t = text::trimmed(s);
    if (t.isEmpty())
        return QString();
    QStringList pieces;
    QString current;
    for (QChar c : t) {
        if (c.isSpace()) {
            // Consecutive blanks add no empty piece.
            if (!current.isEmpty())
                pieces.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last word has no blank after it, so the loop leaves it in current.
    if (!current.isEmpty())
        pieces.append(current);
    return pieces.isEmpty() ? QString() : pieces.last();
}

QString nomClientFrom(const QString &firstname, const QString &lastname, const QString &company)
{
    const QString last = text::trimmed(lastname);
    if (!last.isEmpty())
        return last;
    const QString comp = text::trimmed(company);
    if (!comp.isEmpty())
        return comp;
    // Reached only with a blank last name, so the result comes from the first name: "Marie Anne"
    // gives "Anne".
    return lastWord(text::trimmed(firstname + QLatin1Char(' ') + lastname));
}

QString guestClientHash(const QString &name, const std::optional<QString> &phone, const std::optional<QString> &email)
{
    const QString joined =
        text::trimmed(name) + text::trimmed(phone.value_or(QString())) + text::trimmed(email.value_or(QString()));
    const QByteArray digest = QCryptographicHash::hash(joined.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(10).toHex());
}

qint64 guestClientID(const QString &name, const std::optional<QString> &phone, const std::optional<QString> &email)
{
    bool ok = false;
    // Fifteen hex digits are 60 bits, which always fit in a qint64 and can be negated without
    // overflow.
    const qint64 value = guestClientHash(name, phone, email).left(15).toLongLong(&ok, 16);
    if (!ok || value == 0)
        return -1;
    return -value;
}
