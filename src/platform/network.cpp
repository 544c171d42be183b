/*
 * Builds the session as a plain QNetworkAccessManager, deleted with its parent.
 */
#include "platform/network.h"

NetworkSession *newNetworkSession(QObject *parent)
{
    return new QNetworkAccessManager(parent);
}
