#pragma once

// What the matching screen tests share: fake shops with a small catalogue,
// a Cogilog product copy filled from rows held in memory, and a recorder of
// the store's published steps.

#include "matching/database_manager.h"
#include "matching/store_cogilog_import.h"
#include "support/fake_shop.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace matching_screen_test {

// Cogilog products as the product query returns them (id, nom, code,
// id_gtprod, prix, stockqte, ptexte6).
class RowsSource : public CogilogRowSource {
public:
    explicit RowsSource(QList<CogilogTextRow> rows)
        : m_rows(std::move(rows))
    {
    }
    bool next(CogilogTextRow &row) override
    {
        if (m_next >= m_rows.size())
            return false;
        row = m_rows.at(m_next++);
        return true;
    }

private:
    QList<CogilogTextRow> m_rows;
    qsizetype m_next = 0;
};

inline CogilogTextRow cogilogProduct(qint64 id, const QString &nom, const std::optional<QString> &code)
{
    return {QString::number(id), nom, code, std::nullopt, QStringLiteral("10.0"), QStringLiteral("3"), std::nullopt};
}

inline QList<CogilogTextRow> cogilogCatalogue()
{
    return {cogilogProduct(1, QStringLiteral("Vin rouge Côtes-du-Rhône 75 cl"), QStringLiteral("VR-CDR75")),
            cogilogProduct(2, QStringLiteral("Huile d'olive vierge extra 1 L"), QStringLiteral("HUILE-1L")),
            cogilogProduct(3, QStringLiteral("Tire-bouchon sommelier"), std::nullopt)};
}

// A shop selling the three Cogilog products under ids 101, 102 and 103.
inline void fillShop(FakeShop &shop)
{
    shop.addProduct(FakeShop::makeProduct(101, QStringLiteral("Vin rouge Côtes-du-Rhône 75 cl"),
                                          QStringLiteral("simple"), QString(), QStringLiteral("VIN-75")));
    shop.addProduct(FakeShop::makeProduct(102, QStringLiteral("Huile d'olive vierge extra 1 L"),
                                          QStringLiteral("simple"), QString(), QStringLiteral("HUILE-WOO")));
    shop.addProduct(FakeShop::makeProduct(103, QStringLiteral("Tire-bouchon sommelier"), QStringLiteral("simple"),
                                          QString(), QStringLiteral("TB-1")));
}

// The store's steps and progress values as published, in order.
class StepRecorder : public QObject {
public:
    explicit StepRecorder(DatabaseManager &store)
    {
        connect(&store, &DatabaseManager::currentStepChanged, this,
                [this, &store] { steps.append(store.currentStep()); });
        connect(&store, &DatabaseManager::progressChanged, this,
                [this, &store] { progress.append(store.progress()); });
    }
    // True when `expected` appears in `steps` in this order (others between).
    static bool inOrder(const QStringList &seen, const QStringList &expected)
    {
        qsizetype at = 0;
        for (const QString &s : seen)
            if (at < expected.size() && s == expected.at(at))
                ++at;
        return at == expected.size();
    }
    static bool inOrder(const QList<double> &seen, const QList<double> &expected)
    {
        qsizetype at = 0;
        for (const double v : seen)
            if (at < expected.size() && qAbs(v - expected.at(at)) < 1e-9)
                ++at;
        return at == expected.size();
    }
    QStringList steps;
    QList<double> progress;
};

} // namespace matching_screen_test
