/*
 * Answers whether the system has a connection, leaning to yes when it cannot tell.
 */
#include "app/session/connectivity.h"

#include <QNetworkInformation>

QCoro::Task<bool> Connectivity::check()
{
    Connectivity *checker = live();
    if (!checker)
        co_return true;
    co_return co_await checker->isConnected();
}

QCoro::Task<bool> SystemConnectivity::isConnected()
{
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        co_return true;
    // Only Disconnected gives false; local, site and unknown reachability count as connected.
    co_return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}
