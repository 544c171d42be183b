/*
 * Runs small pieces of work on a Run and checks what returns to the test's thread: a value or
 * failure, progress and steps, cancellation, and silence once a run is restarted or destroyed.
 * Completions arrive through the event loop, so the tests wait on the finished signal or pump
 * events before reading what their lambdas recorded. Those lambdas capture locals by reference, so
 * the locals must outlive the work. Where two threads have to meet, an atomic flag or a condition
 * variable fixes the order.
 */
#include "platform/run.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

class TestRun : public QObject {
    Q_OBJECT

private slots:
    // Value, failure and the thread of the completion, as a table.
    void completionIsDeliveredOnceOnTheRunsThread_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("value") << false;
        QTest::newRow("failure") << true;
    }
    void completionIsDeliveredOnceOnTheRunsThread()
    {
        QFETCH(bool, fails);
        Run run;
        QSignalSpy finished(&run, &Run::finished);
        int calls = 0;
        // Written on the work's thread and read only after finished has arrived, so it needs no
        // lock.
        QThread *workThread = nullptr;
        RunResult<int> got;
        run.start<int>(
            [&workThread, fails](const RunContext &) {
                workThread = QThread::currentThread();
                // The exception must not escape the work: it ends up as the text in got.error, and
                // the completion runs as it does for a value.
                if (fails)
                    throw RunFailure(QStringLiteral("Cogilog ne répond pas."));
                return 42;
            },
            [&](const RunResult<int> &result) {
                ++calls;
                // On a mismatch QCOMPARE leaves only this lambda. The call is already counted by
                // then, but got stays unset.
                QCOMPARE(QThread::currentThread(), run.thread());
                got = result;
            });
        // Holds even if the work has already returned, because the completion cannot run before
        // the event loop does.
        QVERIFY(run.isRunning());
        QVERIFY(finished.wait(5000));
        QCOMPARE(calls, 1);
        QVERIFY(!run.isRunning());
        QVERIFY(workThread != run.thread());
        QCOMPARE(got.ok(), !fails);
        if (fails)
            QCOMPARE(*got.error, QStringLiteral("Cogilog ne répond pas."));
        else
            QCOMPARE(*got.value, 42);
    }

    // A running mark held by the work's captures is free when the completion
    // runs, so the completion may start the next work at once.
    void theWorksCapturesAreReleasedBeforeItsCompletion()
    {
        Run run;
        auto mark = std::make_shared<int>(1);
        std::weak_ptr<int> watch = mark;
        // No use count is negative, so a completion that never ran cannot pass for a count of 0.
        long usesSeen = -1;
        QSignalSpy finished(&run, &Run::finished);
        // Moving mark in makes the closure its only owner. A copy would leave the test's own
        // pointer alive and the count could not reach 0.
        run.start<void>([held = std::move(mark)](const RunContext &) { Q_UNUSED(held); },
                        [&](const RunResult<void> &) { usesSeen = watch.use_count(); });
        QVERIFY(finished.wait(5000));
        QCOMPARE(usesSeen, 0L);
    }

    void progressAndStepArriveInOrder()
    {
        Run run;
        QStringList steps;
        // With this as context the lambda runs on the test's thread. It reads step() at that
        // moment, so both steps must still be seen one by one.
        connect(&run, &Run::stepChanged, this, [&] { steps.append(run.step()); });
        QSignalSpy finished(&run, &Run::finished);
        run.start<void>(
            [](const RunContext &context) {
                context.report(0.25, QStringLiteral("Importation des produits Cogilog..."));
                context.report(0.5, QStringLiteral("Lecture de la boutique..."));
                // Moves the progress without a new step, hence two steps in the list but a final
                // progress of 1.0.
                context.setProgress(1.0);
            },
            {});
        QVERIFY(finished.wait(5000));
        QCOMPARE(steps,
                 (QStringList{QStringLiteral("Importation des produits Cogilog..."),
                              QStringLiteral("Lecture de la boutique...")}));
        QCOMPARE(run.progress(), 1.0);
    }

    void cancelledWorkReportsCancellation()
    {
        Run run;
        std::mutex mutex;
        std::condition_variable cv;
        bool started = false;
        RunResult<int> got;
        QSignalSpy finished(&run, &Run::finished);
        run.start<int>(
            [&](const RunContext &context) {
                {
                    // Setting the flag under the mutex keeps the waiter from missing it between
                    // its check and its sleep.
                    std::lock_guard lock(mutex);
                    started = true;
                }
                cv.notify_all();
                // Cancelling does not interrupt the work, which has to poll for it. The 1 returned
                // afterwards is dropped in favour of a cancelled result without a value.
                while (!context.isCancelled())
                    QThread::yieldCurrentThread();
                return 1;
            },
            [&](const RunResult<int> &result) { got = result; });
        {
            std::unique_lock lock(mutex);
            // Makes sure cancel() meets work that is already running. The predicate also covers a
            // notification sent before the wait began.
            cv.wait(lock, [&] { return started; });
        }
        run.cancel();
        QVERIFY(finished.wait(5000));
        QVERIFY(got.cancelled);
        QVERIFY(!got.value);
    }

    void aNewStartSupersedesTheRunningWork()
    {
        Run run;
        std::atomic<bool> release{false};
        QList<int> delivered;
        QSignalSpy finished(&run, &Run::finished);
        run.start<int>(
            [&](const RunContext &) {
                while (!release.load())
                    QThread::yieldCurrentThread();
                return 1;
            },
            [&](const RunResult<int> &r) { delivered.append(*r.value); });
        // This work must finish while the first still spins, so both need a thread at the same
        // time.
        run.start<int>([](const RunContext &) { return 2; },
                       [&](const RunResult<int> &r) { delivered.append(*r.value); });
        QVERIFY(finished.wait(5000));
        // Released only after 2 was delivered, so the first result is certain to come late.
        release = true;
        // The first work ends too; its completion must not arrive.
        QTRY_COMPARE_WITH_TIMEOUT(QThreadPool::globalInstance()->activeThreadCount(), 0, 5000);
        QCoreApplication::processEvents();
        QCOMPARE(delivered, QList<int>{2});
        // The superseded work must not emit finished either.
        QCOMPARE(finished.size(), 1);
    }

    void aDestroyedRunDeliversNothing()
    {
        // Declared outside the inner scope because the work goes on reading it after the Run is
        // gone.
        std::atomic<bool> release{false};
        bool delivered = false;
        {
            Run run;
            run.start<int>(
                [&](const RunContext &context) {
                    while (!release.load())
                        QThread::yieldCurrentThread();
                    // Reached only once the Run is destroyed, so the context must cope with having
                    // no run to report to.
                    context.setProgress(0.5);
                    return 1;
                },
                [&](const RunResult<int> &) { delivered = true; });
        }
        release = true;
        // The work has to end before the locals it refers to go out of scope. Events are pumped
        // afterwards so that a stray completion would show.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(5000));
        QCoreApplication::processEvents();
        QVERIFY(!delivered);
    }

    void asynchronousWorkEndsWithItsFirstFinish()
    {
        Run run;
        QList<QString> got;
        // begin() marks the run as running without any work function; whoever holds the context
        // ends it through finish().
        const RunContext context = run.begin();
        QVERIFY(run.isRunning());
        auto done = [&](const RunResult<QString> &r) { got.append(*r.value); };
        Run::finish<QString>(context, done, RunResult<QString>{QStringLiteral("premier"), std::nullopt, false});
        Run::finish<QString>(context, done, RunResult<QString>{QStringLiteral("second"), std::nullopt, false});
        // Created after both finish() calls and still in time, since finish() only queues the
        // delivery.
        QSignalSpy finished(&run, &Run::finished);
        QVERIFY(finished.wait(5000));
        QCoreApplication::processEvents();
        QCOMPARE(got, QList<QString>{QStringLiteral("premier")});
        QVERIFY(!run.isRunning());
    }
};

QTEST_GUILESS_MAIN(TestRun)
#include "tst_run.moc"
