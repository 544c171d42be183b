#pragma once

#include <QVariantMap>
#include <QWidget>

class Desktop;

// The content of the About window: icon, name, version and build, "Site
// support" (opened on the desktop) and "Fermer". The texts are read afresh
// each time one is built.
class AboutView : public QWidget {
    Q_OBJECT

public:
    AboutView(const QVariantMap &info, Desktop &desktop, QWidget *parent = nullptr);
};

// Opens the one About window, or brings it forward with its content rebuilt,
// centred on the screen.
void showAboutWindow(Desktop &desktop);

// The About window in use, or null before the first showAboutWindow().
QWidget *aboutWindow();
