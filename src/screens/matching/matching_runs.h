#pragma once

// The matching tabs' screen state, held for the whole program rather than by
// the pages that show it: a run or a reset started from the product or the
// client tab goes on when the tab, the panel or the window that started it
// is left, and a page built later shows it running with its progress, or its
// result once it has ended. Every window's tab shows the same state, as the
// store runs one matching operation at a time for all of them.
//
// When the last page of a tab goes while nothing is under way, the tab's
// state goes back to its start (a page built later starts afresh); what
// ended with no page to show it stays until a page has shown it.

#include "app/services.h"
#include "platform/published_progress.h"

#include <QObject>

#include <memory>
#include <optional>

class ImportViewModel;
class ImportViewProduitsModel;

// What both tabs' models share: the pages showing them are counted, and the
// state goes back to its start when the last one goes while nothing is under
// way (a run or reset under way goes on, and its result waits for the next
// page).
class MatchingTabModel : public QObject {
public:
    MatchingTabModel(PublishedProgress &progress, QObject *parent)
        : QObject(parent)
        , m_published(progress)
    { }

    // The runs' published progress (one for every window): the step of the
    // run under way, and during a shop's read its pages stored against the
    // pages it announces.
    double progress() const;
    QString currentStep() const;

    void screenShown() { ++m_screens; }
    void screenLeft()
    {
        if (m_screens > 0)
            --m_screens;
        if (m_screens == 0 && isIdle())
            resetScreenState();
    }
    // Nothing under way: no run, reset, load or file.
    virtual bool isIdle() const = 0;

protected:
    virtual void resetScreenState() = 0;
    // Publishes a step of the run under way.
    void step(double progress, const QString &text);
    PublishedProgress &publishedProgress() const { return m_published; }

private:
    PublishedProgress &m_published;
    int m_screens = 0;
};

class MatchingRuns : public QObject {
    Q_OBJECT

public:
    explicit MatchingRuns(QObject *parent = nullptr);
    ~MatchingRuns() override;

    // The tabs' models, built on first use with the given services (the
    // first services given serve both for the program's life).
    ImportViewProduitsModel &products(const Services &services);
    ImportViewModel &clients(const Services &services);

    // A run or a reset of either tab is under way.
    bool isBusy() const;

    // The progress of the run under way, the same for every window.
    PublishedProgress &progress() { return m_progress; }

signals:
    void busyChanged();

private:
    Services &servicesFor(const Services &services);

    PublishedProgress m_progress;
    std::optional<Services> m_services;
    std::unique_ptr<ImportViewProduitsModel> m_products;
    std::unique_ptr<ImportViewModel> m_clients;
};
