// A client matching run against a fake shop with latency and a large Cogilog
// copy: how long it takes against the floor of its shop requests (each taking
// the latency, six at a time), how long the shop read alone takes against
// the same floor, and the longest stretch the GUI thread was kept busy.
// Small by default (ctest, label "bench"); by hand:
//   bench_client_matching_run <customers> <latency ms> <cogilog clients>
// e.g. 20000 100 50000 (goals: run at most 1.3 times the floor, GUI pause at
// most 50 ms).

#include "client_screen_support.h"

#include "screens/matching/import_view_model.h"
#include "store/store_cogilog_import.h"
#include "support/test_timing.h"
#include "woocommerce/woocommerce_api.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

namespace {

class GeneratedClients : public CogilogRowSource {
public:
    GeneratedClients(int count, QStringList emails)
        : m_count(count)
        , m_emails(std::move(emails))
    { }
    bool next(CogilogTextRow &row) override
    {
        if (m_next >= m_count)
            return false;
        const int i = m_next++;
        const QString email = i < m_emails.size() ? m_emails.at(i) : QStringLiteral("cogilog%1@example.fr").arg(i);
        row = {QString::number(i + 1),
               QStringLiteral("C%1").arg(i + 1),
               QStringLiteral("Client Cogilog %1").arg(i),
               email,
               QStringLiteral("05%1").arg(i, 8, 10, QLatin1Char('0')),
               QString(),
               QString(),
               QString(),
               QStringLiteral("33000"),
               QStringLiteral("Bordeaux")};
        return true;
    }

private:
    int m_count;
    QStringList m_emails;
    int m_next = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const QStringList args = app.arguments();
    const int customers = args.size() > 1 ? args.at(1).toInt() : 2000;
    const int latency = args.size() > 2 ? args.at(2).toInt() : 20;
    const int cogilogCount = args.size() > 3 ? args.at(3).toInt() : 5000;

    TestServices services;
    FakeShop shop;
    if (!shop.start())
        return 1;
    shop.generateCustomers(customers);
    shop.setLatency(latency);
    QStringList emails;
    const QList<QJsonObject> shopCustomers = shop.customers();
    for (int i = 0; i < shopCustomers.size() && i < cogilogCount / 2; i += 3)
        emails.append(shopCustomers.at(i).value(QStringLiteral("email")).toString());
    services.setShops({clienttest::shopOf(shop, QStringLiteral("a"), QStringLiteral("alpha"))});

    ImportViewModel model(services.services);
    model.setCogilogRefresh([cogilogCount, emails](DatabaseManager &store, const AppSettingsSnapshot &) {
        GeneratedClients source(cogilogCount, emails);
        return store.importClientsCogilog(source);
    });

    // The GUI thread's longest gap between two ticks of a 5 ms timer.
    QElapsedTimer tick;
    qint64 longest = 0;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] { longest = std::max(longest, tick.restart()); });
    QElapsedTimer clock;
    // The shop read: from its first step to the shop's matching step.
    qint64 readStart = -1;
    qint64 readEnd = -1;
    QObject::connect(&model, &ImportViewModel::progressChanged, &app, [&] {
        const QString step = model.currentStep();
        if (readStart < 0 && step.startsWith(QStringLiteral("Lecture des clients")))
            readStart = clock.elapsed();
        if (readEnd < 0 && step.startsWith(QStringLiteral("Rapprochement des clients")))
            readEnd = clock.elapsed();
    });
    int exitCode = 0;
    QObject::connect(&model, &ImportViewModel::rowsLoaded, &app, [&] {
        const qint64 elapsed = clock.elapsed();
        probe.stop();
        const qint64 gap = longest - 5;
        const int requests = shop.requestCount();
        // The reader's requests in flight at most: six.
        const int inFlight = WooCommerceAPI::defaultMaxRequestsInFlight;
        const qint64 floor = qint64((requests + inFlight - 1) / inFlight) * latency;
        const qint64 read = readEnd - readStart;
        const auto ratio = [floor](qint64 ms) { return floor > 0 ? double(ms) / double(floor) : 0.0; };
        std::printf("clients %d, latence %d ms, clients Cogilog %d : %lld ms, %lld lignes, %lld clients enregistrés, "
                    "plus long blocage du fil graphique %lld ms\n",
                    customers, latency, cogilogCount, elapsed, qlonglong(model.correspondances().size()),
                    qlonglong(services.store.countClientsWoo(clienttest::shopOf(shop, QStringLiteral("a"), QString()))),
                    gap);
        std::printf("requêtes %d, plancher à 6 en vol %lld ms ; rapprochement complet %lld ms (%.2f × le plancher), "
                    "lecture de la boutique %lld ms (%.2f ×) ; objectifs : ≤ 1.30 × et ≤ 50 ms : %s\n",
                    requests, floor, elapsed, ratio(elapsed), read, ratio(read),
                    ratio(elapsed) <= 1.3 && gap <= 50 ? "atteints" : "non atteints");
        if (!model.lastRunFailures().isEmpty() || model.correspondances().isEmpty())
            exitCode = 2;
        // The run aims at 50 ms; 150 ms, generous for a quiet machine, is
        // asserted only in the strict mode (support/test_timing.h).
        if (gap > 150) {
            if (test_timing::benchStrict())
                exitCode = 3;
            else
                std::printf(
                    "cible manquée (vérifiée seulement avec TAVELIN_BENCH_STRICT=1) : blocage de plus de 150 ms\n");
        }
        app.exit(exitCode);
    });
    QTimer::singleShot(0, [&] {
        clock.start();
        tick.start();
        probe.start();
        if (!model.runClientMatchingDefaultStore())
            app.exit(4);
    });
    const int code = app.exec();
    shop.stop();
    return code;
}
