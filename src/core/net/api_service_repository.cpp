#include "net/api_service.h"

#include "net/api_service_requests.h"

using namespace ApiServiceRequests;

// ================================================================ repository

namespace {

// One listed item: its members and, apart, its book text (none when the
// member is absent or not a text).
struct ListedView {
    const Json &fields;
    std::optional<std::string_view> metadata;
    // The text is a string literal still to be unescaped.
    bool literal = false;
};

// Whether a book item is listed at the revision the index holds for it.
bool atKnownRevision(const Json &fields, const ApiService::KnownRevisions &known)
{
    if (known.isEmpty())
        return false;
    const auto metatype = fields.find("metatype");
    if (metatype != fields.end() && metatype->is_number_integer() && metatype->get<qint64>() == 2)
        return false;
    const auto uuid = fields.find("uuid");
    const auto revision = fields.find("baseRevision");
    if (uuid == fields.end() || !uuid->is_string() || revision == fields.end() || !revision->is_number_integer())
        return false;
    const auto held = known.constFind(fromStd(uuid->get_ref<const std::string &>()));
    return held != known.cend() && revision->get<qint64>() == *held;
}

template <class ItemAt>
std::vector<ResponseBookBean> parseListed(std::size_t count, ItemAt itemAt, const UserBean *user,
                                          const ApiService::KnownRevisions &known)
{
    std::vector<ResponseBookBean> list;
    list.reserve(count);
    // One malformed item is left out with a log line; the rest of the list
    // (and of the synchronisation) goes on. An item left out whose id can be
    // read stays in the list as its id alone, so the run knows it is still
    // listed and keeps the local copy.
    auto skip = [&](const Json &element, const QString &reason) {
        std::optional<QString> uuid;
        if (element.is_object()) {
            const auto id = element.find("uuid");
            if (id != element.end() && id->is_string())
                uuid = fromStd(id->get<std::string>());
        }
        Log::writeString(QStringLiteral("Repository item %1 skipped: %2")
                              .arg(uuid.value_or(QStringLiteral("without id")), reason));
        if (uuid)
            list.push_back(ResponseBookBean(false, uuid));
    };
    for (std::size_t i = 0; i < count; ++i) {
        const ListedView item = itemAt(i);
        const Json &element = item.fields;
        if (!element.is_object()) {
            skip(element, QStringLiteral("an item is not an object"));
            continue;
        }
        const auto permission = element.find("permission");
        if (permission == element.end() || !permission->is_number_integer()) {
            skip(element, QStringLiteral("an item has no integer \"permission\""));
            continue;
        }
        const bool noAccess = permission->is_number_unsigned() ? permission->get<std::uint64_t>() < 1
                                                               : permission->get<qint64>() < 1;
        if (noAccess)
            continue;
        const auto deleted = element.find("deleted");
        if (deleted == element.end() || !deleted->is_boolean()) {
            skip(element, QStringLiteral("an item has no boolean \"deleted\""));
            continue;
        }
        if (deleted->get<bool>()) {
            const auto uuid = element.find("uuid");
            const auto metatype = element.find("metatype");
            if (uuid == element.end() || !uuid->is_string()) {
                skip(element, QStringLiteral("a deleted item has no \"uuid\" text"));
                continue;
            }
            if (metatype != element.end() && !metatype->is_null()
                && !(metatype->is_number_integer() && !(metatype->is_number_unsigned() && metatype->get<std::uint64_t>() > INT_MAX)
                     && metatype->get<qint64>() >= INT_MIN && metatype->get<qint64>() <= INT_MAX)) {
                skip(element, QStringLiteral("a deleted item's \"metatype\" is not an integer"));
                continue;
            }
            ResponseBookBean bean(true, fromStd(uuid->get<std::string>()));
            if (metatype != element.end() && metatype->is_number_integer())
                bean.metatype = metatype->get<int>();
            list.push_back(std::move(bean));
            continue;
        }
        const bool readText = !atKnownRevision(element, known);
        std::optional<std::string_view> text = item.metadata;
        Json unescaped;
        if (readText && text && item.literal) {
            QString why;
            std::optional<Json> decoded = JsonText::tryParse(*text, &why);
            if (!decoded || !decoded->is_string()) {
                skip(element, QStringLiteral("\"metadata\" is not a readable text: ") + why);
                continue;
            }
            unescaped = std::move(*decoded);
            text = std::string_view(unescaped.get_ref<const std::string &>());
        }
        QString reason;
        auto bean = ResponseBookBean::fromJson(element, text, readText, user, &reason);
        if (!bean) {
            skip(element, reason);
            continue;
        }
        list.push_back(std::move(*bean));
    }
    return list;
}

} // namespace

std::optional<std::vector<ResponseBookBean>> ApiService::parseRepositoryItems(const Json &items, const UserBean *user,
                                                                              QString *error)
{
    if (!items.is_array()) {
        if (error)
            *error = QStringLiteral("\"response\" is not a list");
        return std::nullopt;
    }
    const auto itemAt = [&](std::size_t i) {
        const Json &element = items[i];
        std::optional<std::string_view> text;
        if (element.is_object())
            if (const auto metadata = element.find("metadata"); metadata != element.end() && metadata->is_string())
                text = std::string_view(metadata->get_ref<const std::string &>());
        return ListedView{element, text};
    };
    return parseListed(items.size(), itemAt, user, {});
}

std::vector<ResponseBookBean> ApiService::parseRepositoryItems(const std::vector<ListingReader::Item> &items,
                                                               const UserBean *user, const KnownRevisions &known)
{
    // The items' texts are read in ranges on several cores at once: building
    // the records of a first synchronisation (a few hundred MB of small
    // allocations, each a fresh page from the system at first) took seconds
    // on one. Each range keeps its items' order, and the ranges are joined
    // in order.
    constexpr std::size_t itemsPerRange = 32;
    const std::size_t ranges = std::min<std::size_t>(
        std::size_t(std::max(1, std::min(8, QThread::idealThreadCount()))), items.size() / itemsPerRange);
    const auto parseRange = [&](std::size_t from, std::size_t to) {
        const auto itemAt = [&](std::size_t i) {
            return ListedView{items[from + i].fields, items[from + i].metadata, true};
        };
        return parseListed(to - from, itemAt, user, known);
    };
    if (ranges <= 1)
        return parseRange(0, items.size());
    std::vector<std::pair<std::size_t, std::size_t>> bounds;
    for (std::size_t r = 0; r < ranges; ++r)
        bounds.emplace_back(items.size() * r / ranges, items.size() * (r + 1) / ranges);
    std::vector<QFuture<std::vector<ResponseBookBean>>> others;
    for (std::size_t r = 1; r < ranges; ++r)
        others.push_back(QtConcurrent::run(&WorkerPools::pool(WorkerPool::Shared), parseRange, bounds[r].first,
                                           bounds[r].second));
    std::vector<ResponseBookBean> list;
    try {
        list = parseRange(bounds[0].first, bounds[0].second);
    } catch (...) {
        // The other ranges read the items: they end before the items go.
        for (auto &other : others)
            other.waitForFinished();
        throw;
    }
    list.reserve(items.size());
    for (auto &other : others) {
        std::vector<ResponseBookBean> part = other.takeResult();
        std::move(part.begin(), part.end(), std::back_inserter(list));
    }
    return list;
}

namespace {

struct ParsedItems {
    std::optional<std::vector<ResponseBookBean>> items;
    QString error;
    bool offThread = false;
};

bool lastParseOffThread = false;

} // namespace

bool ApiService::lastListingParsedOffThread() { return lastParseOffThread; }

QCoro::Task<std::optional<std::vector<ResponseBookBean>>> ApiService::getAllBooksOptimized(BookRequestBean request,
                                                                                           QString account,
                                                                                           KnownRevisions known)
{
    try {
        const QString body = dump(request.toJson());
        // The items are read straight off the wire, their book texts kept
        // apart: a listing of thousands of shared books carries tens of MB of
        // them, most of which an unchanged synchronisation never reads.
        // Freed on the worker with the records built from it.
        auto listing = std::make_shared<ListingReader>();
        HttpPostOptions options;
        options.throwError = true;
        options.account = account;
        options.bodyReader = [listing](const QByteArray &text) { return listing->read(text); };
        const QString base = co_await getServerUrl();
        const QString url = base + QStringLiteral("/api/downloadRepositoryItem");
        Json reply = co_await HttpService::httpPost(url, body, options);
        const auto code = reply.find("code");
        auto response = reply.find("response");
        // A reply read by the general reader holds its list in the tree.
        const bool inTree = response != reply.end() && response->is_array();
        const bool hasList = inTree || listing->hasList();
        const std::size_t count = inTree ? response->size() : listing->items().size();
        Log::debug(lcApi(), QStringLiteral("Request: ") + body);
        Log::debug(lcApi(), QStringLiteral("Response count: ") + (hasList ? QString::number(count) : QStringLiteral("null")));
        const bool ok = code != reply.end() && code->is_number_integer() && code->get<qint64>() == 200;
        if (!ok || !hasList) {
            releaseOffLoop(std::move(listing));
            co_return std::nullopt;
        }
        Json items = inTree ? std::move(*response) : Json();
        std::optional<UserBean> user = RecordContext::signedInUser();
        const auto parse = [](const Json &tree, ListingReader &read, const UserBean *user,
                              const KnownRevisions &known) {
            ParsedItems out;
            if (tree.is_array())
                out.items = parseRepositoryItems(tree, user, &out.error);
            else
                out.items = parseRepositoryItems(read.items(), user, known);
            return out;
        };
        ParsedItems parsed;
        if (count <= inlineParseLimit) {
            parsed = parse(items, *listing, user ? &*user : nullptr, known);
        } else {
            // A large listing (a first synchronisation) is parsed on the one
            // worker, on copies of the list and the user.
            // The list is freed on the worker too.
            auto work = [items = std::move(items), listing = std::move(listing), user = std::move(user),
                         known = std::move(known), parse]() mutable {
                ParsedItems out = parse(items, *listing, user ? &*user : nullptr, known);
                out.offThread = WorkerPools::onWorkerThread();
                items = Json();
                listing.reset();
                return out;
            };
            parsed = co_await onWorker<ParsedItems>(std::move(work), WorkerPool::ListParse);
        }
        lastParseOffThread = parsed.offThread;
        if (!parsed.items)
            Log::debug(lcApi(), QStringLiteral("getAllBooksOptimized error: ") + parsed.error);
        co_return std::move(parsed.items);
    } catch (const std::exception &e) {
        Log::debug(lcApi(), QStringLiteral("getAllBooksOptimized error: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

namespace {

QString itemsBody(const std::vector<BookUploadRequest> &requests)
{
    ItemsWrapper wrapper;
    wrapper.items = requests;
    return fromStd(wrapper.toJson().dump());
}

// The body of a book upload is built on a worker: each request's summary
// reads the book's JSON back and sizes its folder, and the JSON of a book of
// thousands of items is megabytes of text; on the event loop that froze the
// window for a tenth of a second and more per change.
QCoro::Task<QString> itemsBodyOffThread(std::vector<BookUploadRequest> requests)
{
    auto body = [copies = std::move(requests)] { return itemsBody(copies); };
    co_return co_await onWorker<QString>(std::move(body), WorkerPool::ListParse);
}

} // namespace

QCoro::Task<bool> ApiService::uploadBook(BookUploadRequest request, QString account)
{
    std::vector<BookUploadRequest> one{std::move(request)};
    const QString body = co_await itemsBodyOffThread(std::move(one));
    const ResponseBean reply = co_await post("/api/uploadRepositoryItem", body, forAccount(quiet(), account));
    co_return reply.ok();
}

QCoro::Task<ResponseBean> ApiService::uploadBooks(std::vector<BookUploadRequest> requests, QString account)
{
    const QString body = co_await itemsBodyOffThread(std::move(requests));
    co_return co_await post("/api/uploadRepositoryItem", body, forAccount(console(false), account));
}

QCoro::Task<ResponseBean> ApiService::uploadBookReturnResponseBean(BookUploadRequest request, QString account)
{
    std::vector<BookUploadRequest> one{std::move(request)};
    const QString body = co_await itemsBodyOffThread(std::move(one));
    co_return co_await post("/api/uploadRepositoryItem", body, forAccount(quiet(), account));
}
