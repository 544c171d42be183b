/*
 * Carries progress from working code to a Run object through its event loop. begin() raises a
 * generation number and hands out a RunContext bound to it; the context's reports are queued by
 * post() and dropped on delivery if a newer begin() has taken over. The shared state outlives the
 * Run, so a context still held afterwards stays usable.
 */
#include "platform/run.h"

#include <QMetaObject>

void RunContext::setProgress(double value) const
{
    if (!m_shared)
        return;
    Run::post(m_shared, m_generation, [value](Run &run) { run.setProgressValue(value); });
}

void RunContext::setStep(const QString &text) const
{
    if (!m_shared)
        return;
    Run::post(m_shared, m_generation, [text](Run &run) { run.setStepText(text); });
}

void RunContext::report(double progress, const QString &step) const
{
    if (!m_shared)
        return;
    // One queued call for both values, so no other queued call comes between them.
    Run::post(m_shared, m_generation, [progress, step](Run &run) {
        run.setProgressValue(progress);
        run.setStepText(step);
    });
}

// A context without shared state, one overtaken by a newer begin() and one whose Run is destroyed
// all count as cancelled, so work that polls this stops in each case.
bool RunContext::isCancelled() const
{
    if (!m_shared)
        return true;
    if (m_shared->generation.load() != m_generation || m_shared->cancelledGeneration.load() == m_generation)
        return true;
    std::lock_guard lock(m_shared->mutex);
    return m_shared->run == nullptr;
}

Run::Run(QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<RunContext::Shared>())
{
    m_shared->run = this;
}

Run::~Run()
{
    // From here on nothing more is queued to this object; what was queued
    // before is discarded with it.
    std::lock_guard lock(m_shared->mutex);
    m_shared->run = nullptr;
}

RunContext Run::begin()
{
    // fetch_add returns the old number: from 3 the new run gets 4, and reports still queued for 3
    // are dropped.
    const quint64 generation = m_shared->generation.fetch_add(1) + 1;
    setProgressValue(0);
    setStepText(QString());
    // Set last, so that listeners to runningChanged already see zero progress and an empty step.
    // If a run was already under way, no signal is sent.
    setRunning(true);
    return RunContext(m_shared, generation);
}

// Marks only the current generation, so a later begin() starts uncancelled. Nothing is
// interrupted: the work must poll isCancelled(), and its reports are still delivered meanwhile.
void Run::cancel()
{
    if (m_running)
        m_shared->cancelledGeneration.store(m_shared->generation.load());
}

quint64 Run::generation() const
{
    return m_shared->generation.load();
}

void Run::post(const std::shared_ptr<RunContext::Shared> &shared, quint64 generation, std::function<void(Run &)> call)
{
    // Held from the null check until the call is queued, so the destructor cannot clear the
    // pointer and finish in between.
    std::lock_guard lock(shared->mutex);
    if (!shared->run)
        return;
    Run *run = shared->run;
    QMetaObject::invokeMethod(
        run,
        [shared, generation, run, call = std::move(call)] {
            // A newer start supersedes whatever the older work still sends.
            if (shared->generation.load() != generation)
                return;
            call(*run);
        },
        Qt::QueuedConnection);
}

void Run::setRunning(bool value)
{
    if (m_running == value)
        return;
    m_running = value;
    emit runningChanged();
}

void Run::setProgressValue(double value)
{
    if (m_progress == value)
        return;
    m_progress = value;
    emit progressChanged();
}

void Run::setStepText(const QString &text)
{
    if (m_step == text)
        return;
    m_step = text;
    emit stepChanged();
}
