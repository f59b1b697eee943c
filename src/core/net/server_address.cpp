#include "net/server_address.h"

#include "net/records/server_model.h"

#include <QPointer>

namespace {

// Example default of the address setting; start-up sets the real one. The
// default server is the public server: its host is the public label ("app")
// under the example service domain.
const QString exampleServerUrl = QStringLiteral("https://app.folvanex.example");

std::function<ServerModel *()> serverModelProvider;
std::function<QCoro::Task<QString>()> storedServerUrlReader;
QString defaultServer = exampleServerUrl;

ServerModel *fallbackServerModel()
{
    static QPointer<ServerModel> model;
    if (!model)
        model = new ServerModel();
    return model;
}

} // namespace

void ServerAddress::setServerModelProvider(std::function<ServerModel *()> provider)
{
    serverModelProvider = std::move(provider);
}

ServerModel *ServerAddress::serverModel()
{
    if (serverModelProvider)
        if (ServerModel *model = serverModelProvider())
            return model;
    return fallbackServerModel();
}

void ServerAddress::setStoredServerUrlReader(std::function<QCoro::Task<QString>()> reader)
{
    storedServerUrlReader = std::move(reader);
}

void ServerAddress::setDefaultServerUrl(const QString &url) { defaultServer = url; }
QString ServerAddress::defaultServerUrl() { return defaultServer; }

void ServerAddress::resetForTest()
{
    serverModelProvider = nullptr;
    storedServerUrlReader = nullptr;
    defaultServer = exampleServerUrl;
    fallbackServerModel()->setUrl(QString());
}

QCoro::Task<QString> ServerAddress::get()
{
    ServerModel *holder = serverModel();
    if (!holder->url().isEmpty())
        co_return holder->url();
    QString stored;
    if (storedServerUrlReader)
        stored = co_await storedServerUrlReader();
    holder = serverModel();
    if (holder->url().isEmpty())
        holder->setUrl(stored.isEmpty() ? defaultServer : stored);
    co_return holder->url();
}
