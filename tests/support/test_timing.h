#pragma once

// Delays that a test sets against real time (a request's time-out, a fake
// shop's slowness) and every upper bound a test puts on a time it measures go
// through ms(): the sanitized build runs several times slower, and a request
// that normally answers at once must not pass for one that timed out. When a
// bound is there to tell two delays apart, both go through it.
#include <QtGlobal>

#ifndef TAVELIN_TEST_TIME_SCALE
#define TAVELIN_TEST_TIME_SCALE 1
#endif

namespace test_timing {

inline constexpr int scale = TAVELIN_TEST_TIME_SCALE;

constexpr int ms(int milliseconds)
{
    return milliseconds * scale;
}

// A benchmark's targets hold on a quiet machine, not beside the other tests
// nor in the sanitized build: they are asserted only in the strict mode
// (TAVELIN_BENCH_STRICT=1, run by hand); otherwise a missed one is printed.
inline bool benchStrict()
{
    return qEnvironmentVariableIntValue("TAVELIN_BENCH_STRICT") == 1;
}

} // namespace test_timing

#define BENCH_TARGET(condition, what)                                                                                  \
    do {                                                                                                               \
        if (test_timing::benchStrict())                                                                                \
            QVERIFY2(condition, what);                                                                                 \
        else if (!(condition))                                                                                         \
            qWarning("cible manquée (vérifiée seulement avec TAVELIN_BENCH_STRICT=1) : %s", what);                     \
    } while (false)

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QtGlobal>

namespace test_timing {

// Runs the event loop until `done()` holds or `timeoutMs` has passed; says
// whether it holds. Unlike QTest::qWaitFor, which sleeps 10 ms between two
// rounds of events, it wakes at once for every event: a benchmark that waits
// with it measures the code, not the polling.
template <typename Predicate>
bool runUntil(Predicate done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Wakes the loop at the deadline when nothing else does.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace test_timing
