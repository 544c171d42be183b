#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Edit distance counted in characters, a full-matrix and a two-row form that
// always agree.
qsizetype levenshteinDistance(const QString &a, const QString &b);
qsizetype levenshteinDistanceTwoRows(const QString &a, const QString &b);

// A number written in the C locale: optional sign, digits with an optional
// "." and an optional exponent, the whole text, no blank. Nothing for any
// other text and for a value that is not finite.
std::optional<double> lireNombreDecimal(const QString &text);

// The ASCII digits at the very start of a text; nothing when it does not begin with one.
std::optional<QString> leadingDigits(const QString &text);

// A Cogilog timestamp (date and time without zone): the same calendar date and
// time of day read in the workstation's time zone.
QDateTime dateFromEpochText(const QDateTime &timestamp);

// "yyyy-MM-dd" read as midnight of that day in the workstation's time zone.
std::optional<QDateTime> dateFromYMD(const std::optional<QString> &text);

// A shop date text written as a French long date ("Mardi 5 Mars 2024 À 15h07").
std::optional<QString> convertDate(const std::optional<QString> &dateOrigine);

// "dd/MM/yyyy" in the workstation's time zone.
QString formaterDateJJMMAAAA(const QDateTime &date);
