/*
 * Sends the requests about who a book is shared with, whom it may be shared with, and access
 * codes. Arguments are dumped to a JSON body, the reply comes back as a ResponseBean envelope, and
 * each method narrows that envelope to its own result type. The ways of failing differ: some
 * methods show the user a message, others only return a failed, absent or empty result, so a
 * caller must know which one it awaits. The full listing of an owner's sharings is the heavy case
 * and is converted on a worker instead of the event loop.
 */
#include "net/api_service.h"

#include "net/api_service_requests.h"

using namespace ApiServiceRequests;

// ================================================================ sharing

QCoro::Task<SharingFetch> ApiService::getSharingBook(QString uuid)
{
    const QString body = dump(Json{{"uuid", toStd(uuid)}});
    const ResponseBean reply = co_await post("/api/getFolvaneSharing", body);
    SharingFetch out;
    if (!reply.ok())
        co_return out;
    const Json *first = reply.firstRecord();
    if (!first) {
        // A 200 without items: the book is shared with nobody.
        out.failed = false;
        co_return out;
    }
    // A record that is present but unreadable counts as failed, so it is not mistaken for the
    // answer above, where the book is shared with nobody.
    QString error;
    out.book = SharingBook::fromJson(*first, &error);
    if (!out.book)
        qCWarning(lcApi) << "getFolvaneSharing: unreadable reply:" << error;
    out.failed = !out.book;
    co_return out;
}

// With alert false nothing is shown on a refusal, and telling the user is left to the caller, who
// gets the envelope in either case.
QCoro::Task<ResponseBean> ApiService::setFolvaneSharing(SharingBook book, bool alert)
{
    Json form = book.toJson();
    const QString body = dump(form);
    const ResponseBean reply = co_await post("/api/setFolvaneSharing", body);
    if (!reply.ok() && alert)
        LoadingManager::showErrorSync(sharingRefusalText(reply));
    co_return reply;
}

// The form is sent exactly as given, without passing through SharingBook, and a refusal is shown
// every time.
QCoro::Task<ResponseBean> ApiService::setFolvaneSharingForm(Json form)
{
    const QString body = dump(form);
    const ResponseBean reply = co_await post("/api/setFolvaneSharing", body);
    if (!reply.ok())
        LoadingManager::showErrorSync(sharingRefusalText(reply));
    co_return reply;
}

// Picks the most specific text available, in order: the server's words, then the code, then a
// fixed text. A code 500 without a message gives "The server refused the request (code 500)."; a
// reply with neither code nor message falls through to the last text. Words that accompany a
// successful code are ignored, because here the trouble lies in reading the reply.
QString ApiService::failureText(const ResponseBean &reply)
{
    const QString message = reply.messageText().trimmed();
    if (!message.isEmpty() && !reply.ok())
        return message;
    if (reply.code && !reply.ok())
        return QCoreApplication::translate("ApiService", "The server refused the request (code %1).").arg(*reply.code);
    if (reply.ok())
        return QCoreApplication::translate("ApiService", "The server's reply could not be read.");
    return QCoreApplication::translate("ApiService", "The server did not answer as expected.");
}

QString ApiService::sharingRefusalText(const ResponseBean &reply)
{
    // Every refusal is told, whatever its code: a share the user believes
    // made must never fail in silence.
    // A 400 carries the server's own words, which say more than any fixed
    // text: they come first, whatever the words are.
    const QString message = reply.messageText();
    // This must stay ahead of the comparisons below: a 400 saying "too many book sharings" is
    // shown in those words, while the same message under another code gets the translated
    // sentence.
    if (reply.code == 400 && !message.trimmed().isEmpty())
        return message;
    if (message == QLatin1String("too many book sharings"))
        return QCoreApplication::translate("ApiService", "The maximum number of books that can be shared has been reached.");
    if (message == QLatin1String("insufficient disk space"))
        return QCoreApplication::translate("ApiService", "Workgroups's disk usage will exceed to the limit.");
    if (reply.code == 403)
        return QCoreApplication::translate("ApiService", "You may not share this book this way.");
    if (reply.code == 404)
        return QCoreApplication::translate("ApiService", "The book or someone it is shared with was not found.");
    return QCoreApplication::translate("ApiService", "The sharing could not be saved. Nothing was changed; please try again.");
}

namespace {

// The owner's sharing records, each read on its own: one record this
// program cannot read (a group without an id, a period that is not a time)
// is left out and named, and the others are listed. A failed reply is none.
std::optional<std::vector<SharingBook>> readSharingListing(const ResponseBean &bean, QStringList *skipped)
{
    if (!bean.ok())
        return std::nullopt;
    std::vector<SharingBook> list;
    // A good reply without a list is an empty listing, which the caller must be able to tell from
    // a failed one.
    if (!bean.response)
        return list;
    list.reserve(bean.response->size());
    for (const Json &element : *bean.response) {
        std::optional<SharingBook> book = element.is_object() ? SharingBook::fromJson(element) : std::nullopt;
        if (book) {
            list.push_back(std::move(*book));
            continue;
        }
        QString name;
        if (element.is_object()) {
            // The title is preferred and the uuid stands in when the title is absent, empty or not
            // a string: {"title": "", "uuid": "b7"} is reported as "b7". The cut to 200 characters
            // bounds what an unreadable record can put into a message.
            for (const char *key : {"title", "uuid"}) {
                const auto found = element.find(key);
                if (found != element.end() && found->is_string() && !found->get_ref<const std::string &>().empty()) {
                    name = fromStd(found->get<std::string>()).left(200);
                    break;
                }
            }
        }
        if (name.isEmpty())
            name = QCoreApplication::translate("ApiService", "a record without a name");
        // The pointer is used unchecked, so callers must pass a list even when they do not care
        // about the names.
        skipped->append(name);
    }
    return list;
}

} // namespace

// Both out-parameters may be null. They are shared pointers so that they stay alive while the
// coroutine is suspended, and they are written just before it returns, so they are meaningful only
// once the result has been awaited.
QCoro::Task<std::optional<std::vector<SharingBook>>> ApiService::getSharingBooks(std::shared_ptr<QStringList> skipped,
                                                                                 std::shared_ptr<QString> failure)
{
    const QString body = dump(Json{{"includeDeleted", false}, {"includeSharing", true}});
    const QString base = co_await ApiService::getServerUrl();
    const QString url = base + QLatin1String("/api/sortFolvane");
    Json reply = co_await HttpService::httpPost(url, body, {});
    // An owner's thousands of records are read into records on the parse
    // worker, off the event loop.
    struct Read {
        std::optional<std::vector<SharingBook>> list;
        QStringList skipped;
        QString failure;
    };
    // The reply is moved into the lambda and everything produced travels back in Read, so the
    // worker shares no data with the waiting coroutine. The lambda does not capture this, so it
    // can call only static members such as failureText.
    auto read = [reply = std::move(reply)] {
        Read out;
        const ResponseBean envelope = envelopeOf(reply);
        out.list = readSharingListing(envelope, &out.skipped);
        if (!out.list)
            out.failure = failureText(envelope);
        return out;
    };
    Read out = co_await onWorker<Read>(std::move(read), WorkerPool::ListParse);
    if (skipped)
        *skipped = std::move(out.skipped);
    if (failure)
        *failure = std::move(out.failure);
    co_return std::move(out.list);
}

// One malformed group makes the whole result absent, as listOf accepts all elements or none.
QCoro::Task<std::optional<std::vector<SharedGroups>>> ApiService::getGroups()
{
    HttpGetOptions options;
    options.loading = false;
    const ResponseBean reply = co_await get("/api/getSharingCandidateGroups", options);
    co_return listOf<SharedGroups>(reply);
}

// A refusal and a malformed reply both end as an empty list without a message, so the caller
// cannot tell them from names that have no profile.
QCoro::Task<std::vector<SharingUsers>> ApiService::getProfileImage(QStringList names)
{
    Json list = Json::array();
    for (const QString &name : names)
        list.push_back(toStd(name));
    const QString body = dump(Json{{"names", std::move(list)}});
    const ResponseBean reply = co_await post("/api/getSharingProfileImage", body);
    co_return listOf<SharingUsers>(reply).value_or(std::vector<SharingUsers>());
}

QCoro::Task<QStringList> ApiService::getSharingCandidates(QString text)
{
    Json json = Json::object();
    json["containsText"] = toStd(text);
    json["maxCandidates"] = maxSharingCandidates;
    const QString body = dump(json);
    const ResponseBean reply = co_await post("/api/getSharingCandidates", body);
    QStringList list;
    if (!reply.ok() || !reply.response)
        co_return list;
    // The type check comes before the limit, so a single element that is not a string empties the
    // result, even when it stands beyond the last candidate that would be kept.
    for (const Json &element : *reply.response) {
        if (!element.is_string())
            co_return QStringList();
        // Only what was asked for is shown, however many come: a hostile
        // reply must not fill the suggestion popup with thousands of rows.
        if (list.size() < maxSharingCandidates)
            list << fromStd(element.get<std::string>());
    }
    co_return list;
}

QCoro::Task<std::optional<QString>> ApiService::getAccessCode()
{
    const ResponseBean reply = co_await get("/api/generateAccessCode");
    // The checks run left to right, and front() is reached only on a list that is not empty. A
    // successful reply without a string in first place is reported like a refusal.
    if (reply.ok() && reply.response && !reply.response->empty() && reply.response->front().is_string())
        co_return fromStd(reply.response->front().get<std::string>());
    errorToast(reply);
    co_return std::nullopt;
}

QCoro::Task<std::vector<AccessCodeBean>> ApiService::getAccessCodeList()
{
    const ResponseBean reply = co_await get("/api/listAccessCodes");
    // An empty list is a valid answer and stays silent; only a refusal or a malformed element
    // brings the message.
    auto list = listOf<AccessCodeBean>(reply);
    if (!list) {
        errorToast(reply);
        co_return std::vector<AccessCodeBean>();
    }
    co_return std::move(*list);
}

QCoro::Task<bool> ApiService::removeAccessCode(QString code)
{
    const QString body = dump(Json{{"code", toStd(code)}});
    const ResponseBean reply = co_await post("/api/removeAccessCode", body);
    if (!reply.ok())
        errorToast(reply);
    co_return reply.ok();
}
