#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavelin"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tavelin"));
    window.resize(1400, 800);
    window.show();
    return app.exec();
}
