// Benchmark of the product matching run behind the product tab (not a test):
// a generated shop served by the fake shop with a fixed latency per request,
// and a Cogilog catalogue of generated products, the tab's screen shown
// offscreen. Prints the run's duration, the step texts with the time they
// appeared, the rows listed, and the longest time the main thread went
// without running its timer.
//
// Usage: bench_product_matching_run [shop products] [Cogilog products] [latency in ms]

#include "platform/console.h"
#include "screens/matching/import_view_produits_view.h"
#include "screens/matching/matching_screen_support.h"
#include "support/test_services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QRandomGenerator>
#include <QTimer>

#include <cstdio>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

using namespace matching_screen_test;

namespace {

// Runs one matching through the real screen and measures it from inside the event loop. The main
// thread prepares the shop, the catalogue and the screen, then starts a heartbeat timer, the clock
// and the run, in that order, from a first event. While the run goes on, progressChanged fills the
// timeline and each heartbeat updates the longest gap; rowsLoaded ends the loop. The figures are
// printed only afterwards, and the exit code is 0 when the main thread was blocked for at most 50
// ms and matches were found.
void say(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The fake shop's listening socket, found by its port.
int listeningSocket(int port)
{
    // Starts after the three standard streams. Numbers that are not open, or not sockets, make
    // getsockname fail and are passed over.
    for (int fd = 3; fd < 4096; ++fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0 || address.sin_family != AF_INET
            || ntohs(address.sin_port) != port)
            continue;
        // A connection accepted by the server has the same local port as its listener, so the port
        // alone is not enough.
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
    QTemporaryDir home;
    // Set before the application and the services exist, so that paths taken from these variables
    // fall in the temporary folder, which is removed at the end.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int productCount = args.size() > 1 ? args.at(1).toInt() : 10000;
    const int cogilogCount = args.size() > 2 ? args.at(2).toInt() : 50000;
    const int latencyMs = args.size() > 3 ? args.at(3).toInt() : 100;

    FakeShop shop;
    if (!shop.start())
        return 2;
    const int fd = listeningSocket(shop.port());
    const int on = 1;
    // On Linux, accepted connections inherit this option from the listener. It stops small answers
    // from being held back, which would add to the latency set below. If the socket was not found,
    // the run goes on without it.
    if (fd >= 0)
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    shop.generateCatalogue(productCount);
    shop.setLatency(latencyMs);

    // The Cogilog catalogue: the shop's names for one product in ten, the
    // rest made up.
    QList<CogilogTextRow> cogilog;
    cogilog.reserve(cogilogCount);
    const QList<QJsonObject> shopProducts = shop.products();
    // A fixed seed gives the same made-up names on each run, so that durations can be compared.
    QRandomGenerator random(7);
    const QStringList words{QStringLiteral("Câble"),   QStringLiteral("Buse"),        QStringLiteral("Plateau"),
                            QStringLiteral("Ressort"), QStringLiteral("Courroie"),    QStringLiteral("Moteur"),
                            QStringLiteral("Capteur"), QStringLiteral("Ventilateur"), QStringLiteral("Écrou")};
    for (int i = 0; i < cogilogCount; ++i) {
        QString name;
        // With 10000 shop products and 50000 Cogilog ones, rows 0, 10, 20 up to 49990 take the
        // names of shop products 0 to 4999. Once the shop's products run out, those rows get
        // made-up names too.
        if (i % 10 == 0 && i / 10 < shopProducts.size())
            name = shopProducts.at(i / 10).value(QStringLiteral("name")).toString();
        else
            name = QStringLiteral("%1 %2 %3 mm")
                       .arg(words.at(random.bounded(int(words.size()))), words.at(random.bounded(int(words.size()))))
                       .arg(random.bounded(1, 400));
        cogilog.append(cogilogProduct(i + 1, name, QStringLiteral("C%1").arg(i + 1)));
    }

    TestServices services;
    const WooStoreConfiguration store = shop.storeConfiguration(QStringLiteral("banc"), QStringLiteral("banc"));
    services.setShops({store});

    ImportViewProduits screen(services.services);
    screen.resize(1400, 800);
    screen.show();
    ImportViewProduitsModel &model = screen.model();
    // The lambda keeps its own copy of the catalogue and builds a new source on each call, so a
    // refresh reads from the first row.
    model.setCogilogRefresh([cogilog](DatabaseManager &db, const AppSettingsSnapshot &) {
        RowsSource source(cogilog);
        return db.importProduitsCogilog(source);
    });

    constexpr int tickMs = 5;
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(tickMs);
    // restart() returns the time since the last tick and starts again from zero. An idle loop
    // gives about 5 ms; a thread held for 80 ms gives at least that.
    QObject::connect(&heartbeat, &QTimer::timeout, &app,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });

    QElapsedTimer clock;
    QStringList timeline;
    QString lastStep;
    double lastReported = -1;
    QObject::connect(&model, &ImportViewProduitsModel::progressChanged, &app, [&] {
        // A new step gets a line with its name; within a step, only a move of at least 0.2 since
        // the last line does, in either direction. After 0.10, a change to 0.25 is left out and
        // one to 0.35 is written.
        if (model.currentStep() != lastStep) {
            lastStep = model.currentStep();
            timeline.append(QStringLiteral("  %1 s : %2 (%3)")
                                .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1)
                                .arg(lastStep)
                                .arg(model.progress(), 0, 'f', 2));
            lastReported = model.progress();
        } else if (qAbs(model.progress() - lastReported) >= 0.2) {
            timeline.append(QStringLiteral("  %1 s :   %2")
                                .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1)
                                .arg(model.progress(), 0, 'f', 2));
            lastReported = model.progress();
        }
    });
    // The loop runs 200 ms longer so that the list's work after loading counts in the longest gap.
    // The printed duration includes this time.
    QObject::connect(&model, &ImportViewProduitsModel::rowsLoaded, &app,
                     [&] { QTimer::singleShot(200, &app, &QCoreApplication::quit); });

    {
        // Lives only in this block, so that it is gone before say() prints the results.
        console::Capture quiet;
        // Started from the event loop, so that the heartbeat can already tick, and with the clocks
        // running before the run begins.
        QTimer::singleShot(0, &app, [&] {
            sinceTick.start();
            heartbeat.start();
            clock.start();
            model.runProductMatchingDefaultStore();
        });
        app.exec();
    }
    const double seconds = double(clock.elapsed()) / 1000.0;
    // Takes off the normal interval: a gap of 47 ms counts as 42 ms blocked. A gap under 5 ms
    // counts as zero.
    const qint64 blocked = std::max<qint64>(0, longestGap - tickMs);
    say(QStringLiteral("Boutique : %1 produits (%2 lignes en base), latence %3 ms ; Cogilog : %4 produits")
            .arg(productCount)
            .arg(services.store.countProduitsWoo(store))
            .arg(latencyMs)
            .arg(cogilogCount));
    say(QStringLiteral("Étapes :"));
    for (const QString &line : std::as_const(timeline))
        say(line);
    say(QStringLiteral("Durée : %1 s ; %2 correspondances listées (%3 lignes dans la liste) ; message : %4")
            .arg(seconds, 0, 'f', 1)
            .arg(model.produitsRapproches().size())
            .arg(screen.rowsView()->model()->rowCount())
            .arg(model.rapprochementMessage()));
    say(QStringLiteral("Plus long blocage du fil principal : %1 ms").arg(blocked));
    // Matches are required as well, so a run that stops early with nothing listed does not pass
    // for being quick.
    const bool ok = blocked <= 50 && !model.produitsRapproches().isEmpty();
    say(ok ? QStringLiteral("OK : fil principal jamais bloqué plus de 50 ms")
           : QStringLiteral("ÉCHEC : objectif non atteint"));
    return ok ? 0 : 1;
}
