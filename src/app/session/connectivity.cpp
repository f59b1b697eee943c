#include "app/session/connectivity.h"

#include <QNetworkInformation>

namespace {
std::shared_ptr<Connectivity> &slot()
{
    static std::shared_ptr<Connectivity> checker;
    return checker;
}
} // namespace

Connectivity &Connectivity::instance()
{
    if (!slot())
        slot() = std::make_shared<SystemConnectivity>();
    return *slot();
}

void Connectivity::install(std::shared_ptr<Connectivity> checker) { slot() = std::move(checker); }

QCoro::Task<bool> SystemConnectivity::isConnected()
{
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadDefaultBackend();
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info)
        co_return true;
    co_return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}
