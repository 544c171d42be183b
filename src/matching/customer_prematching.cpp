#include "matching/customer_prematching.h"

#include "records/text.h"

#include <algorithm>
#include <cstdlib>

namespace prematching {

QString cogilogText(const ClientCogilog &client)
{
    QString out = client.cprenom + QLatin1Char(' ') + client.cnom + QLatin1Char(' ') + client.compad1 + QLatin1Char(' ');
    if (client.nom2 != client.cnom)
        out += client.nom2;
    return out;
}

QString wooText(const Client &client)
{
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
    if (std::abs(n - m) > limit)
        return over;
    if (n == 0)
        return m;
    if (m == 0)
        return n;
    thread_local std::vector<int> previous;
    thread_local std::vector<int> current;
    previous.assign(size_t(m + 2), over);
    current.assign(size_t(m + 2), over);
    for (int j = 0; j <= std::min(m, limit); ++j)
        previous[size_t(j)] = j;
    for (int i = 1; i <= n; ++i) {
        const int lo = std::max(1, i - limit);
        const int hi = std::min(m, i + limit);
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
    CharacterTable table;
    struct Candidate {
        int index;
        std::vector<int> text;
    };
    std::vector<Candidate> candidates;
    candidates.reserve(size_t(woo.size()));
    for (int w = 0; w < woo.size(); ++w) {
        const QString value = wooText(woo.at(w));
        if (text::trimmed(value).isEmpty())
            continue;
        candidates.push_back({w, table.encode(value)});
    }
    for (int c = 0; c < cogilog.size(); ++c) {
        if (cancelled && cancelled())
            return false;
        const std::vector<int> left = table.encode(cogilogText(cogilog.at(c)));
        for (const Candidate &candidate : candidates)
            if (boundedDistance(left, candidate.text, maxDistance) <= maxDistance)
                found(c, candidate.index);
    }
    return true;
}

} // namespace prematching
