#pragma once

// The one way long work leaves the GUI thread.
//
// A Run lives on the GUI thread. start() marks it running at once, runs the
// work on the thread pool and delivers exactly one completion on the Run's
// thread, whatever thread did the work: the work's value, its failure (an
// exception's French text), or a cancellation. Progress (0–1) and the step
// text may be reported from any thread; they are published on the Run's
// thread, in the order reported.
//
// Starting again supersedes the running work: its progress and completion
// are dropped (it is asked to stop through isCancelled()). A Run destroyed
// while its work is still going drops that work's completion too.
//
// The work function, and everything it captured, is destroyed before its
// completion is delivered.
//
// Work that does not block a thread (shop requests, whose answers arrive on
// the event loop) uses begin() and finish(): the same running mark, progress
// and single completion, without the thread pool.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

// A failure the work reports to the operator: its text is shown as it is.
class RunFailure : public std::exception {
public:
    explicit RunFailure(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toUtf8())
    { }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// How one run ended.
template <typename T>
struct RunResult {
    std::optional<T> value;
    // Set when the work failed: the French text of its failure.
    std::optional<QString> error;
    bool cancelled = false;

    bool ok() const { return value.has_value(); }
};

template <>
struct RunResult<void> {
    bool succeeded = false;
    std::optional<QString> error;
    bool cancelled = false;

    bool ok() const { return succeeded; }
};

// What the work sees of its run: thread-safe progress, step and cancellation.
// Copies share the same run; a context whose run is gone or superseded
// reports nothing and says it is cancelled.
class RunContext {
public:
    RunContext() = default;

    void setProgress(double value) const;
    void setStep(const QString &text) const;
    void report(double progress, const QString &step) const;
    bool isCancelled() const;

private:
    friend class Run;
    struct Shared;
    RunContext(std::shared_ptr<Shared> shared, quint64 generation)
        : m_shared(std::move(shared))
        , m_generation(generation)
    { }
    std::shared_ptr<Shared> m_shared;
    quint64 m_generation = 0;
};

class Run : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString step READ step NOTIFY stepChanged)

public:
    explicit Run(QObject *parent = nullptr);
    ~Run() override;

    bool isRunning() const { return m_running; }
    double progress() const { return m_progress; }
    QString step() const { return m_step; }

    // Runs `work(context)` on the pool; `completion` runs once on this
    // object's thread. Any std::exception thrown by the work (RunFailure,
    // ConnexionError, ...) becomes the result's error text.
    template <typename T>
    void start(std::function<T(const RunContext &)> work, std::function<void(const RunResult<T> &)> completion,
               QThreadPool *pool = QThreadPool::globalInstance());

    // Asynchronous work driven from this thread: begin() marks the run
    // running and gives the context; the first finish() call made with that
    // context (from any thread) ends it. A stale finish (superseded) is
    // dropped.
    RunContext begin();
    template <typename T>
    static void finish(const RunContext &context, std::function<void(const RunResult<T> &)> completion,
                       RunResult<T> result);

    // Asks the running work to stop; its completion arrives with `cancelled`
    // set (the work's own value, if any, is dropped).
    void cancel();

    // The generation of the current or last work.
    quint64 generation() const;

signals:
    void runningChanged();
    void progressChanged();
    void stepChanged();
    // After every completion, once the completion callback has run.
    void finished();

private:
    friend class RunContext;
    // Queues `call` on the run's thread when it still exists and `generation`
    // is still its current work.
    static void post(const std::shared_ptr<RunContext::Shared> &shared, quint64 generation,
                     std::function<void(Run &)> call);
    void setRunning(bool value);
    void setProgressValue(double value);
    void setStepText(const QString &text);

    std::shared_ptr<RunContext::Shared> m_shared;
    bool m_running = false;
    double m_progress = 0;
    QString m_step;
};

// ---------------------------------------------------------------------------

struct RunContext::Shared {
    std::mutex mutex;
    // Null once the run is destroyed (guarded by mutex).
    Run *run = nullptr;
    std::atomic<quint64> generation{0};
    std::atomic<quint64> cancelledGeneration{0};
    std::atomic<quint64> finishedGeneration{0};
};

template <typename T>
void Run::start(std::function<T(const RunContext &)> work, std::function<void(const RunResult<T> &)> completion,
                QThreadPool *pool)
{
    const RunContext context = begin();
    pool->start([context, work = std::move(work), completion = std::move(completion)]() mutable {
        RunResult<T> result;
        try {
            if constexpr (std::is_void_v<T>) {
                work(context);
                result.succeeded = true;
            } else {
                result.value = work(context);
            }
        } catch (const std::exception &e) {
            result.error = QString::fromUtf8(e.what());
        } catch (...) {
            result.error = QStringLiteral("Erreur inattendue pendant le traitement.");
        }
        // What the work holds (a running mark, a store lock) is let go before
        // its completion can run.
        work = nullptr;
        finish<T>(context, std::move(completion), std::move(result));
    });
}

template <typename T>
void Run::finish(const RunContext &context, std::function<void(const RunResult<T> &)> completion, RunResult<T> result)
{
    const std::shared_ptr<RunContext::Shared> shared = context.m_shared;
    if (!shared)
        return;
    const quint64 generation = context.m_generation;
    // Only the first finish of a generation counts.
    quint64 expected = shared->finishedGeneration.load();
    do {
        if (expected >= generation)
            return;
    } while (!shared->finishedGeneration.compare_exchange_weak(expected, generation));
    post(shared, generation,
         [shared, generation, completion = std::move(completion), result = std::move(result)](Run &run) mutable {
             if (shared->cancelledGeneration.load() == generation) {
                 if constexpr (std::is_void_v<T>)
                     result.succeeded = false;
                 else
                     result.value.reset();
                 result.error.reset();
                 result.cancelled = true;
             }
             run.setRunning(false);
             // The completion may delete the run.
             QPointer<Run> alive(&run);
             if (completion)
                 completion(result);
             if (alive)
                 emit alive->finished();
         });
}
