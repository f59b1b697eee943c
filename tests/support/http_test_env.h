#pragma once

#include "net/api_service.h"
#include "net/http_service.h"
#include "platform/system_proxy.h"

#include <QtGlobal>

// Connections go direct: no proxy from the environment or the system switch.
// (The HTTP layer's state, the server address and its settings are the
// test's core's: see TestCore.)
inline void connectDirectly()
{
    for (const char *name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
        qunsetenv(name);
    SystemProxy::set(false, QString());
}
