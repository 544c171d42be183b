// Benchmark of the product import (not a test): a generated shop of 10,000
// products, a third of them variable with three variations each, served by
// the fake shop with a fixed latency per request. Prints the import time
// beside the network-bound floor (requests x latency / requests in flight)
// and the longest time the main thread went without running its timer.
//
// Usage: bench_woocommerce_api [products] [latency in ms] [--nagle] [--chronologie] [--comptes]
//
// With --comptes (the small run under ctest) only the rows and the request
// count decide the exit status; the times are printed, never judged.
//
// The fake shop leaves Nagle's algorithm on, where production web servers
// turn it off (TCP_NODELAY): every small answer on a kept-alive connection
// then waits for the client's delayed acknowledgement, about 40 ms, a stall
// no client can avoid and that has nothing to do with the shop's latency.
// The benchmark turns it off on the shop's listening socket (accepted
// connections inherit it on Linux); --nagle leaves the fake shop as it is.

#include "platform/console.h"
#include "store/database_manager.h"
#include "support/fake_shop.h"
#include "woocommerce/shop_client.h"
#include "woocommerce/woocommerce_api.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QJsonObject product(qint64 id, bool variable)
{
    QJsonObject p = FakeShop::makeProduct(id, QStringLiteral("Filament %1").arg(id),
                                          variable ? QStringLiteral("variable") : QStringLiteral("simple"), QString(),
                                          QStringLiteral("FIL-%1").arg(id));
    p.insert(QStringLiteral("on_sale"), false);
    p.insert(QStringLiteral("purchasable"), true);
    return p;
}

QJsonObject variation(qint64 id)
{
    QJsonObject v = FakeShop::makeVariation(id, QStringLiteral("VAR-%1").arg(id));
    v.insert(QStringLiteral("on_sale"), false);
    v.insert(QStringLiteral("purchasable"), true);
    return v;
}

// The listening socket of this process bound to the port; -1 when none.
int listeningSocket(int port)
{
    for (int fd = 3; fd < 4096; ++fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0 || address.sin_family != AF_INET
            || ntohs(address.sin_port) != port)
            continue;
        int listening = 0;
        socklen_t size = sizeof listening;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening)
            return fd;
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    // The store goes into a private folder, never into the user's own.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("HOME", home.path().toUtf8());

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool keepNagle = args.contains(QStringLiteral("--nagle"));
    const bool timeline = args.contains(QStringLiteral("--chronologie"));
    const bool countsOnly = args.contains(QStringLiteral("--comptes"));
    QStringList numbers = args.mid(1);
    numbers.removeAll(QStringLiteral("--nagle"));
    numbers.removeAll(QStringLiteral("--chronologie"));
    numbers.removeAll(QStringLiteral("--comptes"));
    const int productCount = numbers.size() > 0 ? numbers.at(0).toInt() : 10000;
    const int latencyMs = numbers.size() > 1 ? numbers.at(1).toInt() : 100;

    FakeShop shop;
    if (!shop.start())
        return 2;
    bool noDelay = false;
    if (!keepNagle) {
        const int fd = listeningSocket(shop.port());
        const int on = 1;
        noDelay = fd >= 0 && setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
    }
    qint64 nextVariation = 1000000;
    int variations = 0;
    for (qint64 id = 1; id <= productCount; ++id) {
        const bool variable = id % 3 == 0;
        shop.addProduct(product(id, variable));
        if (variable)
            for (int k = 0; k < 3; ++k, ++variations)
                shop.addVariation(id, variation(nextVariation++));
    }
    shop.setLatency(latencyMs);
    const WooStoreConfiguration store = shop.storeConfiguration(QStringLiteral("banc-essai"));
    if (!DatabaseManager::shared().isOpen())
        return 2;

    // Heartbeat: the longest gap between two ticks, less the interval, is the
    // longest time the main thread was kept from its events.
    constexpr int tickMs = 5;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(tickMs);
    QObject::connect(&heartbeat, &QTimer::timeout, &app,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });

    ShopClient client;
    WooCommerceAPI api(store, DatabaseManager::shared(), client);
    std::optional<ProductImportResult> result;
    QElapsedTimer clock;

    // With --chronologie: the requests answered in each ten seconds, beside
    // what the floor allows in that time. Read on a thread of its own: the
    // shop's counters share its lock with the answers it is building.
    std::mutex chronicleMutex;
    std::condition_variable chronicleStop;
    bool stopping = false;
    std::thread chronicle;
    auto startChronicle = [&] {
        chronicle = std::thread([&, inFlight = api.maxRequestsInFlight()] {
            int lastCount = 0;
            QElapsedTimer since;
            since.start();
            std::unique_lock lock(chronicleMutex);
            while (!chronicleStop.wait_for(lock, std::chrono::seconds(10), [&] { return stopping; })) {
                const int count = shop.requestCount();
                say(QStringLiteral("  %1 s : %2 requêtes (+%3, le plancher en permet %4)")
                        .arg(since.elapsed() / 1000)
                        .arg(count)
                        .arg(count - lastCount)
                        .arg(latencyMs > 0 ? 10000 / latencyMs * inFlight : 0));
                lastCount = count;
            }
        });
    };

    {
        console::Capture quiet; // the import's own lines are not the benchmark's output
        QTimer::singleShot(0, &app, [&] {
            sinceTick.start();
            heartbeat.start();
            clock.start();
            if (timeline)
                startChronicle();
            api.importProductsWoo([&](const ProductImportResult &r) {
                result = r;
                app.quit();
            });
        });
        app.exec();
    }
    const double seconds = double(clock.elapsed()) / 1000.0;
    heartbeat.stop();
    if (chronicle.joinable()) {
        {
            std::lock_guard lock(chronicleMutex);
            stopping = true;
        }
        chronicleStop.notify_all();
        chronicle.join();
    }

    const int requests = shop.requestCount();
    const int inFlight = api.maxRequestsInFlight();
    const double floorSeconds = double(requests) * latencyMs / 1000.0 / inFlight;
    const double ratio = floorSeconds > 0 ? seconds / floorSeconds : 0;
    const qint64 blocked = std::max<qint64>(0, longestGap - tickMs);
    const qint64 stored = DatabaseManager::shared().countProduitsWoo(store);

    say(QStringLiteral("Boutique : %1 produits (%2 variables), %3 variations ; latence %4 ms par requête ; %5")
            .arg(productCount)
            .arg(productCount / 3)
            .arg(variations)
            .arg(latencyMs)
            .arg(noDelay ? QStringLiteral("TCP_NODELAY côté boutique")
                         : QStringLiteral("algorithme de Nagle laissé actif")));
    say(QStringLiteral("Importation %1 : %2 lignes enregistrées (%3 en base), %4 requêtes")
            .arg(result && result->complete ? QStringLiteral("complète") : QStringLiteral("INCOMPLÈTE"))
            .arg(result ? result->produitsEnregistres : 0)
            .arg(stored)
            .arg(requests));
    say(QStringLiteral("Durée : %1 s ; plancher réseau : %2 s (%3 requêtes x %4 ms / %5 en vol) ; rapport : %6")
            .arg(seconds, 0, 'f', 2)
            .arg(floorSeconds, 0, 'f', 2)
            .arg(requests)
            .arg(latencyMs)
            .arg(inFlight)
            .arg(ratio, 0, 'f', 3));
    say(QStringLiteral("Plus long blocage du fil principal : %1 ms ; requêtes simultanées au plus : %2")
            .arg(blocked)
            .arg(shop.maxConcurrentRequests()));

    // One count, the product pages, and one variations page per variable
    // product (three variations each): the totals come with the pages.
    const int expectedRequests = 1 + (productCount + 99) / 100 + productCount / 3;
    // The target for 10,000 products is 3,500 requests; smaller shops scale it.
    const int requestTarget = productCount * 35 / 100;
    say(QStringLiteral(
            "Requêtes : %1 (attendues %2, objectif au plus %3) ; rapport au plancher : %4 (objectif au plus 1,3)")
            .arg(requests)
            .arg(expectedRequests)
            .arg(requestTarget)
            .arg(ratio, 0, 'f', 3));

    const bool rowsOk = result && result->complete && stored == productCount - productCount / 3 + variations
        && requests == expectedRequests && requests <= requestTarget;
    const bool ok = rowsOk && (countsOnly || (ratio <= 1.3 && blocked <= 50));
    if (countsOnly)
        say(ok ? QStringLiteral("OK : lignes et requêtes attendues (durées affichées seulement)")
               : QStringLiteral("ÉCHEC : lignes ou requêtes inattendues"));
    else
        say(ok ? QStringLiteral("OK : dans 1,3 fois le plancher, fil principal jamais bloqué plus de 50 ms")
               : QStringLiteral("ÉCHEC : objectif non atteint"));
    return ok ? 0 : 1;
}
