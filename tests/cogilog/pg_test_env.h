#pragma once

// What the Cogilog tests need of the PostgreSQL test service, read from its
// environment variables.

#include "app/app_settings.h"
#include "app/file_logger.h"
#include "support/log_tail.h"
#include "support/required_services.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace pgtest {

// Fails under scripts/test, skips elsewhere, when the PostgreSQL test service
// is absent (support/required_services.h).
#define PGTEST_REQUIRE_SERVICE() TAVELIN_REQUIRE_SERVICE(required_services::Service::Postgres)

inline QString host()
{
    const QString h = qEnvironmentVariable("TAVELIN_PG_HOST");
    return h.isEmpty() ? QStringLiteral("127.0.0.1") : h;
}

inline QString password()
{
    return qEnvironmentVariable("TAVELIN_PG_PASSWORD");
}

// Settings that reach the test server.
inline AppSettingsSnapshot settings(const QString &address = host(), const QString &mdp = password())
{
    AppSettingsSnapshot s;
    s.ipServeurAdresse = address;
    s.mdp = mdp;
    return s;
}

// The test's own log file, in a temporary folder of its own.
inline FileLogger &logger()
{
    static QTemporaryDir folder;
    static FileLogger instance(folder.filePath(QStringLiteral("Logs")));
    return instance;
}

// Points a settings object at the test server (GUI thread).
inline void configureSettings(AppSettings &target)
{
    target.setIpServeurAdresse(host());
    target.setMdp(password());
}

// The log file's text written after a mark taken with logMark().
inline qint64 logMark()
{
    return log_tail::mark(logger());
}
inline QString logSince(qint64 mark)
{
    return log_tail::since(logger(), mark);
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace pgtest
