#pragma once

// The matching rules followed step by step, with no shortcut: every pair is
// compared, the full edit distance is used and every pair has its own
// exclusion test. The engine must give exactly the same results.

#include "matching/client_matching.h"
#include "matching/creation_assessment.h"
#include "matching/product_matching.h"

#include <QList>

namespace reference {

struct ProductRun {
    QList<PendingProductMatch> matches;
    QList<qint64> progress; // counter values published, multiples of 500
    qint64 counted = 0;
};

ProductRun matchProducts(const WooStoreConfiguration &store, const QList<MatchingProduct> &shop,
                         const QList<MatchingProduct> &cogilog, const QList<MatchPair> &excluded);

QList<MatchPair> matchClients(const QList<MatchingClient> &shop, const QList<MatchingClient> &cogilog,
                              const QList<MatchPair> &excluded, const QHash<qint64, qint64> &existing);

QHash<qint64, CreationVerdict> assessProducts(const WooStoreConfiguration &store,
                                              const QList<AssessedProduct> &products,
                                              const QList<MatchingProduct> &cogilog,
                                              const QList<RecordedProductMatch> &recorded,
                                              const QList<MatchPair> &excluded);

} // namespace reference
