#pragma once

// The services a test needs beyond its own process: the PostgreSQL test
// server (a Cogilog-shaped fixture database) and the keyring on a private
// D-Bus session. `scripts/services start` starts both, `. build/services/env`
// gives their variables; scripts/test does both itself.
//
// A test function (or init(), or initTestCase() when every function needs it)
// that uses one of them begins with
//
//     TAVELIN_REQUIRE_SERVICE(required_services::Service::Postgres);
//     TAVELIN_REQUIRE_SERVICE(required_services::Service::Keyring);
//
// (PGTEST_REQUIRE_SERVICE() of cogilog/pg_test_env.h is the first one.) When
// the service's variables are absent:
//  - with TAVELIN_REQUIRE_SERVICES=1, as scripts/test (and so the CI) sets it,
//    the function FAILS with a message naming the missing service: the suite
//    never passes by skipping;
//  - otherwise (a plain ctest, a test run by hand) it is SKIPPED with the same
//    message, which gives the commands that start the services.
// scripts/test counts the skipped test functions at the end and fails when
// there is any. Nothing else in a test may skip under scripts/test: an
// optional extra (the public WooCommerce examples, pictures) is left out of the
// run or done quietly, never skipped.

#include <QByteArray>
#include <QTest>
#include <QtGlobal>

#include <optional>

namespace required_services {

enum class Service { Postgres, Keyring };

// Whether the run must have every service (scripts/test).
inline bool required()
{
    return qEnvironmentVariableIntValue("TAVELIN_REQUIRE_SERVICES") == 1;
}

// Why the service cannot be used, or nothing when its variables are there.
inline std::optional<QByteArray> missing(Service service)
{
    QByteArray what;
    switch (service) {
    case Service::Postgres:
        if (!qEnvironmentVariableIsEmpty("TAVELIN_PG_PASSWORD"))
            return std::nullopt;
        what = "Service PostgreSQL de test absent (TAVELIN_PG_PASSWORD non défini)";
        break;
    case Service::Keyring:
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return std::nullopt;
        what = "Trousseau de test absent (DBUS_SESSION_BUS_ADDRESS non défini)";
        break;
    }
    QByteArray message = what
        + " : lancez scripts/services start puis . build/services/env"
          " (ou tout le jeu d'essais avec scripts/test)";
    if (required())
        message += " ; TAVELIN_REQUIRE_SERVICES=1 l'exige";
    return message;
}

} // namespace required_services

// Fails (under scripts/test) or skips (elsewhere) the current test function
// when the service is absent; see above.
#define TAVELIN_REQUIRE_SERVICE(service)                                                                               \
    do {                                                                                                               \
        if (const std::optional<QByteArray> tavelinMissing_ = required_services::missing(service)) {                   \
            if (required_services::required())                                                                         \
                QFAIL(tavelinMissing_->constData());                                                                   \
            else                                                                                                       \
                QSKIP(tavelinMissing_->constData());                                                                   \
        }                                                                                                              \
    } while (false)
