/*
 * Finds the base URL that server requests are built on and keeps the settings behind it. The shell
 * may install a model provider and a reader for the stored URL; without them a local fallback
 * model and the default address serve. getServerUrl fills the current model once, and later calls
 * answer from it without suspending.
 */
#include "http/api_service.h"

#include <QPointer>

namespace {

// Example defaults of the two address settings; the shell sets the real ones.
const QString exampleServerUrl = QStringLiteral("https://api.folvanex.example");
const QString exampleFeedbackUrl = QStringLiteral("https://feedback.folvanex.example/tapi/feedback");

std::function<ServerModel *()> serverModelProvider;
std::function<QCoro::Task<QString>()> storedServerUrlReader;
QString defaultServer = exampleServerUrl;
QString feedbackEndpoint = exampleFeedbackUrl;

ServerModel *fallbackServerModel()
{
    // The QPointer turns null if the model is destroyed elsewhere, and the next call then creates
    // a new one.
    static QPointer<ServerModel> model;
    if (!model)
        model = new ServerModel();
    return model;
}

} // namespace

ApiService &ApiService::_getInstance()
{
    static ApiService *instance = new ApiService();
    return *instance;
}

void ApiService::setServerModelProvider(std::function<ServerModel *()> provider) { serverModelProvider = std::move(provider); }

ServerModel *ApiService::serverModel()
{
    // A provider that returns null counts as no provider.
    if (serverModelProvider)
        if (ServerModel *model = serverModelProvider())
            return model;
    return fallbackServerModel();
}

void ApiService::setStoredServerUrlReader(std::function<QCoro::Task<QString>()> reader)
{
    storedServerUrlReader = std::move(reader);
}

void ApiService::setDefaultServerUrl(const QString &url) { defaultServer = url; }
QString ApiService::defaultServerUrl() { return defaultServer; }
void ApiService::setFeedbackUrl(const QString &url) { feedbackEndpoint = url; }
QString ApiService::feedbackUrl() { return feedbackEndpoint; }

void ApiService::resetForTest()
{
    serverModelProvider = nullptr;
    storedServerUrlReader = nullptr;
    defaultServer = exampleServerUrl;
    feedbackEndpoint = exampleFeedbackUrl;
    // Only the fallback model is emptied; a model that came from a provider keeps its URL.
    fallbackServerModel()->setUrl(QString());
}

QCoro::Task<QString> ApiService::getServerUrl()
{
    ServerModel *holder = serverModel();
    if (!holder->url().isEmpty())
        co_return holder->url();
    QString stored;
    if (storedServerUrlReader)
        stored = co_await storedServerUrlReader();
    // The model is fetched again because the provider or the URL may have changed while the reader
    // was suspended; a URL set meanwhile wins over the stored one.
    holder = serverModel();
    if (holder->url().isEmpty())
        holder->setUrl(stored.isEmpty() ? defaultServer : stored);
    co_return holder->url();
}
