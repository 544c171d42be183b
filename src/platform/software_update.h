#pragma once

#include <QString>

// The operator's request for a software update. No update service exists on
// this platform: the check gives what the operator is told, and the caller
// shows it through the dialog seam.
struct SoftwareUpdateNotice {
    QString title;
    QString message;
};

QString softwareUpdateUnavailableMessage();
SoftwareUpdateNotice checkForUpdates();
