/*
 * Splits an index range over worker threads of one pool while the calling thread waits and reports
 * progress. Workers claim chunk numbers from a shared atomic counter, so a slow chunk holds up
 * only the worker that took it. The caller sleeps until the count of running workers, guarded by
 * the mutex, falls to zero.
 */
#include "matching/parallel_runs.h"

#include <QFuture>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// The engine's own pool, kept warm between runs.
QThreadPool &enginePool()
{
    static QThreadPool pool;
    return pool;
}

} // namespace

void runInChunks(qint64 count, qint64 chunk, const std::function<void(qint64 begin, qint64 end)> &work,
                 const std::function<void()> &tick)
{
    if (count <= 0) {
        if (tick)
            tick();
        return;
    }
    chunk = std::max<qint64>(1, chunk);
    // Rounded up: 130 items in chunks of 64 make 3 chunks, the last with 2 items.
    const qint64 chunks = (count + chunk - 1) / chunk;
    const int threads = int(std::clamp<qint64>(QThread::idealThreadCount(), 1, std::min<qint64>(chunks, 64)));

    std::atomic<qint64> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    int running = threads;

    const auto worker = [&] {
        for (;;) {
            const qint64 c = next.fetch_add(1);
            if (c >= chunks)
                break;
            const qint64 begin = c * chunk;
            work(begin, std::min(count, begin + chunk));
        }
        std::lock_guard<std::mutex> lock(mutex);
        --running;
        changed.notify_all();
    };

    QList<QFuture<void>> futures;
    for (int i = 0; i < threads; ++i)
        futures.append(QtConcurrent::run(&enginePool(), worker));
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (running > 0) {
            changed.wait_for(lock, std::chrono::milliseconds(100));
            if (running > 0 && tick) {
                // Unlocked during tick, so a finishing worker need not wait for it.
                lock.unlock();
                tick();
                lock.lock();
            }
        }
    }
    // The workers use this frame's locals by reference, so they must have left the lambda before
    // it returns.
    for (QFuture<void> &f : futures)
        f.waitForFinished();
    if (tick)
        tick();
}

void releaseInBackground(std::shared_ptr<void> scratch)
{
    if (!scratch)
        return;
    enginePool().start([scratch = std::move(scratch)]() mutable { scratch.reset(); });
}
