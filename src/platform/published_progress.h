#pragma once

#include <QObject>
#include <QString>

class Run;

// The progress of the matching run under way, published for the whole
// program: every window's matching tabs show these same values. Read and
// written on the GUI thread; work on other threads reports through its run,
// whose GUI-thread side writes them (see publishRun).
class PublishedProgress : public QObject {
    Q_OBJECT
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString currentStep READ currentStep NOTIFY currentStepChanged)
    Q_PROPERTY(double totalSteps READ totalSteps NOTIFY totalStepsChanged)

public:
    explicit PublishedProgress(QObject *parent = nullptr);

    double progress() const { return m_progress; }
    QString currentStep() const { return m_currentStep; }
    // The number of steps of a run, used to place the progress after a
    // shop's read (not shown).
    double totalSteps() const { return m_totalSteps; }
    void setProgress(double value);
    void setCurrentStep(const QString &value);
    void setTotalSteps(double value);

    // Mirrors a run's progress and step into the published fields while it
    // runs.
    void publishRun(const Run &run);

signals:
    void progressChanged();
    void currentStepChanged();
    void totalStepsChanged();

private:
    double m_progress = 0;
    QString m_currentStep = QStringLiteral("Préparation du traitement...");
    double m_totalSteps = 1.0;
};
