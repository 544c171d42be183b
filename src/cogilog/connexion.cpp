/*
 * Opens the PostgreSQL connection to the Cogilog server and explains failures. Settings become
 * connection parameters, with the host detected when none is fixed; connecterCogilog() tries with
 * TLS first, then without. If both attempts fail, the second error is classified by its wording,
 * the details go to the log and a ConnexionError carries a French message for the user.
 * connecterCogilogOuSignaler() wraps this for callers that prefer a callback and an empty result
 * to an exception.
 */
#include "cogilog/connexion.h"

#include "app/file_logger.h"
#include "cogilog/server_detection.h"

#include <QStringList>

// Gives the pair as quoted text, for example ("REFUSED", "port fermé ou service injoignable").
// Both values go into a single arg() call, so a % sign in one is not taken for a placeholder.
QString DiagnosticConnexion::printed() const
{
    return QStringLiteral("(\"%1\", \"%2\")").arg(code, hint);
}

int portServeurCogilog()
{
    // Test services started beside a running server listen on another port.
    bool ok = false;
    // The variable counts only if it holds a whole number from 1 to 65535: "5433" is used, while
    // "70000", "abc" or an unset variable gives portCogilog.
    const int port = qEnvironmentVariableIntValue("TAVELIN_PG_PORT", &ok);
    return ok && port > 0 && port < 65536 ? port : portCogilog;
}

pg::ConnectionParameters configurationConnexionCogilog(const AppSettingsSnapshot &settings, bool tls)
{
    return configurationConnexionCogilog(settings, tls, detecterHotePostgres);
}

// The detector is a parameter so that a caller can supply its own; the shorter overload passes
// detecterHotePostgres.
pg::ConnectionParameters configurationConnexionCogilog(const AppSettingsSnapshot &settings, bool tls,
                                                       const DetecteurHote &detecter)
{
    QString host = settings.ipServeurAdresse;
    // Detection runs only for an empty address or the exact word "launcher"; any other address is
    // used as it stands. If nothing is detected, host keeps the value from the settings.
    if (host.isEmpty() || host == QLatin1String("launcher")) {
        if (const std::optional<QString> detected = detecter())
            host = *detected;
    }
    pg::ConnectionParameters parameters;
    parameters.host = host;
    parameters.port = portServeurCogilog();
    parameters.tls = tls;
    parameters.database = QStringLiteral("serveur");
    parameters.user = QStringLiteral("lecture");
    parameters.password = settings.mdp;
    parameters.applicationName = QStringLiteral("Vivazevevo Tavelin");
    // An address that never answers would otherwise hold the caller forever.
    parameters.connectTimeoutSeconds = delaiConnexionCogilogSecondes;
    return parameters;
}

namespace {

// The ssl value printed comes from the argument, not from p.tls. The password is not part of the
// line.
QString ligneSucces(const pg::ConnectionParameters &p, bool ssl)
{
    return QStringLiteral("Connexion PostgreSQL OK host=%1 port=%2 db=%3 user=%4 ssl=%5")
        .arg(p.host, QString::number(p.port), p.database, p.user,
             ssl ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

pg::Connection connecterCogilog(const AppSettingsSnapshot &settings, FileLogger &logger)
{
    return connecterCogilog(settings, logger, detecterHotePostgres);
}

// Returns an open connection or throws ConnexionError once both attempts have failed with
// pg::Error. Any other exception passes straight through to the caller.
pg::Connection connecterCogilog(const AppSettingsSnapshot &settings, FileLogger &logger, const DetecteurHote &detecter)
{
    const auto log = [&logger](LogLevel level, const QString &line) { logger.log(level, line); };
    const pg::ConnectionParameters first = configurationConnexionCogilog(settings, true, detecter);

    // Kept outside the try block because the caught exception ends with its handler, while the
    // final report needs both errors.
    std::optional<pg::Error> error1;
    try {
        pg::Connection connection = pg::Connection::open(first);
        log(LogLevel::Info, ligneSucces(first, true));
        return connection;
    } catch (const pg::Error &e1) {
        error1 = e1;
    }
    // Reaching this point means the first attempt threw, so error1 holds a value; the same goes
    // for error2 further down.
    const QString detail1 = error1->description();
    const QString s1 = extraireSQLSTATE(*error1);
    log(LogLevel::Info,
        QStringLiteral("Connexion PostgreSQL SSL échouée, tentative non-SSL (sslmode=prefer). detail=%1 SQLSTATE=%2")
            .arg(detail1, s1));

    // The parameters are built anew, so for an empty or "launcher" address the detector runs a
    // second time.
    const pg::ConnectionParameters second = configurationConnexionCogilog(settings, false, detecter);
    std::optional<pg::Error> error2;
    try {
        pg::Connection connection = pg::Connection::open(second);
        log(LogLevel::Info, ligneSucces(first, false));
        // The password went out, and the data now travel, unencrypted: the
        // operator must be able to find out that it happened, and with which server.
        log(LogLevel::Error,
            QStringLiteral("Connexion PostgreSQL NON CHIFFRÉE : la connexion TLS vérifiée a échoué, "
                           "connexion établie sans chiffrement avec host=%1 port=%2 db=%3 user=%4 ; le mot de "
                           "passe et les données ont circulé en clair sur le réseau.")
                .arg(second.host, QString::number(second.port), second.database, second.user));
        return connection;
    } catch (const pg::Error &e2) {
        error2 = e2;
    }
    const QString detail2 = error2->description();
    // The diagnosis rests on the second error alone; the first is only quoted beside it in the log
    // and through its SQLSTATE in the message.
    const DiagnosticConnexion diagnostic = diagnostiquerErreurConnexion(detail2);
    const QString s2 = extraireSQLSTATE(*error2);
    // A server that answered the attempt without encryption and then refused
    // it (a wrong password, a rule of its own) may have had the password in
    // clear: that is an error of its own. Nothing went out to a closed port,
    // an unknown host or a server that never answered.
    const bool serveurAtteint = diagnostic.code != QLatin1String("REFUSED")
        && diagnostic.code != QLatin1String("TIMEOUT") && diagnostic.code != QLatin1String("DNS");
    // A refused password gives AUTH_FAILED and is logged here; "connection refused" gives REFUSED
    // and is not. The unclassified CONN_FAILED counts as a server that was reached.
    if (serveurAtteint)
        log(LogLevel::Error,
            QStringLiteral("Connexion PostgreSQL NON CHIFFRÉE échouée : la connexion TLS vérifiée a échoué, une "
                           "connexion sans chiffrement a été tentée avec host=%1 port=%2 db=%3 user=%4 et a échoué ; "
                           "le mot de passe a pu circuler en clair sur le réseau.")
                .arg(second.host, QString::number(second.port), second.database, second.user));
    const QString port = QString::number(first.port);
    const QStringList logLines = {
        QStringLiteral("[CONN_FAILED] hint_final=") + diagnostic.printed(),
        QStringLiteral("host=%1 port=%2 db=%3 user=%4").arg(first.host, port, first.database, first.user),
        QStringLiteral("attempt1_ssl=true  sqlstate=%1  detail=%2").arg(s1, detail1),
        QStringLiteral("attempt2_ssl=false sqlstate=%1  detail=%2").arg(s2, detail2),
        QStringLiteral("lastTriedSSL=false"),
    };
    // Joined into one entry so that both attempts stay together in the log.
    log(LogLevel::Error, logLines.join(QLatin1Char('\n')));

    // The text shown to the user. The empty strings become blank lines, and the full error
    // descriptions stay in the log: only the diagnosis and the two SQLSTATE codes appear here.
    const QStringList messageLines = {
        QStringLiteral("Impossible de se connecter à la base de données de COGILOG."),
        QStringLiteral("Veuillez vérifier vos identifiants de connexion dans l'onglet Réglages."),
        QString(),
        QStringLiteral("Hôte: %1  Port: %2").arg(first.host, port),
        QStringLiteral("Base: %1  Utilisateur: %2").arg(first.database, first.user),
        QString(),
        QStringLiteral("Mode SSL: prefer (SSL puis non-SSL)"),
        QString(),
        QStringLiteral("Détail: ") + diagnostic.printed(),
        QString(),
        QStringLiteral("Diagnostic (à transmettre) :"),
        QStringLiteral("- SSL SQLSTATE: ") + s1,
        QStringLiteral("- Non-SSL SQLSTATE: ") + s2,
    };
    throw ConnexionError(messageLines.join(QLatin1Char('\n')));
}

// Only ConnexionError is turned into an empty result; other exceptions still reach the caller. The
// handler runs before the return and may be empty, in which case the failure shows only in the
// log.
std::optional<pg::Connection> connecterCogilogOuSignaler(const AppSettingsSnapshot &settings, FileLogger &logger,
                                                         const std::function<void(const QString &)> &handler)
{
    try {
        return connecterCogilog(settings, logger);
    } catch (const ConnexionError &error) {
        if (handler)
            handler(error.message);
        return std::nullopt;
    }
}

DiagnosticConnexion diagnostiquerErreurConnexion(const QString &description)
{
    // The text is lowered once, so the words searched for must be written in lower case, SQLSTATE
    // codes included ("28p01").
    const QString text = description.toLower();
    auto has = [&text](const char *word) { return text.contains(QString::fromUtf8(word)); };
    if (has("28p01") || has("password authentication failed") || has("authentication failed"))
        return {QStringLiteral("AUTH_FAILED"), QStringLiteral("mot de passe invalide ?")};
    if (has("connection refused") || has("econnrefused"))
        return {QStringLiteral("REFUSED"), QStringLiteral("port fermé ou service injoignable")};
    // The order of the tests decides when several words match. "SSL connection timed out" is a
    // TIMEOUT, not a TLS fault, because this test comes before the one for "ssl".
    if (has("timed out") || has("timeout"))
        return {QStringLiteral("TIMEOUT"), QStringLiteral("pas de réponse du serveur (réseau/pare-feu)")};
    if (has("ssl") || has("tls"))
        return {QStringLiteral("TLS"), QStringLiteral("mauvaise configuration SSL/TLS (ssl=false/true ?)")};
    // The two words need not be adjacent: "host db1 not found" matches as well.
    if ((has("host") && has("not found")) || has("name or service not known"))
        return {QStringLiteral("DNS"), QStringLiteral("nom d’hôte introuvable")};
    return {QStringLiteral("CONN_FAILED"), QStringLiteral("échec connexion")};
}

QString extraireSQLSTATE(const pg::Error &error)
{
    // An error may carry no SQLSTATE; the dash keeps its place visible in the log and in the
    // message.
    return error.sqlState().isEmpty() ? QStringLiteral("-") : error.sqlState();
}
