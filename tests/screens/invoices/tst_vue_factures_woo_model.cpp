// The invoice screen's model against fake shops and the test PostgreSQL:
// selection keys, the alert a creation request chooses, the re-fetch of the
// ticked orders (bounded, failures in one alert), the export's outcome.

#include "app/couleurs.h"
#include "app/file_logger.h"
#include "screens/invoices/invoice_test_support.h"
#include "screens/invoices/order_table_model.h"
#include "screens/invoices/recording_launcher.h"
#include "screens/invoices/vue_factures_woo_model.h"
#include "support/queued_work.h"
#include "support/test_services.h"
#include "woocommerce/network_manager.h"

#include <QBrush>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace invoicetest;

// Drives the model as the screen does: load the orders, tick some, request the invoices, answer
// the dialog, then wait for exportFinished and check the alert, the written file, the log and the
// launcher. Before each test, init builds new services, two local shops, a temporary documents
// folder and a model, and cleanup takes the model down first. Tests that reach the test PostgreSQL
// begin with PGTEST_REQUIRE_SERVICE. Much of the work ends in the event loop, so results are
// awaited with signal spies or QTRY macros. The metatype declaration lets a spy hand back the
// optional text carried by exportFinished.
Q_DECLARE_METATYPE(std::optional<QString>)

class TestVueFacturesWooModel : public QObject {
    Q_OBJECT

    std::unique_ptr<TestServices> m_services;
    std::unique_ptr<FakeShop> m_shopA;
    std::unique_ptr<FakeShop> m_shopB;
    std::unique_ptr<QTemporaryDir> m_documents;
    std::shared_ptr<RecordingLauncher> m_launcher;
    // Declared last, so it is destroyed before the services and the launcher it was given.
    std::unique_ptr<VueFacturesWooModel> m_model;

    // This shop relies on recorded matches: init stores one for customer 7 and one for a product.
    // A customer without a match, such as 31337 in builderErrorIsShown, stops the export.
    WooStoreConfiguration configA() const
    {
        WooStoreConfiguration c = m_shopA->storeConfiguration(QStringLiteral("shop-a"), QStringLiteral("boutiquea"));
        return c;
    }
    // No match is recorded for this shop. With legacy identifiers the export does without one, as
    // largeExport shows for customer 25 with the same flag.
    WooStoreConfiguration configB() const
    {
        WooStoreConfiguration c = m_shopB->storeConfiguration(QStringLiteral("shop-b"));
        c.usesLegacyIdentifiers = true;
        return c;
    }

    // Called again by largeExport to start over with other shops. The day is fixed so that the
    // dates written do not depend on when the test runs, and the launcher only records what would
    // be opened.
    void makeModel()
    {
        m_model = std::make_unique<VueFacturesWooModel>(m_services->services, m_launcher);
        m_model->setCogilogOpener(opener());
        m_model->setDocumentsFolder(m_documents->path());
        m_model->setToday(QDate(2024, 6, 15));
    }

    // The spy is created before the reload, so the signal cannot be missed. A failed QVERIFY
    // returns from this helper only: the test is marked as failed, but its body goes on.
    void load(int count = 10)
    {
        QSignalSpy loaded(&m_model->networkManager(), &NetworkManager::ordersChanged);
        m_model->reloadOrders(count);
        QVERIFY(loaded.wait(10000));
    }

    // A key is the shop's identifier, a hyphen and the order number, such as shop-a-100. The
    // result is null when no listed order has that key.
    const StoreOrder *find(const QString &key) const
    {
        for (const StoreOrder &order : m_model->networkManager().orders()) {
            if (order.id() == key)
                return &order;
        }
        return nullptr;
    }

    // This is a toggle: a second call with the same key unticks the order, which selectionKeys
    // uses to empty the selection.
    void tick(const QString &key)
    {
        const StoreOrder *order = find(key);
        QVERIFY2(order, qPrintable(key));
        m_model->toggleOrderSelection(*order);
    }

    const DialogRequest *lastDialog() const { return m_services->dialogs.lastRequest(); }

private slots:
    void init()
    {
        m_services = std::make_unique<TestServices>();
        m_shopA = std::make_unique<FakeShop>();
        m_shopB = std::make_unique<FakeShop>();
        QVERIFY(m_shopA->start());
        QVERIFY(m_shopB->start());
        m_documents = std::make_unique<QTemporaryDir>();
        m_launcher = std::make_shared<RecordingLauncher>();
        // The server address and password also go into the settings, although makeModel gives the
        // model an opener. clientCategoriesGrow later spoils the password and removes the opener
        // to make a load fail.
        m_services->settings.setIpServeurAdresse(pgtest::host());
        m_services->settings.setMdp(pgtest::password());
        m_services->settings.setFraisPort(QStringLiteral("8"));
        m_services->store.addClientMatch(7, 1, configA());
        recordProductMatch(m_services->store, QStringLiteral("shop-a"), 1000, 1);
        // Shop A: orders 100 and 101 of customer 7; shop B: order 100 of customer 25 and 102.
        m_shopA->addOrder(orderJson(100, QStringLiteral("2024-03-05T10:00:00"), 7));
        m_shopA->addOrder(orderJson(101, QStringLiteral("2024-03-07T10:00:00"), 7));
        // The oldest order and the only cancelled one, so it is the last row of the list.
        // selectionKeys uses that row to check that it cannot be ticked.
        m_shopA->addOrder(orderJson(103, QStringLiteral("2024-03-01T10:00:00"), 7, [](QJsonObject &json) {
            json.insert(QStringLiteral("status"), QStringLiteral("cancelled"));
        }));
        const auto legacyLines = [](QJsonObject &json) {
            json.insert(QStringLiteral("line_items"),
                        QJsonArray{lineItem(1, QStringLiteral("Woo Single #1"), 93, 0, 1, 3)});
        };
        // Number 100 exists in both shops on purpose: a selection or a re-fetch that looked at the
        // number alone would mix up the two orders.
        m_shopB->addOrder(orderJson(100, QStringLiteral("2024-03-06T10:00:00"), 25, legacyLines));
        m_shopB->addOrder(orderJson(102, QStringLiteral("2024-03-04T10:00:00"), 25, legacyLines));
        // The shops are set before the model is made, so it starts with both of them.
        m_services->setShops({configA(), configB()});
        makeModel();
    }

    void cleanup()
    {
        // The model goes first, while the shops and services it works with still exist. The next
        // init replaces m_services, which must not happen under a live model.
        m_model.reset();
        m_shopA->stop();
        m_shopB->stop();
    }

    void shopLineAndCountButtons()
    {
        QCOMPARE(m_model->shopLine(), QStringLiteral("2 boutique(s) utilisée(s) pour cette liste."));
        QVERIFY(m_model->countButtonsEnabled());
        // The same model must notice that the shops are gone, without being created again.
        m_services->setShops({});
        QCOMPARE(m_model->shopLine(),
                 QStringLiteral("Aucune boutique WooCommerce complète n'est configurée dans Réglages."));
        QVERIFY(!m_model->countButtonsEnabled());
    }

    // Both shops' orders in one list, newest first; the same number in two
    // shops is two keys.
    void selectionKeys()
    {
        load();
        QStringList keys;
        for (const StoreOrder &order : m_model->networkManager().orders())
            keys << order.id();
        // Order by date across the shops: 7 March (A 101), 6 March (B 100), 5 March (A 100), 4
        // March (B 102), 1 March (A 103). The row numbers used further down depend on it.
        QCOMPARE(keys,
                 (QStringList{QStringLiteral("shop-a-101"), QStringLiteral("shop-b-100"), QStringLiteral("shop-a-100"),
                              QStringLiteral("shop-b-102"), QStringLiteral("shop-a-103")}));
        QCOMPARE(m_model->orderTable()->rowCount(), 5);
        tick(QStringLiteral("shop-a-100"));
        QCOMPARE(m_model->selectedOrders(), QSet<QString>{QStringLiteral("shop-a-100")});
        QVERIFY(m_model->afficheBoutonCreatFact());
        // The label follows the number of ticked orders: singular for one, plural from two, empty
        // for none. The button is shown under the same condition.
        QCOMPARE(m_model->libelleBoutonCreationFactures(), QStringLiteral("Création de la facture..."));
        tick(QStringLiteral("shop-b-100"));
        QCOMPARE(m_model->selectedOrders().size(), 2);
        QCOMPARE(m_model->libelleBoutonCreationFactures(), QStringLiteral("Création des factures..."));
        QVERIFY(m_model->isOrderSelected(*find(QStringLiteral("shop-b-100"))));
        tick(QStringLiteral("shop-b-100"));
        tick(QStringLiteral("shop-a-100"));
        QVERIFY(!m_model->afficheBoutonCreatFact());
        QCOMPARE(m_model->libelleBoutonCreationFactures(), QString());
        // The table ticks through the same action; a cancelled order cannot be ticked.
        OrderTableModel *table = m_model->orderTable();
        // Row 0 is shop-a-101. Nothing is ticked at this point, so the checked state read next can
        // only come from this setData.
        QVERIFY(table->setData(table->index(0, OrderTableModel::Facture), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(table->index(0, OrderTableModel::Facture).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(!table->setData(table->index(4, OrderTableModel::Facture), Qt::Checked, Qt::CheckStateRole));
        // The invalid value means that the cell has no checkbox at all, which differs from an
        // unticked one.
        QVERIFY(!table->index(4, OrderTableModel::Facture).data(Qt::CheckStateRole).isValid());
        QCOMPARE(table->index(4, OrderTableModel::Statut).data().toString(), QStringLiteral("annulé"));
        QCOMPARE(table->index(4, OrderTableModel::Statut).data(Qt::BackgroundRole).value<QBrush>().color(),
                 couleurs::rouge());
        QCOMPARE(table->index(0, OrderTableModel::Total).data().toString(), QStringLiteral("30.90 €"));
        QCOMPARE(table->index(0, OrderTableModel::Nom).data().toString(), QStringLiteral("Claire Martin"));
        // The shop column shows the host of the shop's address, and the fake shops run on the
        // local machine.
        QCOMPARE(table->index(0, OrderTableModel::Boutique).data().toString(), QStringLiteral("127.0.0.1"));
    }

    void reloadClearsTheSelection()
    {
        load();
        tick(QStringLiteral("shop-a-100"));
        m_model->reloadOrders(20);
        // Checked before the event loop runs again: the selection must be empty as soon as the
        // reload starts, not when the new list arrives. Otherwise keys of orders no longer listed
        // could be exported.
        QVERIFY(m_model->selectedOrders().isEmpty());
        QVERIFY(!m_model->afficheBoutonCreatFact());
        QVERIFY(m_model->estCharge());
        // Waits for the end of the load so that cleanup does not stop the shops in the middle of a
        // request.
        QTRY_VERIFY(!m_model->estCharge());
    }

    // Works on a separate table with two hand-made rows, so neither the list nor a load is
    // involved. The payment title is compared with its case: "Virement Bancaire" is coloured and
    // "virement bancaire" is not.
    void paymentColours()
    {
        OrderTableModel table;
        StoreOrder order = storeOrder(configA(), orderJson(1, QStringLiteral("2024-03-05T10:00:00"), 7));
        order.order.payment_method_title = QStringLiteral("Virement Bancaire");
        StoreOrder other = order;
        other.order.payment_method_title = QStringLiteral("virement bancaire");
        // With both names empty, the name column falls back to the company.
        other.order.billing.firstname.clear();
        other.order.billing.lastname.clear();
        other.order.billing.company = QStringLiteral("Atelier Martin");
        table.setOrders({order, other});
        QVERIFY(table.index(0, OrderTableModel::Paiement).data(Qt::BackgroundRole).isValid());
        QVERIFY(!table.index(1, OrderTableModel::Paiement).data(Qt::BackgroundRole).isValid());
        QCOMPARE(table.index(1, OrderTableModel::Nom).data().toString(), QStringLiteral("Atelier Martin"));
    }

    // The alert depends on how many shops the ticked orders come from: 0 asks for confirmation
    // within one shop, 2 warns about several. The value -1 means no alert, and 1 is the error
    // alert seen in the export tests.
    void creationAlerts()
    {
        load();
        tick(QStringLiteral("shop-a-100"));
        tick(QStringLiteral("shop-a-101"));
        m_model->requestInvoiceCreation();
        QCOMPARE(m_model->activeAlertId(), 0);
        QCOMPARE(lastDialog()->title, QStringLiteral("Confirmation"));
        QCOMPARE(lastDialog()->message,
                 QStringLiteral("Êtes-vous sûr de vouloir créer les factures Cogilog correspondant à ces commandes ?"));
        QCOMPARE(lastDialog()->buttons.at(0).text, QStringLiteral("Oui"));
        QCOMPARE(lastDialog()->buttons.at(1).text, QStringLiteral("Non"));
        // Counting restarts after the load, so the zero checked at the end proves that neither
        // refusal made a request to shop A.
        m_shopA->resetCounts();
        QVERIFY(m_services->dialogs.answer(QStringLiteral("Non")));
        QCOMPARE(m_model->activeAlertId(), -1);
        QVERIFY(!m_model->exportEnCours());
        // Refusing keeps the ticks: the orders of shop A are still selected, which is why adding
        // one of shop B leads to the multi-shop alert.
        tick(QStringLiteral("shop-b-100"));
        m_model->requestInvoiceCreation();
        QCOMPARE(m_model->activeAlertId(), 2);
        QCOMPARE(lastDialog()->title, QStringLiteral("Export multi-boutiques"));
        QCOMPARE(lastDialog()->buttons.at(0).text, QStringLiteral("Continuer"));
        QCOMPARE(lastDialog()->buttons.at(1).text, QStringLiteral("Annuler"));
        QVERIFY(m_services->dialogs.answer(QStringLiteral("Annuler")));
        QCOMPARE(m_shopA->requestCount(), 0);
    }

    // Two of three orders cannot be read again: the third is exported and
    // one alert names both.
    void refetchFailuresInOneAlert()
    {
        PGTEST_REQUIRE_SERVICE();
        load();
        tick(QStringLiteral("shop-a-100"));
        tick(QStringLiteral("shop-a-101"));
        tick(QStringLiteral("shop-b-100"));
        FakeShop::Fault gone;
        gone.path = QStringLiteral("/wp-json/wc/v3/orders/101");
        gone.status = 503;
        gone.body =
            QByteArrayLiteral(R"({"code":"maintenance","message":"Boutique en maintenance.","data":{"status":503}})");
        // The faults are added after the load, so the list itself arrives normally. They apply to
        // single orders, each on one server: order 100 of shop A stays readable although order 100
        // of shop B is broken.
        m_shopA->addFault(gone);
        FakeShop::Fault broken;
        broken.path = QStringLiteral("/wp-json/wc/v3/orders/100");
        broken.malformed = true;
        m_shopB->addFault(broken);
        QSignalSpy finished(m_model.get(), &VueFacturesWooModel::exportFinished);
        m_model->requestInvoiceCreation();
        // The ticked orders come from two shops, so the button to press is the one of the
        // multi-shop alert, not "Oui".
        QVERIFY(m_services->dialogs.answer(QStringLiteral("Continuer")));
        QVERIFY(finished.wait(15000));
        // The signal carries a value although two orders failed: a partial export still counts as
        // written.
        QVERIFY(finished.first().first().value<std::optional<QString>>().has_value());
        // The file is opened after exportFinished has been emitted, so the launcher has to be
        // waited for. The alert below is awaited for the same reason.
        QTRY_COMPARE(m_launcher->opened.size(), 1);
        QCOMPARE(m_launcher->opened.first(), QDir(m_documents->path()).filePath(QStringLiteral("MesFactures.txt")));
        QTRY_COMPARE(m_model->activeAlertId(), 1);
        const DialogRequest *alert = lastDialog();
        QCOMPARE(alert->title, QStringLiteral("Erreur d'export"));
        const QStringList lines = alert->message.split(u'\n');
        QCOMPARE(lines.size(), 2);
        // The status and the shop's own message, for the operator and the log.
        QVERIFY2(
            lines.contains(QStringLiteral("Commande 101 [127.0.0.1] : La boutique a répondu par une erreur HTTP 503 : "
                                          "Boutique en maintenance.")),
            qPrintable(alert->message));
        QVERIFY2(!alert->message.contains(QStringLiteral("erreur 0")), qPrintable(alert->message));
        // Both lines are compared by the prefix shared by 100 and 101, because the re-fetches run
        // side by side and the order of the failures is not fixed.
        QVERIFY(lines.at(0).startsWith(QStringLiteral("Commande 10")));
        QVERIFY(lines.at(1).startsWith(QStringLiteral("Commande 10")));
        const QString file = QString::fromUtf8(readFile(m_launcher->opened.first()));
        // Each exported order has one client block, so a count of 1 shows that the failed orders
        // left nothing in the file.
        QCOMPARE(file.count(QStringLiteral("**Gestion\tClients")), 1);
        QVERIFY(file.contains(QStringLiteral("\t1043")));
        const QString log = logText(m_services->logger);
        // The alert gathers both failures, while the log has an entry for each.
        QCOMPARE(log.count(QStringLiteral("Export factures : Commande ")), 2);
        QVERIFY(
            log.contains(QStringLiteral("Export factures : Commande 101 [127.0.0.1] : La boutique a répondu par une "
                                        "erreur HTTP 503 : Boutique en maintenance.")));
        QVERIFY(!log.contains(QStringLiteral("NetworkError")));
    }

    void emptySelection()
    {
        load();
        tick(QStringLiteral("shop-a-100"));
        // Clearing the ticks by a reload reaches the state in which an export is asked for with
        // nothing selected.
        m_model->reloadOrders(10); // the selection is emptied
        QTRY_VERIFY(!m_model->estCharge());
        QSignalSpy finished(m_model.get(), &VueFacturesWooModel::exportFinished);
        // Called directly, without the dialog. With nothing to fetch the signal may come during
        // the call itself, and then waiting for another would time out, so the count is looked at
        // first.
        m_model->exportSelectedOrders();
        QVERIFY(finished.count() == 1 || finished.wait(5000));
        QTRY_COMPARE(m_model->activeAlertId(), 1);
        QCOMPARE(lastDialog()->message,
                 QStringLiteral("Aucune commande n'a pu être récupérée. Vérifiez la connexion "
                                "WooCommerce ou les droits API."));
        QVERIFY(m_launcher->opened.isEmpty());
    }

    void writeFailureIsShown()
    {
        PGTEST_REQUIRE_SERVICE();
        // A folder that is never created inside the temporary one. The export must report it and
        // not create it.
        m_model->setDocumentsFolder(m_documents->filePath(QStringLiteral("absent")));
        load();
        tick(QStringLiteral("shop-a-100"));
        QSignalSpy finished(m_model.get(), &VueFacturesWooModel::exportFinished);
        // The database is needed even here, because the file's text has to be built before writing
        // it can fail.
        m_model->requestInvoiceCreation();
        QVERIFY(m_services->dialogs.answer(QStringLiteral("Oui")));
        QVERIFY(finished.wait(15000));
        QTRY_COMPARE(m_model->activeAlertId(), 1);
        QCOMPARE(lastDialog()->message, QStringLiteral("Échec écriture export: le dossier Documents est introuvable."));
        // The opening of a written file is posted with the end of the export.
        QVERIFY(drainQueuedWork());
        QVERIFY(m_launcher->opened.isEmpty());
    }

    void builderErrorIsShown()
    {
        PGTEST_REQUIRE_SERVICE();
        // Added before the load so that it is listed. Customer 31337 has no recorded match in shop
        // A, so the re-fetch succeeds and the failure comes later, when the client is looked up.
        m_shopA->addOrder(orderJson(104, QStringLiteral("2024-03-08T10:00:00"), 31337));
        load();
        tick(QStringLiteral("shop-a-104"));
        QSignalSpy finished(m_model.get(), &VueFacturesWooModel::exportFinished);
        m_model->requestInvoiceCreation();
        QVERIFY(m_services->dialogs.answer(QStringLiteral("Oui")));
        QVERIFY(finished.wait(15000));
        QTRY_COMPARE(m_model->activeAlertId(), 1);
        QVERIFY(
            lastDialog()->message.startsWith(QStringLiteral("Aucun client Cogilog n'a pu etre resolu pour le client "
                                                            "WooCommerce 31337 dans la boutique 127.0.0.1.")));
        QVERIFY(logText(m_services->logger).contains(QStringLiteral("Export factures : Aucun client Cogilog")));
        // The launcher must stay empty, and that only means something once queued work has run. An
        // opening still waiting in the queue would otherwise go unnoticed.
        QVERIFY(drainQueuedWork());
        QVERIFY(m_launcher->opened.isEmpty());
    }

    // 100 orders of 5 lines over 3 shops with 100 ms of latency: at most 6
    // re-fetches at a time, the file soon after, the GUI thread never held long.
    void largeExport()
    {
        PGTEST_REQUIRE_SERVICE();
        FakeShop shop;
        QVERIFY(shop.start());
        // Orders differ by the minute, from 10:00 to 10:33. Each has five lines, for products 90
        // to 94 in quantities 1 to 5.
        for (int i = 0; i < 34; ++i) {
            shop.addOrder(orderJson(5000 + i, QStringLiteral("2024-03-05T10:%1:00").arg(i, 2, 10, QLatin1Char('0')), 25,
                                    [i](QJsonObject &json) {
                                        QJsonArray lines;
                                        for (int l = 0; l < 5; ++l)
                                            lines.append(lineItem(l, QStringLiteral("Article"), 90 + l, 0, 1 + l, 3));
                                        json.insert(QStringLiteral("line_items"), lines);
                                        Q_UNUSED(i);
                                    }));
        }
        QList<WooStoreConfiguration> shops;
        // One server is registered under three shop identifiers. Its 34 orders are therefore
        // listed three times with different keys, which gives the 102 orders expected below, of
        // which the first 100 are ticked.
        for (int s = 1; s <= 3; ++s) {
            WooStoreConfiguration c = shop.storeConfiguration(QStringLiteral("s%1").arg(s));
            c.usesLegacyIdentifiers = true;
            shops << c;
        }
        m_services->setShops(shops);
        makeModel();
        load(50);
        const QList<StoreOrder> orders = m_model->networkManager().orders();
        QCOMPARE(orders.size(), 102);
        for (int i = 0; i < 100; ++i)
            m_model->toggleOrderSelection(orders.at(i));
        // Set after the load so that only the re-fetches are slowed and counted. At 6 at a time,
        // 100 orders take 17 rounds of 100 ms, or about 1.7 s, well within the 30 s allowed.
        shop.setLatency(100);
        shop.resetCounts();

        qint64 longestGap = 0;
        QElapsedTimer sinceTick;
        // The timer lives in the GUI thread and should fire about every 5 ms. When something holds
        // that thread the tick comes late, so the longest time between two ticks shows the longest
        // block.
        QTimer ticker;
        ticker.setInterval(5);
        connect(&ticker, &QTimer::timeout, this, [&] {
            longestGap = qMax(longestGap, sinceTick.elapsed());
            sinceTick.restart();
        });
        QElapsedTimer afterRefetch;
        QSignalSpy refetched(m_model.get(), &VueFacturesWooModel::refetchesFinished);
        // Starts the clock when the last order is back, so the time printed covers building and
        // writing the file but not the network.
        connect(m_model.get(), &VueFacturesWooModel::refetchesFinished, this, [&] { afterRefetch.start(); });
        QSignalSpy finished(m_model.get(), &VueFacturesWooModel::exportFinished);
        sinceTick.start();
        ticker.start();
        m_model->exportSelectedOrders();
        QVERIFY(finished.wait(30000));
        const qint64 writing = afterRefetch.elapsed();
        ticker.stop();
        QCOMPARE(refetched.first().first().toInt(), 100);
        // On failure the text of the last dialog is printed, as it holds the reason. It is tested
        // for null first because there may have been no dialog.
        QVERIFY2(
            finished.first().first().value<std::optional<QString>>().has_value(),
            qPrintable(m_services->dialogs.lastRequest() ? m_services->dialogs.lastRequest()->message : QString()));
        // Exactly one request for each ticked order: no repeats, and nothing for the two orders
        // left unticked.
        QCOMPARE(shop.requestCount(), 100);
        // Equality checks both sides: the limit is not exceeded, and it is reached, which the
        // latency makes possible by keeping requests open long enough to overlap.
        QCOMPARE(shop.maxConcurrentRequests(), VueFacturesWooModel::maxRefetchesInFlight);
        // Timings depend on the machine's load (the suite runs its tests side
        // by side): printed, not asserted. Alone here, the file takes well
        // under 2 s after the re-fetch and the GUI thread never waits 50 ms.
        qInfo("export of 100 orders: file written %lld ms after the re-fetch, longest GUI-thread gap %lld ms", writing,
              longestGap);
        const QString file =
            QString::fromUtf8(readFile(QDir(m_documents->path()).filePath(QStringLiteral("MesFactures.txt"))));
        QCOMPARE(file.count(QStringLiteral("**Gestion\tClients")), 100);
        // Numbers follow on without a gap: the first is 1043, as in refetchFailuresInOneAlert, so
        // the hundredth is 1043 + 99 = 1142. The line feed pins it to the last field of the
        // invoice line.
        QVERIFY(file.contains(QStringLiteral("\t1142\n")));
        // This server is local to the test, and cleanup only stops the two member shops.
        shop.stop();
    }

    // Each reload appends the categories after those already listed.
    void clientCategoriesGrow()
    {
        PGTEST_REQUIRE_SERVICE();
        // Before any load the list holds just the prompt entry. Each load then adds the three
        // categories of the test database: 1, 4, 7. The prompt is not added again.
        QCOMPARE(m_model->categoriesClients().size(), 1);
        QCOMPARE(m_model->categoriesClients().first().nom, QStringLiteral("Choisir une catégorie"));
        QSignalSpy changed(m_model.get(), &VueFacturesWooModel::categoriesClientsChanged);
        m_model->chargerCategoriesClientsFactures();
        QVERIFY(changed.wait(10000));
        QCOMPARE(m_model->categoriesClients().size(), 4);
        m_model->chargerCategoriesClientsFactures();
        QVERIFY(changed.wait(10000));
        QCOMPARE(m_model->categoriesClients().size(), 7);
        QCOMPARE(m_model->categoriesClients().at(6).nom, QStringLiteral("Revendeurs – export"));
        // Makes the next load fail. It must leave the seven entries alone, so there is no change
        // to wait for, and the test waits for categoriesClientsLoaded, which is emitted on failure
        // too.
        m_services->settings.setMdp(QStringLiteral("mauvais-mot-de-passe"));
        m_model->setCogilogOpener({});
        QSignalSpy done(m_model.get(), &VueFacturesWooModel::categoriesClientsLoaded);
        m_model->chargerCategoriesClientsFactures();
        QVERIFY(done.wait(30000));
        QCOMPARE(m_model->categoriesClients().size(), 7);
    }
};

// The application object created here runs the event loop that the spies, the fake shops and the
// posted work depend on. The include below is needed because the Q_OBJECT class is defined in a
// source file.
QTEST_MAIN(TestVueFacturesWooModel)
#include "tst_vue_factures_woo_model.moc"
