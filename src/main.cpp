#include "app/app_settings.h"
#include "app/file_logger.h"
#include "app/services.h"
#include "app/windows/application.h"
#include "app/windows/qt_dialogs.h"
#include "platform/desktop.h"
#include "screens/matching/matching_runs.h"
#include "store/database_manager.h"
#include "widgets/icons.h"
#include "woocommerce/shop_client.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavelin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavelin"));
    QApplication::setWindowIcon(icons::applicationIcon());
    // The program ends when its last main window closes.
    QApplication::setQuitOnLastWindowClosed(true);

    // The composition root: the only place that reaches the shared instances.
    QtDialogs dialogs;
    ShopClient shop;
    MatchingRuns runs;
    SystemDesktop desktop;
    Services services{
        AppSettings::shared(), DatabaseManager::shared(), FileLogger::shared(), dialogs, shop, runs, desktop};

    TavelinApplication tavelin(services);
    tavelin.start();
    const int code = app.exec();
    // The last settings saved reach the keychain before the program ends.
    AppSettings::shared().waitForSaves();
    return code;
}
