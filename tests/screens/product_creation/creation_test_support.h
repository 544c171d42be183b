/*
 * Sets up the surroundings of the creation tests: settings for the database, content for the fake
 * shop, and access to the files written in the documents folder. A test points its services at
 * PostgreSQL, fills the shop with products, tax settings and rates, then reads back the generated
 * file. The gate stands apart: worker threads block in it while the test thread checks its
 * counters and lets them go, one by one or all at once.
 */
#pragma once

// What the product creation tests share: services over the test PostgreSQL
// and a fake shop, gates that hold worker steps, products for the shop.

#include "cogilog/pg_test_env.h"
#include "support/fake_shop.h"
#include "support/test_services.h"

#include <QFile>
#include <QJsonObject>
#include <QStandardPaths>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace creationtest {

// Holds the threads that enter it until released; counts entries and the
// most threads inside at once.
class Gate {
public:
    // Each entry takes the next number as its ticket and passes once that many releases were made.
    // With two threads waiting, the first release frees ticket 1 and ticket 2 needs another. A
    // release made before anyone enters is kept for the next ticket.
    void enter()
    {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        ++m_inside;
        // Counted before the wait, so threads held at the gate are part of the maximum.
        m_maxInside = std::max(m_maxInside, m_inside);
        const int ticket = m_entered;
        m_cv.wait(lock, [&] { return m_open || m_released >= ticket; });
        --m_inside;
    }
    // Lets the oldest waiting thread (by entry) through.
    void releaseOne()
    {
        std::lock_guard lock(m_mutex);
        ++m_released;
        // All waiters must wake: waking a single one could pick a thread whose ticket is not due,
        // and the right one would sleep on.
        m_cv.notify_all();
    }
    // Opening is permanent: later entries pass without waiting, though they are still counted.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    int entered() const
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    int inside() const
    {
        std::lock_guard lock(m_mutex);
        return m_inside;
    }
    int maxInside() const
    {
        std::lock_guard lock(m_mutex);
        return m_maxInside;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
    int m_entered = 0;
    int m_released = 0;
    int m_inside = 0;
    int m_maxInside = 0;
};

// The minute is padded to two digits, so 7 gives 15:07:00. Keep it between 0 and 59, or the date
// is not valid.
inline QJsonObject simpleProduct(qint64 id, const QString &name, const QString &sku, int minute)
{
    QJsonObject p =
        FakeShop::makeProduct(id, name, QStringLiteral("simple"),
                              QStringLiteral("2024-03-05T15:%1:00").arg(minute, 2, 10, QLatin1Char('0')), sku);
    return p;
}

// Ten simple products, ids 1001 to 1010, newest last; 1003 carries the code of
// the Cogilog product "Huile d'olive vierge extra 1 L" (HUILE-1L).
inline void addTenProducts(FakeShop &shop)
{
    for (int i = 1; i <= 10; ++i) {
        const qint64 id = 1000 + i;
        const QString sku = i == 3 ? QStringLiteral("HUILE-1L") : QStringLiteral("FIL-%1").arg(id);
        const QString name =
            i == 3 ? QStringLiteral("Huile d'olive bio 1 L") : QStringLiteral("Filament test %1").arg(id);
        QJsonObject p = simpleProduct(id, name, sku, i);
        // Prices are multiples of 12, which divide evenly at a 20 % rate: product 3 costs 36.00,
        // or 30.00 without tax.
        p.insert(QStringLiteral("price"), QStringLiteral("%1.00").arg(12 * i));
        shop.addProduct(p);
    }
}

inline void setPricesIncludeTax(FakeShop &shop, const QString &value)
{
    shop.addSetting(QStringLiteral("tax"),
                    QJsonObject{{QStringLiteral("id"), QStringLiteral("woocommerce_prices_include_tax")},
                                {QStringLiteral("label"), QStringLiteral("Prices entered with tax")},
                                {QStringLiteral("type"), QStringLiteral("radio")},
                                {QStringLiteral("value"), value}});
}

// The rate is passed as text, such as 20.0000, because tauxDepuisJson refuses a list with numeric
// rates. An empty class stands for the standard one.
inline void addRate(FakeShop &shop, qint64 id, const QString &rate, const QString &taxClass)
{
    shop.addTax(QJsonObject{{QStringLiteral("id"), id},
                            {QStringLiteral("country"), QStringLiteral("FR")},
                            {QStringLiteral("rate"), rate},
                            {QStringLiteral("name"), QStringLiteral("TVA")},
                            {QStringLiteral("priority"), 1},
                            {QStringLiteral("compound"), false},
                            {QStringLiteral("shipping"), true},
                            {QStringLiteral("order"), int(id)},
                            {QStringLiteral("class"), taxClass}});
}

inline QString documents()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// A missing file and an empty one both give an empty array.
inline QByteArray readDocument(const QString &name)
{
    QFile file(documents() + QLatin1Char('/') + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The result is ignored, so a file that does not exist is no error.
inline void removeDocument(const QString &name)
{
    QFile::remove(documents() + QLatin1Char('/') + name);
}

// Services reaching the test PostgreSQL.
inline void useTestCogilog(TestServices &services)
{
    services.settings.setIpServeurAdresse(pgtest::host());
    services.settings.setMdp(pgtest::password());
}

} // namespace creationtest
