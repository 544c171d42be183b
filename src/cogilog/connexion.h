#pragma once

// The one way the program opens a connection to the Cogilog database: TLS with
// a verified certificate first, then plain; each failure is diagnosed, logged
// and turned into one French message for the operator.

#include "app/app_settings.h"
#include "cogilog/pg.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

// A failed Cogilog connection, carrying the complete message shown to the operator.
class ConnexionError : public std::exception {
public:
    explicit ConnexionError(QString message)
        : message(std::move(message))
        , m_utf8(this->message.toUtf8())
    { }
    QString localizedDescription() const { return message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

    QString message;

private:
    QByteArray m_utf8;
};

// A connection failure's classification: a code and a French hint.
struct DiagnosticConnexion {
    QString code;
    QString hint;
    // ("CODE", "hint")
    QString printed() const;
    friend bool operator==(const DiagnosticConnexion &, const DiagnosticConnexion &) = default;
};

inline constexpr int portCogilog = 64998;
inline constexpr int delaiConnexionCogilogSecondes = 10;
// The port connections use: portCogilog, or TAVELIN_PG_PORT when it is set.
int portServeurCogilog();

using DetecteurHote = std::function<std::optional<QString>()>;

// The parameters of one attempt, from the settings' address and password. An
// empty address or "launcher" is replaced by the detected server address.
pg::ConnectionParameters configurationConnexionCogilog(const AppSettingsSnapshot &settings, bool tls);
pg::ConnectionParameters configurationConnexionCogilog(const AppSettingsSnapshot &settings, bool tls,
                                                       const DetecteurHote &detecter);

class FileLogger;

// Opens a connection (blocking the calling thread: never the GUI thread), or
// throws ConnexionError after logging the diagnosis of both attempts to the
// logger. A fallback to an unencrypted connection writes its ERROR line,
// whether that connection then opens or is refused. The caller owns the
// connection.
pg::Connection connecterCogilog(const AppSettingsSnapshot &settings, FileLogger &logger);
pg::Connection connecterCogilog(const AppSettingsSnapshot &settings, FileLogger &logger, const DetecteurHote &detecter);

// Like connecterCogilog, but a failure calls handler once with the message (on
// the calling thread, before returning) and gives nothing.
std::optional<pg::Connection> connecterCogilogOuSignaler(const AppSettingsSnapshot &settings, FileLogger &logger,
                                                         const std::function<void(const QString &)> &handler);

DiagnosticConnexion diagnostiquerErreurConnexion(const QString &description);
inline DiagnosticConnexion diagnostiquerErreurConnexion(const pg::Error &error)
{
    return diagnostiquerErreurConnexion(error.description());
}

// The failure's SQLSTATE code from libpq's error fields, or "-" when it has
// none (a failed connection has none). Never read from the description's
// text, where a port, a year or a word such as FATAL would pass for one.
QString extraireSQLSTATE(const pg::Error &error);
