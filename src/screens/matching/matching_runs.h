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
