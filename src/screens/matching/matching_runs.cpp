#include "screens/matching/matching_runs.h"

#include "screens/matching/import_view_model.h"
#include "screens/matching/import_view_produits_model.h"
#include "store/database_manager.h"

double MatchingTabModel::progress() const
{
    return m_published.progress();
}

QString MatchingTabModel::currentStep() const
{
    return m_published.currentStep();
}

void MatchingTabModel::step(double progress, const QString &text)
{
    m_published.setProgress(progress);
    m_published.setCurrentStep(text);
}

MatchingRuns::MatchingRuns(QObject *parent)
    : QObject(parent)
{ }

// The models go first: a read still under way is abandoned there, and the
// shop keeps the rows it had (only the staged ones are left, for the next run
// to drop).
MatchingRuns::~MatchingRuns()
{
    m_products.reset();
    m_clients.reset();
}

Services &MatchingRuns::servicesFor(const Services &services)
{
    if (!m_services)
        m_services.emplace(services);
    return *m_services;
}

ImportViewProduitsModel &MatchingRuns::products(const Services &services)
{
    if (!m_products) {
        m_products = std::make_unique<ImportViewProduitsModel>(servicesFor(services));
        connect(m_products.get(), &ImportViewProduitsModel::changed, this, &MatchingRuns::busyChanged);
    }
    return *m_products;
}

ImportViewModel &MatchingRuns::clients(const Services &services)
{
    if (!m_clients) {
        m_clients = std::make_unique<ImportViewModel>(servicesFor(services));
        connect(m_clients.get(), &ImportViewModel::changed, this, &MatchingRuns::busyChanged);
    }
    return *m_clients;
}

bool MatchingRuns::isBusy() const
{
    return (m_products && m_products->isProcessing()) || (m_clients && m_clients->isProcessing());
}
