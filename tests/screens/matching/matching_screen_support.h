#pragma once

// What the matching screen tests share: fake shops with a small catalogue,
// a Cogilog product copy filled from rows held in memory, and a recorder of
// the store's published steps.

#include "platform/published_progress.h"
#include "store/database_manager.h"
#include "store/store_cogilog_import.h"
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
    { }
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

// The runs' steps and progress values as published, in order.
class StepRecorder : public QObject {
public:
    explicit StepRecorder(PublishedProgress &published)
    {
        connect(&published, &PublishedProgress::currentStepChanged, this,
                [this, &published] { steps.append(published.currentStep()); });
        connect(&published, &PublishedProgress::progressChanged, this,
                [this, &published] { progress.append(published.progress()); });
    }
    // A sequence as one line, for comparing it whole: a step or value missing,
    // added or out of place anywhere shows in the failure, with both lines.
    static QString line(const QStringList &sequence) { return sequence.join(QStringLiteral(" | ")); }
    static QString line(const QList<double> &sequence)
    {
        QStringList values;
        for (const double v : sequence)
            values.append(QString::number(v, 'g', 6));
        return line(values);
    }
    QStringList steps;
    QList<double> progress;
};

} // namespace matching_screen_test
