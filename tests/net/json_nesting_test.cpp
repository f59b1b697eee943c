// Replies nested far too deeply: a few hundred bytes of gzip that unpack to
// tens of thousands of levels. Copying or freeing such a value recurses once
// per level and overflows the stack; the reader must refuse the text before
// any value exists, on every path a reply takes.

#include "net/content_decoding.h"
#include "net/http_errors.h"
#include "net/records/response_bean.h"
#include "http_fixture.h"
#include "repository_items.h"

#include <QSignalSpy>

namespace {

constexpr int hostileDepth = 80000;

std::string nested(int depth, const std::string &inner = std::string())
{
    return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

// A route answering `body` gzip-compressed, as a server or proxy could.
void routeGzip(FolvanexServer &server, const QString &path, const QByteArray &body)
{
    const QByteArray packed = ContentDecoding::gzip(body);
    server.route(path, [packed](const FolvanexServer::Request &, const std::optional<QString> &) {
        FolvanexServer::Reply reply;
        reply.body = packed;
        reply.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
        return reply;
    });
}

bool mentionsNesting(const QString &message) { return message.contains(QStringLiteral("nested deeper")); }

} // namespace

TEST_F(HttpFixture, DeeplyNestedGzipRepliesAreRefusedWithAClearError)
{
    signIn();
    const QByteArray deep = QByteArray::fromStdString(nested(hostileDepth));
    EXPECT_LT(ContentDecoding::gzip(deep).size(), 400); // a few hundred bytes on the wire
    // The whole reply nested, and a normal envelope whose list holds the
    // nesting; both below and above the size handled off the event loop.
    const QByteArray inEnvelope = R"({"code":200,"message":"success","response":[)" + deep + "]}";
    const QByteArray large = R"({"code":200,"padding":")" + QByteArray(HttpService::inlineDecodeLimit, 'p')
        + R"(","response":)" + deep + "}";
    const struct {
        const char *name;
        QByteArray body;
    } cases[] = {{"bare", deep}, {"in the envelope", inEnvelope}, {"large", large}};
    for (const auto &c : cases) {
        routeGzip(server, QStringLiteral("/api/deep"), c.body);
        const Json post = runTask(HttpService::httpPost(server.url("/api/deep"), QStringLiteral("{}")));
        EXPECT_FALSE(codeOf(post)) << c.name;
        EXPECT_TRUE(mentionsNesting(messageOf(post))) << c.name << ": " << messageOf(post).toStdString();

        const auto got = runTask(HttpService::httpGet(server.url("/api/deep")));
        ASSERT_TRUE(got) << c.name;
        EXPECT_TRUE(mentionsNesting(messageOf(*got))) << c.name;

        HttpPostOptions throwing;
        throwing.throwError = true;
        EXPECT_THROW(runTask(HttpService::httpPost(server.url("/api/deep"), QStringLiteral("{}"), throwing)),
                     FormatException)
            << c.name;
    }
    // The failure envelope is an ordinary reply for the envelope reader.
    routeGzip(server, QStringLiteral("/api/deep"), inEnvelope);
    const ResponseBean bean = ResponseBean::fromJson(runTask(HttpService::httpPost(server.url("/api/deep"), QString())));
    EXPECT_FALSE(bean.code);
    EXPECT_TRUE(mentionsNesting(bean.messageText()));
}

TEST_F(HttpFixture, DeepNestingInAListingFailsItOrLeavesOutItsItemOnBothParsePaths)
{
    const QString userId = signIn();
    core.signIn(userId);
    auto items = [&](int count) {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(listedJson(bookItem(QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')), userId), userId));
        return list;
    };
    for (const int count : {3, 40}) { // inline, and on the listing worker
        // Nesting in the reply itself.
        Json envelope = Json{{"code", 200}, {"message", "success"}, {"response", items(count)}};
        QByteArray body = QByteArray::fromStdString(envelope.dump());
        body.insert(body.lastIndexOf(']'), QByteArray::fromStdString("," + nested(hostileDepth)));
        routeGzip(server, QStringLiteral("/api/downloadRepositoryItem"), body);
        EXPECT_FALSE(runTask(ApiService::_getInstance().getAllBooksOptimized(BookRequestBean(), userId))) << count;

        // Nesting inside one item's metadata text: that item is a malformed
        // record, left out; the others are read.
        Json list = items(count);
        list[1]["metadata"] = R"({"id":"x","sections":)" + nested(hostileDepth) + "}";
        envelope["response"] = list;
        routeGzip(server, QStringLiteral("/api/downloadRepositoryItem"),
                  QByteArray::fromStdString(envelope.dump()));
        const auto kept = runTask(ApiService::_getInstance().getAllBooksOptimized(BookRequestBean(), userId));
        ASSERT_TRUE(kept) << count;
        int withBook = 0;
        for (const ResponseBookBean &item : *kept)
            withBook += item.metadata ? 1 : 0;
        EXPECT_EQ(withBook, count - 1) << count;

        // The same listing without the nesting is read in full.
        envelope["response"] = items(count);
        routeGzip(server, QStringLiteral("/api/downloadRepositoryItem"), QByteArray::fromStdString(envelope.dump()));
        const auto read = runTask(ApiService::_getInstance().getAllBooksOptimized(BookRequestBean(), userId));
        ASSERT_TRUE(read) << count;
        EXPECT_EQ(int(read->size()), count);
        EXPECT_EQ(ApiService::lastListingParsedOffThread(), count > 30);
    }
}
