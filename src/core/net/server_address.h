#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>

class ServerModel;

// The program's server base URL: every API path is appended to it, and only
// its origin is sent the stored login cookie. The URL held in the server
// model when it is not empty, else the stored coordinator URL, else the
// default server (a setting), which is then kept in the model. ApiService
// (getServerUrl and the seams it offers the shell) and HttpService both read
// it here.
class ServerAddress {
public:
    static QCoro::Task<QString> get();

    // The process-wide server URL holder; a fallback holder of this file's
    // own while none is provided (or the provider gives none).
    static void setServerModelProvider(std::function<ServerModel *()> provider);
    static ServerModel *serverModel();
    // The stored server URL row ("" when none).
    static void setStoredServerUrlReader(std::function<QCoro::Task<QString>()> reader);
    // The public service's base URL (a setting).
    static void setDefaultServerUrl(const QString &url);
    static QString defaultServerUrl();
    // Back to the defaults (tests).
    static void resetForTest();
};
