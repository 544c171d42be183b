/*
 * Keeps one About window for the whole program and replaces its content each time it is asked for.
 * showAboutWindow() creates the window if there is none, swaps in a new AboutView built from the
 * current build information, centres the window and brings it forward. The window is reached
 * through a single guarded pointer, which aboutWindow() also reads. Closing hides the window, so
 * the next call finds it again.
 */
#include "app/windows/about_window.h"

#include "app/app_info.h"
#include "app/couleurs.h"
#include "platform/desktop.h"
#include "widgets/icons.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The static is created on the first call. A QPointer turns null by itself if the window is
// destroyed, and showAboutWindow() then builds another.
QPointer<QWidget> &aboutWindowPointer()
{
    static QPointer<QWidget> window;
    return window;
}

void centre(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // frameGeometry() and move() both work with the outer frame, title bar included, so the corner
    // computed here can be passed on as it is.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void setContent(QWidget *window, Desktop &desktop)
{
    // A widget accepts no second layout while it has one, so the old one must be emptied and
    // deleted first. Deleting a layout item does not delete its widget, hence the widget goes
    // before the item that leads to it.
    if (QLayout *old = window->layout()) {
        while (QLayoutItem *item = old->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        delete old;
    }
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AboutView(app_info::buildInformation(), desktop, window), 0, Qt::AlignTop | Qt::AlignHCenter);
}

} // namespace

AboutView::AboutView(const QVariantMap &info, Desktop &desktop, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AboutView"));
    setFixedWidth(480);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *icon = new QLabel(this);
    icon->setPixmap(icons::applicationIcon().pixmap(64, 64));
    icon->setFixedSize(64, 64);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto *names = new QVBoxLayout;
    auto *name = new QLabel(app_info::appDisplayName(info), this);
    name->setObjectName(QStringLiteral("appName"));
    QFont f = name->font();
    f.setPointSizeF(f.pointSizeF() * 1.35);
    f.setBold(true);
    name->setFont(f);
    auto *version = new QLabel(app_info::versionLine(info), this);
    version->setObjectName(QStringLiteral("appVersion"));
    QPalette pal = version->palette();
    pal.setColor(QPalette::WindowText, couleurs::texteSecondaire());
    version->setPalette(pal);
    names->addWidget(name);
    names->addWidget(version);
    header->addLayout(names, 1);
    stack->addLayout(header);

    stack->addSpacing(6);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    stack->addWidget(divider);

    auto *supportRow = new QHBoxLayout;
    supportRow->setSpacing(10);
    auto *support = new QPushButton(QStringLiteral("Site support"), this);
    support->setObjectName(QStringLiteral("Site support"));
    supportRow->addWidget(support);
    supportRow->addStretch(1);
    stack->addLayout(supportRow);

    auto *closeRow = new QHBoxLayout;
    closeRow->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Fermer"), this);
    close->setObjectName(QStringLiteral("Fermer"));
    closeRow->addWidget(close);
    stack->addLayout(closeRow);

    // The caller passes a temporary map, gone long before a click, so the lambda holds its own
    // copy. The desktop is captured by reference and must outlive the view.
    const QVariantMap infoCopy = info;
    connect(support, &QPushButton::clicked, this, [infoCopy, &desktop] {
        if (const auto url = app_info::supportSiteURL(infoCopy))
            desktop.openLink(*url);
    });
    // window() is the top-level window around the view, so the button closes that and not just the
    // view.
    connect(close, &QPushButton::clicked, this, [this] {
        if (QWidget *w = window())
            w->close();
    });
}

QWidget *aboutWindow()
{
    return aboutWindowPointer().data();
}

void showAboutWindow(Desktop &desktop)
{
    QPointer<QWidget> &window = aboutWindowPointer();
    if (!window) {
        window = new QWidget(nullptr,
                             Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
        window->setObjectName(QStringLiteral("AboutWindow"));
        window->setWindowTitle(QStringLiteral("À propos de Tavelin"));
        window->setWindowIcon(icons::applicationIcon());
        window->setFixedSize(500, 320);
        // Closing only hides it; it does not keep the application running.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->setAttribute(Qt::WA_QuitOnClose, false);
    }
    // On a window already visible show() changes nothing; raise() and activateWindow() are what
    // bring it forward.
    setContent(window, desktop);
    centre(window);
    window->show();
    window->raise();
    window->activateWindow();
}
