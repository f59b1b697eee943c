/*
 * Fetches the inbox and the sent box, sends a message and deletes sent ones. Both listings go
 * through one template, whose body reader moves the records out while the reply is parsed, so only
 * the emptied envelope travels back to the coroutine. Failure takes two forms: a listing gives
 * none, while sending and deleting throw std::runtime_error with the server's message.
 */
#include "net/api_service.h"

#include "net/api_service_requests.h"

using namespace ApiServiceRequests;

// ================================================================ messages

namespace {

// Reads a message list reply on the parse worker (HttpService runs a body
// reader there for a large body): the records are built from the "response"
// list as it is parsed, and the envelope goes on without the list.
template <class Record>
QCoro::Task<std::optional<std::vector<Record>>> messageList(const char *path, QString body, bool loading,
                                                            std::shared_ptr<QString> failure = nullptr)
{
    // Shared by the reader and this coroutine, since the reader is copied into the options and may
    // run on the worker. The inner optional stays empty until a list has been read.
    auto records = std::make_shared<std::optional<std::vector<Record>>>();
    HttpPostOptions options;
    options.loading = loading;
    options.bodyReader = [records](const QByteArray &bytes) -> Json {
        Json json = JsonText::parse(bytes);
        // Drops what an earlier run of the reader may have left, so the records always belong to
        // the body read last.
        records->reset();
        if (!json.is_object())
            return json;
        const auto found = json.find("response");
        if (found == json.end() || !found->is_array())
            return json;
        std::vector<Record> list;
        list.reserve(found->size());
        for (const Json &element : *found)
            if (element.is_object())
                list.push_back(Record::fromJson(element));
        *records = std::move(list);
        *found = Json::array();
        return json;
    };
    const QString base = co_await ApiService::getServerUrl();
    const QString url = base + QLatin1String(path);
    const Json reply = co_await HttpService::httpPost(url, body, options);
    const ResponseBean envelope = envelopeOf(reply);
    // The second test asks whether a list was read, not whether it has items: code 200 with
    // "response": [] gives an empty box, code 200 with "response": null gives none.
    if (!envelope.ok() || !*records) {
        if (failure)
            *failure = ApiService::failureText(envelope);
        co_return std::nullopt;
    }
    co_return std::move(*records);
}

} // namespace

QCoro::Task<std::optional<std::vector<ReceivedMessage>>> ApiService::getReceivedMessages(bool loading)
{
    const QString body = dump(Json{{"includeSender", true}, {"includeReceivers", true}});
    co_return co_await messageList<ReceivedMessage>("/api/getReceivedMessage", body, loading);
}

QCoro::Task<std::optional<std::vector<SentMessage>>> ApiService::getSentMessages(std::shared_ptr<QString> failure)
{
    const QString body = dump(Json{{"includeReceivers", true}});
    co_return co_await messageList<SentMessage>("/api/getSentMessage", body, true, std::move(failure));
}

QCoro::Task<QString> ApiService::sendMessage(QString title, QString content, QStringList receivers)
{
    Json json = Json::object();
    json["title"] = toStd(title);
    json["content"] = toStd(content);
    Json list = Json::array();
    for (const QString &receiver : receivers)
        list.push_back(toStd(receiver));
    json["receivers"] = list;
    const QString base = co_await getServerUrl();
    const QString url = base + QStringLiteral("/api/sendMessage");
    const QString body = dump(json);
    const HttpPostOptions options;
    const Json reply = co_await HttpService::httpPost(url, body, options);
    const auto bean = MessageResponseBean::fromJson(reply);
    // An unreadable reply, or a refusal without a message, throws with an empty text, so an empty
    // what() still means failure.
    if (!bean || !bean->isSuccess())
        throw std::runtime_error((bean && bean->message ? *bean->message : QString()).toStdString());
    co_return QString();
}

QCoro::Task<bool> ApiService::deleteSentMessage(QStringList messageIds)
{
    Json ids = Json::array();
    for (const QString &id : messageIds)
        ids.push_back(toStd(id));
    const QString body = dump(Json{{"messageIds", ids}});
    const ResponseBean reply = co_await post("/api/deleteSentMessage", body);
    // A refusal leaves as an exception, so false is never returned and callers have to catch.
    if (!reply.ok())
        throw std::runtime_error(reply.messageText().toStdString());
    co_return true;
}
