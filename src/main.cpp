#include "app/app_settings.h"
#include "app/application.h"
#include "app/icons.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavelin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tavelin"));
    QApplication::setWindowIcon(icons::applicationIcon());
    // The program ends when its last main window closes.
    QApplication::setQuitOnLastWindowClosed(true);

    TavelinApplication tavelin(AppSettings::shared());
    tavelin.start();
    return app.exec();
}
