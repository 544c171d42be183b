#pragma once
// Letting the work already queued run out, for a test that checks that
// something did not happen twice.

#include <QCoreApplication>
#include <QThreadPool>
#include <QtCore/qtestsupport_core.h>

// Runs the event loop until the global thread pool has no task left, then
// delivers the events posted so far. False when timeoutMs passed first.
inline bool drainQueuedWork(int timeoutMs = 10000)
{
    if (!QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, timeoutMs))
        return false;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return true;
}
