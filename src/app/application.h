#pragma once

#include "app/app_state.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class AppSettings;
class MainWindow;
struct Services;

// The application's long-lived objects: the screen flags and the settings
// shared by every window, and the windows themselves.
class TavelinApplication : public QObject {
    Q_OBJECT

public:
    explicit TavelinApplication(Services &services, QObject *parent = nullptr);

    // Loads the settings (server detection, then the keychain) and opens the
    // first window; the settings sheet opens over it when no shop is complete.
    // When another running program holds the store, only says so (the program
    // ends when the operator closes the message); an unusable store is
    // reported over the window, at start and when found damaged later.
    void start();
    void start(const std::function<std::optional<QString>()> &detectServer);

    MainWindow *openWindow();
    QList<MainWindow *> windows() const;

    AppState &state() { return m_state; }
    AppSettings &settings() { return m_settings; }
    Services &services() { return m_services; }

private:
    bool refuseSecondInstance();
    void watchStore();

    Services &m_services;
    AppSettings &m_settings;
    AppState m_state;
    QList<QPointer<MainWindow>> m_windows;
};
