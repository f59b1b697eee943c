/*
 * Keeps the proxy switch and server text in two process-wide statics, which read() and set() both
 * overwrite as a pair, so the later call wins.
 */
#include "platform/system_proxy.h"

#include <QtGlobal>

bool SystemProxy::systemProxyEnabled = false;
QString SystemProxy::systemProxyServer;

void SystemProxy::read()
{
    const QString enabled = qEnvironmentVariable("FOLVANEX_PROXY_ENABLE").trimmed().toLower();
    systemProxyEnabled = enabled == QLatin1String("1") || enabled == QLatin1String("true");
    systemProxyServer = qEnvironmentVariable("FOLVANEX_PROXY_SERVER").trimmed();
}

void SystemProxy::set(bool enabled, const QString &server)
{
    systemProxyEnabled = enabled;
    systemProxyServer = server;
}
