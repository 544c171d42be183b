/*
 * Decides after each page of a listing whether to read on, keeping the ids seen so far to notice a
 * page that brings nothing new.
 */
#include "woocommerce/page_follower.h"

#include "woocommerce/shop_client.h"

#include <algorithm>

// At least 1, so that an empty page is still short and ends the reading.
SuiviPages::SuiviPages(int parPage)
    : m_parPage(std::max(1, parPage))
{ }

SuiviPages::Suite SuiviPages::apres(int page, const QList<qint64> &ids, const std::optional<QByteArray> &totalPages)
{
    // all_of is true for an empty list; without the first test an empty page would count as
    // repeated.
    const bool repetee =
        !ids.isEmpty() && std::all_of(ids.cbegin(), ids.cend(), [this](qint64 id) { return m_vus.contains(id); });
    if (repetee) {
        m_raison = QStringLiteral("la page %1 ne contient que des éléments déjà lus : la boutique ne tient pas compte "
                                  "du numéro de page, lecture arrêtée")
                       .arg(page);
        return Suite::PageRepetee;
    }
    for (const qint64 id : ids)
        m_vus.insert(id);
    if (ids.size() < m_parPage)
        return Suite::Fin;
    // The page count is read as the shop's totals are: digits only, bounded.
    if (const std::optional<qint64> count = ShopClient::plausibleTotal(totalPages); count && page >= *count)
        return Suite::Fin;
    return Suite::PageSuivante;
}
