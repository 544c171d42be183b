#include "platform/published_progress.h"

#include "platform/run.h"

PublishedProgress::PublishedProgress(QObject *parent)
    : QObject(parent)
{ }

void PublishedProgress::setProgress(double value)
{
    m_progress = value;
    emit progressChanged();
}

void PublishedProgress::setCurrentStep(const QString &value)
{
    m_currentStep = value;
    emit currentStepChanged();
}

void PublishedProgress::setTotalSteps(double value)
{
    m_totalSteps = value;
    emit totalStepsChanged();
}

void PublishedProgress::publishRun(const Run &run)
{
    connect(&run, &Run::progressChanged, this, [this, &run] { setProgress(run.progress()); });
    // A run starts with no step text; the published step keeps its text until
    // the work names one.
    connect(&run, &Run::stepChanged, this, [this, &run] {
        if (!run.step().isEmpty())
            setCurrentStep(run.step());
    });
}
