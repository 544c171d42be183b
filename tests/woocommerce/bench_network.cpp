// Times the recent-products load and the orders load of three shops against
// fake shops answering after 100 ms, beside the same requests sent one after
// another, and prints the ratio. The loads are awaited on the event loop
// itself: QTest::qWaitFor would add up to 10 ms of polling to every answer.
//   bench_network [--products N] [--latency MS]
#include "app/file_logger.h"
#include "store/database_manager.h"
#include "support/fake_shop.h"
#include "support/test_timing.h"
#include "woocommerce/network_manager.h"
#include "woocommerce/shop_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <cstdio>

namespace {

// Sends the recorded requests again, `inFlight` at a time (1: each after
// the previous one's answer), each answer letting the next one go.
qint64 replay(const QList<QPair<FakeShop *, FakeShop::Request>> &requests, int inFlight)
{
    // A manager of its own for each replay, so that no connection left open by an earlier run
    // shortens the time.
    QNetworkAccessManager network;
    QElapsedTimer timer;
    timer.start();
    qsizetype next = 0;
    int running = 0;
    QEventLoop loop;
    // A std::function so that the finished handler can call it again. The captures by reference
    // stay valid because the function does not return until the loop has ended; reply is captured
    // by value since it is local to one turn.
    std::function<void()> launch = [&] {
        // Fills the free places: with 7 requests and 6 allowed in flight, the first call sends 6
        // and the first answer lets the seventh go.
        while (running < inFlight && next < requests.size()) {
            const auto &[shop, request] = requests.at(next++);
            QUrl url(shop->url() + request.path);
            QUrlQuery query;
            // Names and values are percent-encoded before being added, so that an "&" or "+"
            // inside a value stays part of it: "a&b" travels as "a%26b".
            for (const auto &item : request.query)
                query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(item.first)),
                                   QString::fromLatin1(QUrl::toPercentEncoding(item.second)));
            url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
            QNetworkRequest r(url);
            // finished is also emitted on a time-out or an error, so a failed request frees its
            // place and cannot hold the loop for ever.
            r.setTransferTimeout(NetworkManager::transferTimeoutMs);
            QNetworkReply *reply = network.get(r);
            ++running;
            QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
                reply->deleteLater();
                // The place is freed before launch() and the count tested after it. Tested
                // earlier, with one request in flight, it would be 0 after the first answer and
                // the loop would quit with the rest unsent.
                --running;
                launch();
                if (running == 0)
                    loop.quit();
            });
        }
    };
    launch();
    // With an empty list no reply would ever quit the loop.
    if (running > 0)
        loop.exec();
    return timer.elapsed();
}

// Copies the requests out, so the list survives a reset of the shops' counts. They are grouped
// shop by shop, not in order of arrival across shops, and the shops must outlive the list, which
// holds plain pointers to them.
QList<QPair<FakeShop *, FakeShop::Request>> recorded(const QList<FakeShop *> &shops)
{
    QList<QPair<FakeShop *, FakeShop::Request>> out;
    for (FakeShop *shop : shops)
        for (const auto &r : shop->requests())
            out.append({shop, r});
    return out;
}

// The ratio is the one-by-one time over the other: 1000 ms against 200 ms gives 5.00. A time of 0
// ms prints 0 instead of dividing by it.
void report(const char *what, qint64 parallel, qint64 sequential, qsizetype requests)
{
    std::printf("%-28s %4lld requêtes  chargement %6lld ms  une à une %6lld ms  rapport %.2f\n", what,
                static_cast<long long>(requests), static_cast<long long>(parallel), static_cast<long long>(sequential),
                parallel > 0 ? double(sequential) / double(parallel) : 0.0);
}

} // namespace

// Returns 1 when a fake shop does not start and 2 when a load is not over after ten minutes. A
// missed target is only printed and leaves the result at 0.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    int products = 60;
    int latency = 100;
    const QStringList args = app.arguments();
    // Stops one short of the end, so an option given last without a value is ignored and the
    // default stays. A value that is not a number becomes 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QStringLiteral("--products"))
            products = args.at(i + 1).toInt();
        if (args.at(i) == QStringLiteral("--latency"))
            latency = args.at(i + 1).toInt();
    }

    // Recent products of one shop.
    {
        FakeShop shop;
        const int variations = shop.generateCatalogue(products);
        shop.setLatency(latency);
        if (!shop.start())
            return 1;
        AppSettings settings;
        settings.updateStores({shop.storeConfiguration(QStringLiteral("A"))}, QStringLiteral("A"));
        ShopClient client;
        DatabaseManager store(dir.filePath(QStringLiteral("bench.sqlite")));
        NetworkManager manager(settings, store, FileLogger::shared(), client);
        QElapsedTimer timer;
        timer.start();
        manager.chargerProduitsRecents(50);
        // runUntil tests the condition before it handles any event, so this counts on estCharge()
        // being true as soon as chargerProduitsRecents() returns.
        if (!test_timing::runUntil([&] { return !manager.estCharge(); }, 600000))
            return 2;
        const qint64 parallel = timer.elapsed();
        // Taken before the replays, which send their own requests to the same shop.
        const auto requests = recorded({&shop});
        shop.resetCounts();
        // Each request waits for the previous answer, so at 100 ms of latency 20 requests need at
        // least 2 seconds.
        const qint64 sequential = replay(requests, 1);
        shop.resetCounts();
        const qint64 pooled = replay(requests, NetworkManager::maxVariationRequestsInFlight);
        std::printf("catalogue: %d produits, %d variations, latence %d ms, %lld publiés\n", products, variations,
                    latency, static_cast<long long>(manager.produitswoocommerce().size()));
        report("produits récents", parallel, sequential, requests.size());
        // The same requests with no order between them: what a client bound
        // to this many connections cannot beat.
        report("mêmes requêtes, 6 en vol", pooled, sequential, requests.size());
        const double ratio = parallel > 0 ? double(sequential) / double(parallel) : 0.0;
        std::printf(
            "produits récents : rapport %.2f, objectif au moins 5 (%d requêtes de variations au plus en vol) : %s\n",
            ratio, NetworkManager::maxVariationRequestsInFlight, ratio >= 5 ? "atteint" : "non atteint");
    }

    // Orders of three shops.
    {
        FakeShop a, b, c;
        QList<WooStoreConfiguration> stores;
        int n = 0;
        // n grows only when the configuration is built, so the first shop is generated with 10 and
        // 20 and named S1, the second with 11 and 21 and named S2.
        for (FakeShop *shop : {&a, &b, &c}) {
            shop->generateCustomers(20, 1, quint32(n + 10));
            shop->generateOrders(50, 1000, quint32(n + 20));
            shop->setLatency(latency);
            if (!shop->start())
                return 1;
            stores.append(shop->storeConfiguration(QStringLiteral("S%1").arg(++n)));
        }
        AppSettings settings;
        settings.updateStores(stores, QStringLiteral("S1"));
        ShopClient client;
        // The same database file as in the products part, whose store was destroyed at the end of
        // its block.
        DatabaseManager store(dir.filePath(QStringLiteral("bench.sqlite")));
        NetworkManager manager(settings, store, FileLogger::shared(), client);
        QElapsedTimer timer;
        timer.start();
        manager.chargerCommandes(50);
        if (!test_timing::runUntil([&] { return !manager.estCharge(); }, 600000))
            return 2;
        const qint64 parallel = timer.elapsed();
        const auto requests = recorded({&a, &b, &c});
        // Goes through the first shop's requests, then the second's, then the third's, so nothing
        // overlaps between shops.
        const qint64 sequential = replay(requests, 1);
        std::printf("commandes: %lld reçues\n", static_cast<long long>(manager.orders().size()));
        report("commandes de 3 boutiques", parallel, sequential, requests.size());
    }
    return 0;
}
