#pragma once

// The customer pre-matching of the older customer screen: every pair of a
// Cogilog client and a shop customer whose name texts are at most three
// edits apart (edit distance over user-perceived characters compared by
// canonical equivalence, case-sensitive).
//
// The plain loop computes a full distance for every pair; here each text is
// turned once into a sequence of character ids, the customers are grouped by
// the length of their text so that only lengths at most three apart are
// compared, a pair whose character counts already differ by more than three
// edits is passed over, the distance is computed in a band of width seven
// that stops as soon as every entry of a row is above three, and the Cogilog
// clients are spread over the engine's worker threads. The pairs found, and
// their order, are those of the plain loop.

#include "records/cogilog_rows.h"
#include "records/customer.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <vector>

namespace prematching {

inline constexpr int maxDistance = 3;

// cprenom, blank, cnom, blank, compad1, blank, then nom2 unless it equals cnom.
QString cogilogText(const ClientCogilog &client);
// The billing names when the billing last name is set, else the account
// names; then a blank and the billing company.
QString wooText(const Client &client);

// Interns user-perceived characters (in canonical form) as small integers.
class CharacterTable {
public:
    std::vector<int> encode(const QString &text);

private:
    QHash<QString, int> m_ids;
};

// The edit distance of a and b when it is at most limit, else limit + 1.
int boundedDistance(const std::vector<int> &a, const std::vector<int> &b, int limit);

// Calls found(cogilogIndex, wooIndex) for every pair at distance 3 or less,
// Cogilog clients in the outer loop, customers in the inner one, both in list
// order. A customer whose text is blank once trimmed is never compared.
// found() and cancelled() are called on the calling thread, found() in that
// order as the pairs come in. Stops early (returning false) when cancelled()
// says so. A data-parallel loop that blocks its caller: not on the GUI thread.
bool findPairs(const QList<ClientCogilog> &cogilog, const QList<Client> &woo,
               const std::function<void(int cogilogIndex, int wooIndex)> &found,
               const std::function<bool()> &cancelled = {});

} // namespace prematching
