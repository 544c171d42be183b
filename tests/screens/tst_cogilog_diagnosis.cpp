// Every screen that reads Cogilog writes the connection's diagnosis to the
// program's log when Cogilog cannot be reached: one "[CONN_FAILED]" line per
// failed connection, whichever screen asked.

#include "cogilog/connexion.h"
#include "cogilog/produits_view_models.h"
#include "screens/invoices/invoice_export.h"
#include "screens/invoices/vue_factures_woo_model.h"
#include "screens/matching/vue_clients_model.h"
#include "screens/matching/vue_rapprochement_model.h"
#include "screens/product_creation/vue_limitee_produits_woo_model.h"
#include "screens/stock/ecran_stocks_model.h"
#include "store/database_manager.h"
#include "support/test_services.h"
#include "woocommerce/network_manager.h"

#include <QFile>
#include <QTest>

#include <functional>

namespace {

// The number of failed-connection lines the log holds.
int failedConnections(FileLogger &logger)
{
    // Flushing first brings lines the logger still holds into the file, so the count below does
    // not miss a line just written.
    logger.flush();
    const std::optional<QString> path = logger.logPath();
    QFile file(path.value_or(QString()));
    // No log path, or a file that cannot be opened yet, counts as zero lines. The polling in the
    // test then simply goes on waiting.
    if (!path || !file.open(QIODevice::ReadOnly))
        return 0;
    // The level and the tag are matched together, so the same tag logged at another level is not
    // counted.
    return int(QString::fromUtf8(file.readAll()).count(QStringLiteral("[ERROR] [CONN_FAILED]")));
}

using Reader = std::function<void(TestServices &, std::vector<std::shared_ptr<QObject>> &)>;

} // namespace

// QTest stores a data column as a QVariant, so the function type must be known to the meta-type
// system before addColumn and QFETCH can use it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Reader)

class TestCogilogDiagnosis : public QObject {
    Q_OBJECT

private slots:
    void eachScreenLogsItsFailedConnection_data()
    {
        // Each row carries the function that starts one read. A model that may still be working
        // when its function returns is pushed into keep, so that it lives until the log has been
        // checked.
        QTest::addColumn<Reader>("read");
        QTest::newRow("stock screen: products") << Reader([](TestServices &t, auto &keep) {
            auto model = std::make_shared<EcranStocksModel>(t.services);
            model->chargerProduits(false);
            keep.push_back(model);
        });
        QTest::newRow("stock screen: families") << Reader([](TestServices &t, auto &keep) {
            auto model = std::make_shared<EcranStocksModel>(t.services);
            model->chargerFamilles();
            keep.push_back(model);
        });
        QTest::newRow("product creation: catalogue copy") << Reader([](TestServices &t, auto &keep) {
            auto model = std::make_shared<VueLimiteeProduitsWooModel>(t.services);
            model->sourcesParDefaut().rafraichirCatalogue(t.settings.snapshot());
            keep.push_back(model);
        });
        QTest::newRow("product creation: families") << Reader([](TestServices &t, auto &keep) {
            auto model = std::make_shared<VueLimiteeProduitsWooModel>(t.services);
            try {
                model->sourcesParDefaut().lireFamilles(t.settings.snapshot());
            } catch (const std::exception &) {
                // The failure is the point; its log line is looked at below.
            }
            keep.push_back(model);
        });
        QTest::newRow("shop data holder: VAT rates") << Reader([](TestServices &t, auto &keep) {
            auto holder = std::make_shared<NetworkManager>(t.services);
            holder->chargerTVAPuisProduitsRecents(10);
            keep.push_back(holder);
        });
        QTest::newRow("invoice screen: categories") << Reader([](TestServices &t, auto &keep) {
            auto model = std::make_shared<VueFacturesWooModel>(t.services);
            model->chargerCategoriesClientsFactures();
            keep.push_back(model);
        });
        // The job is a local object and its run ends within this call, so nothing goes into keep.
        // It borrows the store and the logger from t by pointer, and t outlives it.
        QTest::newRow("invoice export") << Reader([](TestServices &t, auto &) {
            InvoiceExportJob job;
            job.settings = t.settings.snapshot();
            job.store = &t.store;
            job.logger = &t.logger;
            // A fixed date keeps the run independent of the day the test is started.
            job.today = QDate(2024, 3, 5);
            job.documentsFolder = t.dir.path();
            (void)job.run({});
        });
        QTest::newRow("matching panel: category picker") << Reader([](TestServices &t, auto &keep) {
            auto model =
                std::make_shared<CogilogDefaultPickerModel>(t.services, CogilogDefaultPickerModel::Kind::Categories);
            model->charger();
            keep.push_back(model);
        });
        QTest::newRow("matching panel: account picker") << Reader([](TestServices &t, auto &keep) {
            auto model =
                std::make_shared<CogilogDefaultPickerModel>(t.services, CogilogDefaultPickerModel::Kind::Comptes);
            model->charger();
            keep.push_back(model);
        });
        QTest::newRow("matching panel: product chooser") << Reader([](TestServices &t, auto &keep) {
            auto model = std::make_shared<ChoixProduitsCogilogModel>(t.services);
            model->charger();
            keep.push_back(model);
        });
        // The result is dropped because this test looks only at the log. The call works on the
        // store itself, so there is no model to keep alive.
        QTest::newRow("matching panel: catalogue copy") << Reader(
            [](TestServices &t, auto &) { (void)t.store.importProduitsCogilog(t.settings.snapshot(), t.logger); });
        QTest::newRow("older customer screen") << Reader([](TestServices &t, auto &) {
            try {
                (void)VueClientsModel::defaultCogilogClientsReader()(t.settings.snapshot(), t.logger);
            } catch (const std::exception &) {
                // As above.
            }
        });
    }
    void eachScreenLogsItsFailedConnection()
    {
        QFETCH(Reader, read);
        TestServices t;
        // Nothing listens there: the connection is refused at once.
        t.settings.setIpServeurAdresse(QStringLiteral("127.0.0.2"));
        t.settings.setMdp(QStringLiteral("mot-de-passe-du-test"));
        // Declared after t, so it is destroyed before t even when a failed check returns early.
        // The models are built on the services in t and must not outlive them.
        std::vector<std::shared_ptr<QObject>> keep;
        read(t, keep);
        // Polls while running the event loop, because some reads fail on another thread after
        // read() has returned.
        QTRY_COMPARE_WITH_TIMEOUT(failedConnections(t.logger), 1, 30000);
        // A single line seen so far does not prove that no second one follows. Pool work is
        // finished and queued events are delivered before the count is taken again, so a read that
        // logs its failure twice is caught.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::processEvents();
        QCOMPARE(failedConnections(t.logger), 1);
        t.logger.flush();
        // The path can be dereferenced here: without one, failedConnections() would have returned
        // 0 and the check above would have ended the test.
        QFile file(*t.logger.logPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(file.readAll());
        // The line must name the host set above together with the port, database and user, so that
        // a reader can tell which connection failed.
        QVERIFY(
            log.contains(QStringLiteral("host=127.0.0.2 port=%1 db=serveur user=lecture").arg(portServeurCogilog())));
        // The password given in the settings must not appear anywhere in the log, not just in the
        // failure line.
        QVERIFY(!log.contains(QStringLiteral("mot-de-passe-du-test")));
        keep.clear();
    }
};

QTEST_MAIN(TestCogilogDiagnosis)
#include "tst_cogilog_diagnosis.moc"
