#pragma once

// Delays that a test sets against real time (a request's time-out, a fake
// shop's slowness) are multiplied for slow builds: the sanitized build runs
// several times slower, and a request that normally answers at once must not
// pass for one that timed out.
#ifndef TAVELIN_TEST_TIME_SCALE
#define TAVELIN_TEST_TIME_SCALE 1
#endif

namespace test_timing {

inline constexpr int scale = TAVELIN_TEST_TIME_SCALE;

constexpr int ms(int milliseconds) { return milliseconds * scale; }

} // namespace test_timing

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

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
