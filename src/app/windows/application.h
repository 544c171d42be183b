#pragma once

#include "app/app_state.h"
#include "platform/run.h"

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
    // The detection of the local Cogilog server runs on the start-up run, off
    // the GUI thread (bounded by its time-out); the settings load and the
    // window follow when it ends. The second form takes the detection's
    // result from the given function, at once (tests).
    // When another running program holds the store, only says so (the program
    // ends when the operator closes the message); an unusable store is
    // reported over the window, at start and when found damaged later.
    void start();
    void start(const std::function<std::optional<QString>()> &detectServer);
    void start(const std::optional<QString> &detectedServer);

    // The start-up run (the server detection).
    Run &startUpRun() { return m_startUp; }

    MainWindow *openWindow();
    QList<MainWindow *> windows() const;

    AppState &state() { return m_state; }

private:
    bool refuseSecondInstance();
    void watchStore();

    Services &m_services;
    AppSettings &m_settings;
    AppState m_state;
    Run m_startUp;
    QList<QPointer<MainWindow>> m_windows;
};
