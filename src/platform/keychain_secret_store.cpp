/*
 * Turns QtKeychain's asynchronous jobs into blocking calls. Each read, write or remove queues
 * startJob on the helper thread, then sleeps on a condition variable until the job's finished
 * signal fills a shared PendingAnswer or the time-out passes. The calling thread needs no event
 * loop, but it is blocked for the whole wait.
 */
#include "platform/keychain_secret_store.h"

#include <qt6keychain/keychain.h>

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

enum class JobKind { Read, Write, Remove };

// QtKeychain queues every job on one process-wide executor that lives in the
// thread that first used it, so all jobs run on one long-lived helper thread.
class KeychainThread {
public:
    KeychainThread()
    {
        m_thread.setObjectName(QStringLiteral("keychain"));
        m_context.moveToThread(&m_thread);
        m_thread.start();
    }
    // The thread is stopped before the members are destroyed, so m_context is never deleted while
    // its event loop still delivers to it.
    ~KeychainThread()
    {
        m_thread.quit();
        m_thread.wait();
    }
    QObject *context() { return &m_context; }

    static KeychainThread &instance()
    {
        static KeychainThread thread;
        return thread;
    }

private:
    QThread m_thread;
    QObject m_context;
};

// Owned jointly by the waiting caller and the job's completion handler, so an answer that arrives
// after the time-out still writes to live memory.
struct PendingAnswer {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    SecretResult result;
};

// The cast is valid because startJob creates a ReadPasswordJob for Read. Removing an entry that
// does not exist is a success, since the wanted state is reached; reading one gives notFound.
SecretResult answerOf(JobKind kind, QKeychain::Job *job)
{
    const QKeychain::Error error = job->error();
    if (error == QKeychain::NoError) {
        if (kind == JobKind::Read)
            return SecretResult::success(static_cast<QKeychain::ReadPasswordJob *>(job)->binaryData());
        return SecretResult::success();
    }
    if (error == QKeychain::EntryNotFound)
        return kind == JobKind::Remove ? SecretResult::success() : SecretResult::notFound();
    return SecretResult::failure(static_cast<qint32>(error), job->errorString());
}

// Runs on the helper thread: starts the job; its completion fills the answer.
void startJob(JobKind kind, const QString &service, const QString &account, const QByteArray &data,
              const std::shared_ptr<PendingAnswer> &answer, QObject *context)
{
    QKeychain::Job *job = nullptr;
    switch (kind) {
    case JobKind::Read:
        job = new QKeychain::ReadPasswordJob(service);
        break;
    case JobKind::Write: {
        auto *w = new QKeychain::WritePasswordJob(service);
        w->setBinaryData(data);
        job = w;
        break;
    }
    case JobKind::Remove:
        job = new QKeychain::DeletePasswordJob(service);
        break;
    }
    job->setAutoDelete(true);
    // Without a usable keychain the job fails instead of letting QtKeychain fall back to
    // plain-text storage.
    job->setInsecureFallback(false);
    job->setKey(account);
    // The job deletes itself after finishing, so its data is copied into the result here, within
    // the signal.
    QObject::connect(job, &QKeychain::Job::finished, context, [kind, answer](QKeychain::Job *finished) {
        SecretResult result = answerOf(kind, finished);
        std::lock_guard lock(answer->mutex);
        answer->result = std::move(result);
        answer->done = true;
        answer->ready.notify_all();
    });
    job->start();
}

SecretResult runOnKeychainThread(JobKind kind, const QString &service, const QString &account, const QByteArray &data,
                                 int timeoutMs)
{
    auto answer = std::make_shared<PendingAnswer>();
    QObject *context = KeychainThread::instance().context();
    // The capture copies the strings and the data: after a time-out the caller may be gone before
    // the queued call runs.
    QMetaObject::invokeMethod(
        context, [=] { startJob(kind, service, account, data, answer, context); }, Qt::QueuedConnection);

    std::unique_lock lock(answer->mutex);
    // The predicate covers both an answer given before the wait begins and a spurious wake-up. A
    // time-out does not cancel the job, so a write reported as failed may still reach the keychain
    // later.
    if (!answer->ready.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return answer->done; }))
        return SecretResult::failure(KeychainSecretStore::timeoutCode,
                                     QStringLiteral("Le trousseau ne répond pas (délai dépassé)."));
    return answer->result;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(int timeoutMs)
    : m_timeoutMs(timeoutMs)
{ }

SecretResult KeychainSecretStore::read(const QString &service, const QString &account)
{
    return runOnKeychainThread(JobKind::Read, service, account, QByteArray(), m_timeoutMs);
}

SecretResult KeychainSecretStore::write(const QString &service, const QString &account, const QByteArray &data)
{
    return runOnKeychainThread(JobKind::Write, service, account, data, m_timeoutMs);
}

SecretResult KeychainSecretStore::remove(const QString &service, const QString &account)
{
    return runOnKeychainThread(JobKind::Remove, service, account, QByteArray(), m_timeoutMs);
}
