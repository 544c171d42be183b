#pragma once

#include <QString>

class QWidget;

// The operator's request for a software update. No update service exists on
// this platform: the operator is told so.
QString softwareUpdateUnavailableMessage();
void checkForUpdates(QWidget *parent = nullptr);
