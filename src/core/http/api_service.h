#pragma once

#include "http/http_service.h"
#include "http/response_bean.h"
#include "http/server_model.h"
#include "util/json.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// The program's client of the account and repository server: one
// asynchronous operation per endpoint, built on HttpService. Screens, logic
// and the synchronisation never build a server request themselves.
class ApiService {
public:
    static ApiService &_getInstance();

    // The server base URL: the holder's, else the stored one, else the
    // default server (a setting); whichever is found stays in the holder.
    static QCoro::Task<QString> getServerUrl();

    // ---- seams filled by the shell (defaults serve tests and tools) ----
    // The process-wide server URL holder (the global configuration's).
    static void setServerModelProvider(std::function<ServerModel *()> provider);
    static ServerModel *serverModel();
    // The stored server URL row ("" when none).
    static void setStoredServerUrlReader(std::function<QCoro::Task<QString>()> reader);
    // Settings: the public service's base URL and the feedback endpoint.
    static void setDefaultServerUrl(const QString &url);
    static QString defaultServerUrl();
    static void setFeedbackUrl(const QString &url);
    static QString feedbackUrl();
    // Back to the defaults (tests).
    static void resetForTest();

private:
    ApiService() = default;
};
