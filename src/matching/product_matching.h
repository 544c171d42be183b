#pragma once

#include "records/store_configuration.h"
#include "store/store_rows.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

class DatabaseManager;
class RunContext;

// The excluded Cogilog records of each shop record, as sorted positions in
// the Cogilog list (every position holding an excluded id); shop records
// without exclusions have no entry.
template <typename CogilogRecord>
QHash<qint64, std::vector<int>> excludedCogilogPositions(const ExcludedPairs &excluded,
                                                         const QList<CogilogRecord> &cogilog)
{
    QHash<qint64, std::vector<int>> excludedPositions;
    if (excluded.isEmpty())
        return excludedPositions;
    QHash<qint64, std::vector<int>> positionsOfID;
    for (const MatchPair &pair : excluded)
        positionsOfID.insert(pair.cogilogID, {});
    for (int i = 0; i < cogilog.size(); ++i) {
        const auto it = positionsOfID.find(cogilog.at(i).id);
        if (it != positionsOfID.end())
            it->push_back(i);
    }
    for (const MatchPair &pair : excluded) {
        const std::vector<int> &of = *positionsOfID.constFind(pair.cogilogID);
        if (of.empty())
            continue;
        std::vector<int> &positions = excludedPositions[pair.wooID];
        positions.insert(positions.end(), of.begin(), of.end());
    }
    for (auto &positions : excludedPositions) {
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    }
    return excludedPositions;
}

// Counted comparisons so far and their expected total; called from the
// calling thread, with a count that never goes down.
using MatchingProgress = std::function<void(qint64 count, qint64 total)>;

// Pairs every shop product with at most one Cogilog product: first the
// Cogilog product (in list order) whose code is one of the shop product's
// candidate codes, else the most similar name scoring at least 0.75, the
// earlier Cogilog product winning a tie. Excluded pairs are never made.
// The Cogilog list is in ascending id. Prints the exact-code lines.
// The shop products are spread over worker threads; the result keeps the
// shop products' order.
QList<PendingProductMatch> findProductMatches(const WooStoreConfiguration &configuration,
                                              const QList<MatchingProduct> &shop, const QList<MatchingProduct> &cogilog,
                                              const ExcludedPairs &excluded, const MatchingProgress &progress = {});

// The product matching of one shop against the store: reads the shop's
// products, the Cogilog copy and the shop's exclusions, records every match
// found (replacing the shop product's earlier one) and reports its step and
// progress through the run it works for (PublishedProgress::publishRun shows
// them as the runs' published progress). Runs on the calling thread: call
// it from a run's work. The matches are written together: a failed write
// leaves the stored matches as they were; the result is false then, and
// when the run could not start.
bool matchProducts(DatabaseManager &store, const std::optional<WooStoreConfiguration> &shop = std::nullopt);
bool matchProducts(DatabaseManager &store, const std::optional<WooStoreConfiguration> &shop, const RunContext &run);
