#pragma once

// The network object every shop request goes through. Its type is Qt's; the
// rest of the program names it NetworkSession and builds it here only.

#include <QNetworkAccessManager>

class QObject;

using NetworkSession = QNetworkAccessManager;

// A network session owned by `parent`. TLS settings are chosen per request by
// its user, with peer verification always on.
NetworkSession *newNetworkSession(QObject *parent);
