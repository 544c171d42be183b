/*
 * Checks the object that publishes a run's progress to the windows. A worker reports step and
 * progress through its RunContext, and the changes reach PublishedProgress later, through the
 * event loop of the thread that owns it. The test first holds that loop still to show that nothing
 * changes early, then lets it run and checks the order and number of signals.
 */
#include "platform/published_progress.h"
#include "platform/run.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>

// The matching runs' progress, published for every window.
class TestPublishedProgress : public QObject {
    Q_OBJECT

private slots:
    void startsPreparing()
    {
        const PublishedProgress published;
        QCOMPARE(published.progress(), 0.0);
        QCOMPARE(published.currentStep(), QStringLiteral("Préparation du traitement..."));
        QCOMPARE(published.totalSteps(), 1.0);
    }

    // Work on another thread reports through its run; the published fields
    // follow on the object's thread, in the order reported.
    void progressIsChangedOnTheObjectsThreadInOrder()
    {
        PublishedProgress published;
        QSignalSpy progressSpy(&published, &PublishedProgress::progressChanged);
        QSignalSpy stepSpy(&published, &PublishedProgress::currentStepChanged);
        QSignalSpy totalSpy(&published, &PublishedProgress::totalStepsChanged);
        QList<double> observed;
        QObject::connect(&published, &PublishedProgress::progressChanged, &published, [&] {
            QCOMPARE(QThread::currentThread(), published.thread());
            observed.append(published.progress());
        });
        Run run;
        published.publishRun(run);
        published.setTotalSteps(3.0);
        std::atomic<bool> reported{false};
        run.start<void>(
            [&reported](const RunContext &context) {
                context.setStep(QStringLiteral("Étape 1"));
                // The ten values 0.1 to 1.0 differ from each other and from the initial 0.0, so
                // each one is a change and ten signals are expected.
                for (int i = 1; i <= 10; ++i)
                    context.setProgress(i / 10.0);
                reported = true;
            },
            {});
        // Yielding without processing events keeps the reported changes undelivered; a QTRY macro
        // here would run the event loop and make the zero count below fail.
        while (!reported)
            QThread::yieldCurrentThread();
        QCOMPARE(progressSpy.count(), 0); // nothing changes on the worker
        QTRY_COMPARE(progressSpy.count(), 10);
        QTRY_VERIFY(!run.isRunning());
        QCOMPARE(observed.last(), 1.0);
        QVERIFY(std::is_sorted(observed.begin(), observed.end()));
        QCOMPARE(published.currentStep(), QStringLiteral("Étape 1"));
        QCOMPARE(published.totalSteps(), 3.0);
        QCOMPARE(stepSpy.count(), 1);
        QCOMPARE(totalSpy.count(), 1);
        published.setProgress(0.5); // on the object's thread: at once
        QCOMPARE(published.progress(), 0.5);
    }
};

QTEST_GUILESS_MAIN(TestPublishedProgress)
#include "tst_published_progress.moc"
