#include "platform/software_update.h"

#include <QMessageBox>

QString softwareUpdateUnavailableMessage()
{
    return QStringLiteral("Aucun service de mise à jour n'est disponible sur ce système. "
                          "Pour mettre Tavelin à jour, installez sa nouvelle version.");
}

void checkForUpdates(QWidget *parent)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Rechercher une mise à jour"),
                    softwareUpdateUnavailableMessage(), QMessageBox::Ok, parent);
    box.exec();
}
