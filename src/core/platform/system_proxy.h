#pragma once

#include <QString>

// The operating system's proxy switch and proxy server text, read once at
// start. Linux has no single system switch, so the values come from the
// program's own environment variables FOLVANEX_PROXY_ENABLE ("1" or "true")
// and FOLVANEX_PROXY_SERVER (Windows form: "host:port" for every protocol,
// or "http=host:port;https=host:port;..."), or are set by the shell.
class SystemProxy {
public:
    static bool systemProxyEnabled;
    static QString systemProxyServer;

    // Reads both values from the environment (start-up).
    static void read();
    static void set(bool enabled, const QString &server);
};
