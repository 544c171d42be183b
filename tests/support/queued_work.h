#pragma once
// Letting the work already queued run out, for a test that checks that
// something did not happen (or not twice): once it returns, what the code
// under test had started has had its chance to show.

#include <QCoreApplication>
#include <QThreadPool>
#include <QtCore/qtestsupport_core.h>

// Runs the event loop until the global thread pool has no task left, then
// delivers the events posted so far; twice, so that what a finished task hands
// back to the GUI thread, and the task that this starts in turn, has run too.
// False when timeoutMs passed first.
inline bool drainQueuedWork(int timeoutMs = 10000)
{
    for (int round = 0; round < 2; ++round) {
        if (!QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, timeoutMs))
            return false;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return true;
}
