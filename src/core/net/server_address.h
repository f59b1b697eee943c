#pragma once

#include "base/live_instance.h"
#include "net/records/server_model.h"

#include <QCoroTask>
#include <QString>

// The program's server base URL: every API path is appended to it, and only
// its origin is sent the stored login cookie. The URL held in the server
// model when it is not empty, else the stored server URL, else the default
// server (a setting), which is then kept in the model. ApiService
// (getServerUrl and the settings it offers the shell) and HttpService both
// read it here.
//
// The one live ServerAddress (CoreServices owns it) holds the settings and a
// server URL holder of its own for a program that gives none through the
// core's ports (CorePorts::serverModel, CorePorts::storedServerUrl).
class ServerAddress : public LiveInstance<ServerAddress> {
public:
    ServerAddress();
    ~ServerAddress();

    static QCoro::Task<QString> get();

    // The program's server URL holder, else the live ServerAddress's own.
    static ServerModel *serverModel();
    // The public service's base URL (a setting).
    static void setDefaultServerUrl(const QString &url);
    static QString defaultServerUrl();
    // Where feedback is sent (a setting).
    static void setFeedbackUrl(const QString &url);
    static QString feedbackUrl();
    // False while the feedback address is still the built-in example.
    static bool feedbackUrlSet();

private:
    // The live ServerAddress; a program that has none is not set up.
    static ServerAddress &current();

    ServerModel m_model;
    QString m_defaultServer;
    QString m_feedbackUrl;
};
