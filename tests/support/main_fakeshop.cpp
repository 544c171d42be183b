// A WooCommerce shop for trying the program by hand:
//   fakeshop --port N --data DIR [--key K --secret S] [--generate N] [--latency MS]
#include "support/fake_shop.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Fills an in-memory shop from the command line, then serves it until the server stops. Records
// come from a folder, from the generator, or from both, the folder first; with neither option the
// shop starts empty. All data and the latency are in place before the port opens, so the first
// request already sees them. Returns 1 when loading or binding fails.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Boutique WooCommerce factice sur 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Folder of JSON files to serve."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption keyOption(QStringLiteral("key"), QStringLiteral("Consumer key."), QStringLiteral("K"),
                                       QStringLiteral("ck_test"));
    const QCommandLineOption secretOption(QStringLiteral("secret"), QStringLiteral("Consumer secret."),
                                          QStringLiteral("S"), QStringLiteral("cs_test"));
    const QCommandLineOption generateOption(QStringLiteral("generate"),
                                            QStringLiteral("Make up N products, with customers and orders."),
                                            QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption latencyOption(QStringLiteral("latency"), QStringLiteral("Delay of every answer."),
                                           QStringLiteral("MS"), QStringLiteral("0"));
    parser.addOptions({portOption, dataOption, keyOption, secretOption, generateOption, latencyOption});
    // Exits the process itself on --help or an unknown option, so nothing below runs then.
    parser.process(app);

    FakeShop shop(parser.value(keyOption), parser.value(secretOption));
    if (parser.isSet(dataOption)) {
        QString error;
        if (!shop.loadFolder(parser.value(dataOption), &error)) {
            std::fprintf(stderr, "fakeshop: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    // Text that is not a number gives 0, which skips the generation.
    const int generate = parser.value(generateOption).toInt();
    if (generate > 0) {
        // Must come before the orders, which refer to stored products.
        const int variations = shop.generateCatalogue(generate);
        // Integer division would give 0 for small catalogues: with 3 products, 3 / 4 is 0 and the
        // max makes it 1 customer.
        shop.generateCustomers(std::max(1, generate / 4));
        shop.generateOrders(std::max(1, generate / 2));
        std::printf("%d produits, %d variations générés\n", generate, variations);
    }
    shop.setLatency(parser.value(latencyOption).toInt());
    if (!shop.start(parser.value(portOption).toInt())) {
        std::fprintf(stderr, "fakeshop: cannot listen on port %s\n",
                     parser.value(portOption).toLocal8Bit().constData());
        return 1;
    }
    // With --port 0 this line is how the user learns the port chosen.
    std::printf("Boutique factice : %s\n", shop.url().toLocal8Bit().constData());
    // A piped stdout is usually block-buffered, and wait() would hold the address back without
    // this flush.
    std::fflush(stdout);
    // The server has its own thread, so main only blocks here and app.exec() is not needed.
    shop.wait();
    return 0;
}
