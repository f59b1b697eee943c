/*
 * Settles which server base URL the program uses and holds the feedback address. get tries the
 * model, then the stored URL, then the default, and writes its choice into the model so that later
 * calls need not read the store. The settings belong to the one live instance, which must exist
 * before they are read or set.
 */
#include "net/server_address.h"

#include "base/core_ports.h"

#include <QtGlobal>

namespace {
// Example defaults of the address settings; start-up sets the real ones. The
// default server is the public server: its host is the public label ("app")
// under the example service domain.
const QString exampleServerUrl = QStringLiteral("https://app.folvanex.example");
const QString exampleFeedbackUrl = QStringLiteral("https://feedback.folvanex.example/tapi/feedback");
} // namespace

ServerAddress::ServerAddress() : m_defaultServer(exampleServerUrl), m_feedbackUrl(exampleFeedbackUrl) {}

ServerAddress::~ServerAddress() = default;

ServerAddress &ServerAddress::current()
{
    ServerAddress *address = requireLive("ServerAddress");
    return *address;
}

ServerModel *ServerAddress::serverModel()
{
    // A provider that returns null falls through to the instance's own model.
    if (const auto &provided = CoreHost::ports().serverModel)
        if (ServerModel *model = provided())
            return model;
    return &current().m_model;
}

void ServerAddress::setDefaultServerUrl(const QString &url) { current().m_defaultServer = url; }
QString ServerAddress::defaultServerUrl() { return current().m_defaultServer; }
void ServerAddress::setFeedbackUrl(const QString &url) { current().m_feedbackUrl = url; }
QString ServerAddress::feedbackUrl() { return current().m_feedbackUrl; }
bool ServerAddress::feedbackUrlSet()
{
    const QString url = current().m_feedbackUrl;
    // An empty address counts as not set, too.
    return !url.isEmpty() && url != exampleFeedbackUrl;
}

QCoro::Task<QString> ServerAddress::get()
{
    ServerModel *holder = serverModel();
    if (!holder->url().isEmpty())
        co_return holder->url();
    QString stored;
    // Held as a copy, so the function outlives the wait for its task.
    if (const auto reader = CoreHost::ports().storedServerUrl)
        stored = co_await reader();
    // Looked up again after the wait: a URL set meanwhile wins over the stored one.
    holder = serverModel();
    if (holder->url().isEmpty())
        holder->setUrl(stored.isEmpty() ? defaultServerUrl() : stored);
    co_return holder->url();
}
