#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Follows a shop listing read page after page (1, 2, ...) and says, after
// each page, whether the next one is to be asked: not after a page that is
// not full, not past the page count the shop announced in "X-WP-TotalPages"
// when it sent one, and not after a page whose items all came on earlier
// pages (a shop that ignores the page number would otherwise be followed
// for ever); that last stop has a reason. The ids seen are the only thing
// kept.
class SuiviPages {
public:
    enum class Suite { PageSuivante, Fin, PageRepetee };

    explicit SuiviPages(int parPage);

    // After `page` with the ids of its items and the shop's "X-WP-TotalPages"
    // value (absent when not sent).
    Suite apres(int page, const QList<qint64> &ids, const std::optional<QByteArray> &totalPages);
    // The reason of a PageRepetee stop, in French: "la page 2 ne contient que
    // des éléments déjà lus : la boutique ne tient pas compte du numéro de
    // page, lecture arrêtée". Empty otherwise.
    QString raison() const { return m_raison; }

private:
    int m_parPage;
    QSet<qint64> m_vus;
    QString m_raison;
};
