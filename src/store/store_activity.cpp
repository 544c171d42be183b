/*
 * Keeps one busy mark in a State shared by the activity and its tokens, so a token may outlive the
 * activity. tryBegin() sets the mark and the token's destructor clears it, telling the owner if
 * there still is one.
 */
#include "store/store_activity.h"

#include <QMetaObject>
#include <QThread>

struct StoreActivity::State {
    std::mutex mutex;
    // Null once the activity object is gone (guarded by mutex).
    StoreActivity *owner = nullptr;
    bool busy = false;
    QString what;
};

StoreActivity::StoreActivity(QObject *parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
    m_state->owner = this;
    m_queue.setMaxThreadCount(1);
}

StoreActivity::~StoreActivity()
{
    // Work still queued finishes before the store goes.
    m_queue.waitForDone();
    // Locked only after the wait, since a queued task that drops its token needs this mutex.
    std::lock_guard lock(m_state->mutex);
    m_state->owner = nullptr;
}

StoreActivity::Hold StoreActivity::tryBegin(const QString &what)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->busy)
            return nullptr;
        m_state->busy = true;
        m_state->what = what;
    }
    // Emitted after unlocking: a slot may call isBusy(), and std::mutex is not recursive.
    emit busyChanged();
    return Hold(new Token(m_state));
}

bool StoreActivity::isBusy() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->busy;
}

QString StoreActivity::activity() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->what;
}

StoreActivity::Token::~Token()
{
    StoreActivity *owner = nullptr;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->busy = false;
        m_state->what.clear();
        owner = m_state->owner;
        if (owner && QThread::currentThread() != owner->thread()) {
            // Posted under the mutex, so the activity's destructor cannot get past clearing owner
            // in between.
            QMetaObject::invokeMethod(
                owner, [owner] { emit owner->busyChanged(); }, Qt::QueuedConnection);
            return;
        }
    }
    if (owner)
        emit owner->busyChanged();
}
