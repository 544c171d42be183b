#include "app/windows/application.h"

#include "app/app_settings.h"
#include "app/windows/main_window.h"
#include "app/windows/preferences_view.h"
#include "app/services.h"
#include "cogilog/server_detection.h"

TavelinApplication::TavelinApplication(Services &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_settings(services.settings)
{
}

void TavelinApplication::start()
{
    m_startUp.start<std::optional<QString>>([](const RunContext &) { return detecterHotePostgres(); },
                                            [this](const RunResult<std::optional<QString>> &result) {
                                                start(result.ok() ? *result.value : std::nullopt);
                                            });
}

void TavelinApplication::start(const std::function<std::optional<QString>()> &detectServer)
{
    start(detectServer ? detectServer() : std::nullopt);
}

void TavelinApplication::start(const std::optional<QString> &detectedServer)
{
    m_settings.loadAtStartUp(detectedServer);
    openWindow();
}

MainWindow *TavelinApplication::openWindow()
{
    auto *window = new MainWindow(m_services, m_state);
    connect(window, &MainWindow::newWindowRequested, this, [this] { openWindow(); });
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
