/*
 * Takes the program from launch to its first window, then keeps track of the windows. start()
 * turns away a second instance, has the server detected on a background run, and only then loads
 * the settings, opens a window and begins watching the store. Every window shares the same
 * services and the same AppState.
 */
#include "app/windows/application.h"

#include "app/app_settings.h"
#include "app/dialogs.h"
#include "app/file_logger.h"
#include "app/services.h"
#include "app/windows/main_window.h"
#include "app/windows/preferences_view.h"
#include "cogilog/server_detection.h"
#include "store/database_manager.h"

#include <QCoreApplication>

TavelinApplication::TavelinApplication(Services &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_settings(services.settings)
{ }

void TavelinApplication::start()
{
    // A second program on the same store starts nothing, not even the detection.
    if (refuseSecondInstance())
        return;
    // The first function runs off the GUI thread and uses nothing of this object. The second gets
    // its result; a failed run counts as no server found.
    m_startUp.start<std::optional<QString>>(
        [](const RunContext &) { return detecterHotePostgres(); },
        [this](const RunResult<std::optional<QString>> &result) { start(result.ok() ? *result.value : std::nullopt); });
}

void TavelinApplication::start(const std::function<std::optional<QString>()> &detectServer)
{
    if (refuseSecondInstance())
        return;
    start(detectServer ? detectServer() : std::nullopt);
}

void TavelinApplication::start(const std::optional<QString> &detectedServer)
{
    // The settings come before the window that shows them, and the store is watched last so that
    // its alert has a window to lie over.
    m_settings.loadAtStartUp(detectedServer);
    openWindow();
    watchStore();
}

bool TavelinApplication::refuseSecondInstance()
{
    DatabaseManager &store = m_services.store;
    if (!store.isOpenElsewhere())
        return false;
    // Nothing else starts: no settings read, no window, the store untouched.
    m_services.dialogs.alert(
        QStringLiteral("Tavelin est déjà ouvert"), store.unavailableMessage(), [] { QCoreApplication::quit(); },
        DialogRequest::Kind::Information);
    return true;
}

void TavelinApplication::watchStore()
{
    DatabaseManager &store = m_services.store;
    const QString title = QStringLiteral("Base locale indisponible");
    const auto report = [this, title](const QString &message) {
        m_services.logger.log(QStringLiteral("ERROR"), message);
        m_services.dialogs.alert(title, message, {}, DialogRequest::Kind::Critical);
    };
    connect(&store, &DatabaseManager::becameUnavailable, this, report);
    // A store that failed before the connection above sends no signal here, so its message is
    // reported directly.
    if (!store.isOpen() && !store.unavailableMessage().isEmpty())
        report(store.unavailableMessage());
}

MainWindow *TavelinApplication::openWindow()
{
    auto *window = new MainWindow(m_services, m_state);
    connect(window, &MainWindow::newWindowRequested, this, [this] { openWindow(); });
    // Windows delete themselves on closing; their entries then turn null and windows() skips them.
    m_windows.append(window);
    window->resize(MainWindow::minimumWidth, MainWindow::minimumHeight);
    window->show();
    return window;
}

QList<MainWindow *> TavelinApplication::windows() const
{
    QList<MainWindow *> open;
    for (const QPointer<MainWindow> &w : m_windows)
        if (w)
            open.append(w.data());
    return open;
}
