/*
 * Assembles a main window from its central view, toolbar and menus, and governs two things that
 * depend on shared state. The settings sheet follows a flag in AppSettings: presentSheetIfAsked()
 * opens or closes it whenever the flag changes or the window is shown. Closing is held back by
 * closeEvent() when it would abandon a run; the question is answered later through callbacks, and
 * a yes closes the window a second time.
 */
#include "app/windows/main_window.h"

#include "app/app_settings.h"
#include "app/dialogs.h"
#include "app/services.h"
#include "app/windows/about_window.h"
#include "app/windows/preferences_view.h"
#include "app/windows/toolbar_view.h"
#include "app/windows/vue_principale.h"
#include "platform/software_update.h"
#include "screens/matching/matching_runs.h"
#include "store/database_manager.h"
#include "widgets/icons.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QTimer>
#include <QToolBar>

MainWindow::MainWindow(Services &services, AppState &state, QWidget *parent)
    : QMainWindow(parent)
    , m_settings(services.settings)
    , m_dialogs(services.dialogs, this)
    , m_runs(services.runs)
    , m_activity(services.store.activity())
    , m_vue(new VuePrincipale(services, state, this))
    , m_toolbar(new ToolbarView(services.settings, state, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tavelin"));
    setWindowIcon(icons::applicationIcon());
    setMinimumSize(minimumWidth, minimumHeight);
    setCentralWidget(m_vue);

    auto *bar = new QToolBar(QStringLiteral("Barre d'outils"), this);
    bar->setMovable(false);
    bar->setFloatable(false);
    // Hidden so that no menu offers to remove the toolbar.
    bar->toggleViewAction()->setVisible(false);
    bar->addWidget(m_toolbar);
    addToolBar(Qt::TopToolBarArea, bar);
    setContextMenuPolicy(Qt::NoContextMenu);

    // The application menu, then the window commands.
    QMenu *appMenu = menuBar()->addMenu(QStringLiteral("Tavelin"));
    QAction *about = appMenu->addAction(QStringLiteral("À propos de Tavelin"));
    about->setMenuRole(QAction::AboutRole);
    // Captures the desktop itself, not the window's constructor argument, so the lambda depends
    // only on the desktop outliving the window.
    connect(about, &QAction::triggered, this, [&desktop = services.desktop] { showAboutWindow(desktop); });
    QAction *update = appMenu->addAction(QStringLiteral("Rechercher une mise à jour..."));
    update->setMenuRole(QAction::ApplicationSpecificRole);
    connect(update, &QAction::triggered, this, [this] {
        const SoftwareUpdateNotice notice = checkForUpdates();
        m_dialogs.alert(notice.title, notice.message, {}, DialogRequest::Kind::Information);
    });
    appMenu->addSeparator();
    QAction *quit = appMenu->addAction(QStringLiteral("Quitter Tavelin"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    // Closing the windows sends each one through closeEvent(). With two main windows open during a
    // run, the first closes quietly and the second asks.
    connect(quit, &QAction::triggered, this, [] { QApplication::closeAllWindows(); });

    QMenu *windowMenu = menuBar()->addMenu(QStringLiteral("Fenêtre"));
    QAction *newWindow = windowMenu->addAction(QStringLiteral("Nouvelle fenêtre"));
    newWindow->setShortcut(QKeySequence::New);
    connect(newWindow, &QAction::triggered, this, &MainWindow::newWindowRequested);
    QAction *close = windowMenu->addAction(QStringLiteral("Fermer la fenêtre"));
    close->setShortcut(QKeySequence::Close);
    connect(close, &QAction::triggered, this, &QWidget::close);

    connect(&m_settings, &AppSettings::afficherPreferencesViewChanged, this, &MainWindow::presentSheetIfAsked);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Once the window is up, the sheet opens over it if the settings ask.
    QTimer::singleShot(0, this, &MainWindow::presentSheetIfAsked);
}

bool MainWindow::closingAbandonsRun() const
{
    // Either kind of activity is enough to go on; with both idle, closing costs nothing.
    if (!m_runs.isBusy() && !m_activity.isBusy())
        return false;
    // Another visible main window keeps the program alive, and the run with it. A hidden one
    // doesn't count.
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget != this && qobject_cast<MainWindow *>(widget) && widget->isVisible())
            return false;
    return true;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // After a yes, the flag lets the second close() through; without it the question would come
    // back for as long as the run lasts.
    if (m_abandonConfirmed || !closingAbandonsRun()) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The event has to be refused now because the answer arrives after this method has returned.
    // Further attempts to close while the question is open stop at m_asking.
    event->ignore();
    if (m_asking)
        return;
    m_asking = true;
    // The window may be gone when the answer comes, so the callbacks check a guarded pointer
    // instead of using this.
    QPointer<MainWindow> self(this);
    m_dialogs.confirm(
        QStringLiteral("Rapprochement en cours"),
        QStringLiteral("Un rapprochement ou une réinitialisation est en cours. En quittant maintenant, il est "
                       "abandonné : les boutiques qui n'ont pas encore été traitées gardent leurs données et leurs "
                       "correspondances enregistrées. Quitter Tavelin quand même ?"),
        QStringLiteral("Quitter"), QStringLiteral("Continuer le traitement"),
        [self] {
            if (!self)
                return;
            self->m_asking = false;
            self->m_abandonConfirmed = true;
            self->close();
        },
        [self] {
            if (self)
                self->m_asking = false;
        },
        true);
}

void MainWindow::presentSheetIfAsked()
{
    const bool wanted = m_settings.afficherPreferencesView();
    // Since m_sheet is a guarded pointer, it turns null once the closed sheet is deleted, and a
    // new one can then be opened. While it is set, repeated signals or show events open no second
    // sheet.
    if (wanted && !m_sheet && isVisible()) {
        m_sheet = new PreferencesView(m_settings, this);
        m_sheet->setAttribute(Qt::WA_DeleteOnClose);
        // Closing the sheet, in any way, sets the shared flag back.
        connect(m_sheet, &QDialog::finished, this, [this] {
            // When lowering the flag is what closed the sheet, it is already down and is not
            // written again.
            if (m_settings.afficherPreferencesView())
                m_settings.setAfficherPreferencesView(false);
        });
        m_sheet->open();
    } else if (!wanted && m_sheet) {
        m_sheet->reject();
    }
}
