#include "platform/desktop.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrl>

void ouvrirDossierDocuments()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    if (locations.isEmpty())
        return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(locations.first()));
}
