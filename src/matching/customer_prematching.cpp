/*
 * Pairs Cogilog clients with shop customers whose name texts nearly coincide. Both sides are first
 * encoded on the calling thread through one shared character table, which makes ids comparable
 * between the two lists; from then on the workers just read them. For each client, length groups
 * and then class counts weed out customers before the banded distance settles the rest. Each chunk
 * of clients writes its pairs to its own slot, and the calling thread empties the slots in index
 * order, so a slot finished early waits its turn.
 */
#include "matching/customer_prematching.h"

#include "matching/parallel_runs.h"
#include "matching/similarity_kernel.h"
#include "records/text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace prematching {

QString cogilogText(const ClientCogilog &client)
{
    // The blank after compad1 stays even when nom2 is left out, and it uses up one of the three
    // edits: "Jean Dupont ACME " is already at distance 1 from the customer text "Jean Dupont
    // ACME".
    QString out =
        client.cprenom + QLatin1Char(' ') + client.cnom + QLatin1Char(' ') + client.compad1 + QLatin1Char(' ');
    if (client.nom2 != client.cnom)
        out += client.nom2;
    return out;
}

QString wooText(const Client &client)
{
    // The billing last name alone decides. When it is empty, a billing first name is passed over
    // too, so both names come from the same place.
    const QString names = !client.billing.lastname.isEmpty()
        ? client.billing.firstname + QLatin1Char(' ') + client.billing.lastname
        : client.first_name + QLatin1Char(' ') + client.last_name;
    return names + QLatin1Char(' ') + client.billing.company;
}

std::vector<int> CharacterTable::encode(const QString &value)
{
    const QStringList characters = text::graphemes(value);
    std::vector<int> out;
    out.reserve(size_t(characters.size()));
    for (const QString &character : characters) {
        const QString key = character.normalized(QString::NormalizationForm_C);
        // An unseen character takes the table's current size as its id: "abca" in an empty table
        // gives 0, 1, 2, 0. Ids from two different tables can't be compared.
        auto it = m_ids.constFind(key);
        if (it == m_ids.cend())
            it = m_ids.insert(key, int(m_ids.size()));
        out.push_back(it.value());
    }
    return out;
}

int boundedDistance(const std::vector<int> &a, const std::vector<int> &b, int limit)
{
    const int n = int(a.size());
    const int m = int(b.size());
    const int over = limit + 1;
    // The length gap is a lower bound on the distance. Past this test, an empty side can return
    // the other length directly, as it is at most limit.
    if (std::abs(n - m) > limit)
        return over;
    if (n == 0)
        return m;
    if (m == 0)
        return n;
    // Two rows are enough, since a row depends on just the one before. The buffers are per thread
    // and keep their capacity between calls; refilling them removes the last call's values.
    thread_local std::vector<int> previous;
    thread_local std::vector<int> current;
    previous.assign(size_t(m + 2), over);
    current.assign(size_t(m + 2), over);
    for (int j = 0; j <= std::min(m, limit); ++j)
        previous[size_t(j)] = j;
    for (int i = 1; i <= n; ++i) {
        // A cell more than limit columns off the diagonal costs more than limit edits. With limit
        // 3, row 5 against 10 characters covers columns 2 to 8.
        const int lo = std::max(1, i - limit);
        const int hi = std::min(m, i + limit);
        // The cell left of the band is read by the first step of the loop and must be rewritten,
        // because the swapped buffer still holds the row before last there.
        current[size_t(lo - 1)] = lo == 1 ? (i <= limit ? i : over) : over;
        int rowMinimum = current[size_t(lo - 1)];
        const int ai = a[size_t(i - 1)];
        for (int j = lo; j <= hi; ++j) {
            int value = previous[size_t(j - 1)] + (ai == b[size_t(j - 1)] ? 0 : 1);
            value = std::min(value, previous[size_t(j)] + 1);
            value = std::min(value, current[size_t(j - 1)] + 1);
            value = std::min(value, over);
            current[size_t(j)] = value;
            rowMinimum = std::min(rowMinimum, value);
        }
        if (hi + 1 <= m)
            current[size_t(hi + 1)] = over;
        // Later rows derive from this one without getting smaller, so the final distance is past
        // limit as well.
        if (rowMinimum > limit)
            return over;
        std::swap(previous, current);
    }
    return std::min(previous[size_t(m)], over);
}

bool findPairs(const QList<ClientCogilog> &cogilog, const QList<Client> &woo,
               const std::function<void(int, int)> &found, const std::function<bool()> &cancelled)
{
    if (woo.isEmpty())
        return true;
    if (cancelled && cancelled())
        return false;
    // The customers grouped by the length of their text, each group in list
    // order: a Cogilog client is compared only with the lengths at most
    // three away.
    // Each text also keeps how many of its characters fall in each of
    // kNarrowCounts classes (character id modulo their number): a pair
    // whose class counts differ too much is more than three edits apart
    // (the counts' bound on the edit distance holds for classes too).
    struct Text {
        std::vector<int> characters;
        std::array<std::uint8_t, similarity::kNarrowCounts> classes{};
        bool narrow = true;
    };
    CharacterTable table;
    const auto prepared = [&table](const QString &value) {
        Text t;
        t.characters = table.encode(value);
        std::array<int, similarity::kNarrowCounts> counts{};
        for (int character : t.characters)
            ++counts[size_t(character) % similarity::kNarrowCounts];
        for (size_t k = 0; k < counts.size(); ++k) {
            // A count above 255 does not fit the byte and is capped, so the text loses its narrow
            // mark; the class bound is then skipped for it and the distance decides.
            t.narrow = t.narrow && counts[k] <= 0xFF;
            t.classes[k] = std::uint8_t(std::min(counts[k], 0xFF));
        }
        return t;
    };
    std::vector<Text> wooTexts(size_t(woo.size()));
    std::vector<std::vector<int>> ofLength;
    for (int w = 0; w < woo.size(); ++w) {
        const QString value = wooText(woo.at(w));
        // A blank text stays out of ofLength, through which the workers reach customers; its empty
        // slot keeps the indexes of wooTexts equal to those of woo.
        if (text::trimmed(value).isEmpty())
            continue;
        wooTexts[size_t(w)] = prepared(value);
        const size_t length = wooTexts[size_t(w)].characters.size();
        if (ofLength.size() <= length)
            ofLength.resize(length + 1);
        ofLength[length].push_back(w);
    }
    std::vector<Text> cogilogTexts(size_t(cogilog.size()));
    for (int c = 0; c < cogilog.size(); ++c)
        cogilogTexts[size_t(c)] = prepared(cogilogText(cogilog.at(c)));

    // The Cogilog clients are spread over the engine's pool in chunks; the
    // pairs of each chunk wait until every earlier chunk is handed over, so
    // that they come out in the plain loop's order: Cogilog clients in list
    // order, and the customers of each in list order.
    constexpr qint64 kChunk = 8;
    // Rounded up: 20 clients make 3 chunks, the last one holding clients 16 to 19.
    const qint64 chunks = (qint64(cogilog.size()) + kChunk - 1) / kChunk;
    struct Chunk {
        std::vector<std::pair<int, int>> pairs;
        std::atomic<bool> done{false};
    };
    std::vector<Chunk> results(static_cast<size_t>(chunks));
    std::atomic<bool> stop{false};
    qint64 handedOver = 0;
    const auto handOver = [&] {
        // The acquire load pairs with the worker's release store, so a chunk's pairs are complete
        // once done reads true.
        while (handedOver < chunks && results[size_t(handedOver)].done.load(std::memory_order_acquire)) {
            std::vector<std::pair<int, int>> pairs;
            pairs.swap(results[size_t(handedOver)].pairs);
            for (const auto &[c, w] : pairs)
                found(c, w);
            ++handedOver;
        }
    };

    runInChunks(
        chunks, 1,
        [&](qint64 chunk, qint64) {
            if (stop.load(std::memory_order_relaxed))
                return;
            std::vector<std::pair<int, int>> &pairs = results[size_t(chunk)].pairs;
            std::vector<int> near;
            const int first = int(chunk * kChunk);
            const int last = int(std::min<qint64>(cogilog.size(), (chunk + 1) * kChunk));
            for (int c = first; c < last; ++c) {
                const Text &left = cogilogTexts[size_t(c)];
                const int length = int(left.characters.size());
                near.clear();
                for (int l = std::max(0, length - maxDistance);
                     l <= std::min(int(ofLength.size()) - 1, length + maxDistance); ++l) {
                    for (int w : ofLength[size_t(l)]) {
                        const Text &right = wooTexts[size_t(w)];
                        if (left.narrow && right.narrow
                            && similarity::narrowCountBound(left.classes.data(), right.classes.data(), length, l)
                                > maxDistance)
                            continue;
                        if (boundedDistance(left.characters, right.characters, maxDistance) <= maxDistance)
                            near.push_back(w);
                    }
                }
                // near is filled length by length, so customer 5 of length 9 comes before customer
                // 2 of length 10; sorting brings back list order.
                std::sort(near.begin(), near.end());
                for (int w : near)
                    pairs.emplace_back(c, w);
            }
            results[size_t(chunk)].done.store(true, std::memory_order_release);
        },
        [&] {
            if (stop.load())
                return;
            // Pairs already handed over stay delivered; those still waiting in their chunks are
            // dropped.
            if (cancelled && cancelled()) {
                stop.store(true);
                return;
            }
            handOver();
        });
    if (stop.load())
        return false;
    // Delivers the chunks that finished after the last callback.
    handOver();
    return true;
}

} // namespace prematching
