#pragma once

#include <QVariantMap>
#include <QWidget>

// The content of the About window: icon, name, version and build, "Site
// support" and "Fermer". The texts are read afresh each time one is built.
class AboutView : public QWidget {
    Q_OBJECT

public:
    explicit AboutView(const QVariantMap &info, QWidget *parent = nullptr);
};

// Opens the one About window, or brings it forward with its content rebuilt,
// centred on the screen.
void showAboutWindow();

// The About window in use, or null before the first showAboutWindow().
QWidget *aboutWindow();
