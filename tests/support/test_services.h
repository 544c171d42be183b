#pragma once

// The program's services for one test: a store on a temporary file (logging
// to the private log and reading the test settings' shops), settings kept in
// an in-memory secret store, a private log folder, recording dialogs, a shop
// client and a recording desktop. Nothing global is touched.

#include "app/app_settings.h"
#include "app/dialogs.h"
#include "app/file_logger.h"
#include "app/services.h"
#include "platform/memory_secret_store.h"
#include "screens/matching/matching_runs.h"
#include "store/database_manager.h"
#include "support/recording_desktop.h"
#include "woocommerce/shop_client.h"

#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

class TestServices {
public:
    TestServices()
        : secrets(std::make_shared<MemorySecretStore>())
        , logger(dir.filePath(QStringLiteral("Logs")))
        , settings(&logger)
        , store(dir.filePath(QStringLiteral("tavelin.sqlite")), &logger, StoreShops::of(settings))
        , services{settings, store, logger, dialogs, shop, runs, desktop}
    {
        settings.setKeychainStorage(secrets, QStringLiteral("TavelinTest"));
    }

    // Work still running on the pool (a screen's Cogilog read, say) uses
    // these services until it ends.
    ~TestServices() { QThreadPool::globalInstance()->waitForDone(); }

    // The shops of the settings; the first one becomes the active shop.
    void setShops(const QList<WooStoreConfiguration> &shops)
    {
        settings.updateStores(shops, shops.isEmpty() ? std::nullopt : std::optional<QString>(shops.first().id));
    }

    QTemporaryDir dir;
    std::shared_ptr<MemorySecretStore> secrets;
    FileLogger logger;
    AppSettings settings;
    DatabaseManager store;
    RecordingDialogs dialogs;
    ShopClient shop;
    MatchingRuns runs;
    RecordingDesktop desktop;
    Services services;
};
