#pragma once

#include <QString>

#include <optional>

// Identity of a customer who ordered without an account.

QString lastWord(const QString &text);

// The customer name used for guest keys: last name, else company, else the
// last word of "first last".
QString nomClientFrom(const QString &firstname, const QString &lastname, const QString &company);

// First 10 bytes of SHA-256 over name + phone + e-mail (each trimmed), in hex.
QString guestClientHash(const QString &name, const std::optional<QString> &phone, const std::optional<QString> &email);

// Negative number from the first 15 hex digits of the hash (-1 when it reads as 0).
qint64 guestClientID(const QString &name, const std::optional<QString> &phone, const std::optional<QString> &email);
