#pragma once

#include "app/dialogs.h"

#include <QMainWindow>
#include <QPointer>

class AppSettings;
class MatchingRuns;
class StoreActivity;
struct Services;
class AppState;
class PreferencesView;
class ToolbarView;
class VuePrincipale;

// One main window: its own main view, the shared toolbar actions, and the
// settings sheet presented while the shared flag asks for it.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 1400;
    static constexpr int minimumHeight = 800;

    MainWindow(Services &services, AppState &state, QWidget *parent = nullptr);

    VuePrincipale *vuePrincipale() const { return m_vue; }
    ToolbarView *toolbarView() const { return m_toolbar; }
    PreferencesView *preferencesSheet() const { return m_sheet.data(); }

    // Whether closing this window would end the program while a matching run
    // or reset is under way (it is the last main window).
    bool closingAbandonsRun() const;

signals:
    void newWindowRequested();

protected:
    void showEvent(QShowEvent *event) override;
    // The last window asks before a run under way is abandoned.
    void closeEvent(QCloseEvent *event) override;

private:
    void presentSheetIfAsked();

    AppSettings &m_settings;
    // The alerts of the window's own menu commands go over it.
    ScreenDialogs m_dialogs;
    MatchingRuns &m_runs;
    StoreActivity &m_activity;
    bool m_abandonConfirmed = false;
    bool m_asking = false;
    VuePrincipale *m_vue;
    ToolbarView *m_toolbar;
    QPointer<PreferencesView> m_sheet;
};
