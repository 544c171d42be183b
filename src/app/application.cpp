/*
 * Loads the settings, then opens windows that all share one set of services and one AppState. A
 * window can ask for another through its signal, which leads back to openWindow.
 */
#include "app/application.h"

#include "app/app_settings.h"
#include "app/main_window.h"
#include "app/preferences_view.h"
#include "app/services.h"

TavelinApplication::TavelinApplication(Services &services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_settings(services.settings)
{
}

void TavelinApplication::start()
{
    m_settings.loadAtStartUp();
    openWindow();
}

void TavelinApplication::start(const std::function<std::optional<QString>()> &detectServer)
{
    // Comes before the window, which is thus built on the loaded settings.
    m_settings.loadAtStartUp(detectServer);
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
    // A QPointer turns null when its window is destroyed, so such entries are skipped; a window
    // merely hidden is still returned.
    for (const QPointer<MainWindow> &w : m_windows)
        if (w)
            open.append(w.data());
    return open;
}
