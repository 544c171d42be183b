/*
 * Returns a fixed French title and text to whoever asks for an update; nothing is contacted,
 * compared or downloaded.
 */
#include "platform/software_update.h"

QString softwareUpdateUnavailableMessage()
{
    return QStringLiteral("Aucun service de mise à jour n'est disponible sur ce système. "
                          "Pour mettre Tavelin à jour, installez sa nouvelle version.");
}

SoftwareUpdateNotice checkForUpdates()
{
    return {QStringLiteral("Rechercher une mise à jour"), softwareUpdateUnavailableMessage()};
}
