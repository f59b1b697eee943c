/*
 * Runs ApiService against the test server of HttpFixture and checks both what the client returns
 * and what the server received. A test prepares items, faults, fixed replies or routes on the
 * server, runs the client's coroutine to its end with runTask, then looks at the result, the
 * recorded request or the files on disk. The service instance, the server URL holder and the
 * feedback URL are reached through static calls, so they are shared by the tests, and those that
 * depend on a certain URL set it first. CoreHost objects plug callbacks of the surrounding program
 * in for as long as they are in scope.
 */
#include "http_fixture.h"

#include "account/record_context.h"
#include "repository_items.h"

#include "support/memory_secure_storage.h"
#include "books/store/sqlite_service.h"
#include "support/fixtures.h"
#include "base/core_ports.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>

namespace {

// Gives the one shared instance, so what a login changes is seen by the calls after it in the same
// test.
ApiService &api() { return ApiService::_getInstance(); }

// Sets just the two fields a login needs; the others keep the defaults of UserBean::Args.
UserBean credentials(const QString &userName, const QString &password)
{
    UserBean::Args args;
    args.userName = userName;
    args.password = password;
    return UserBean(args);
}

} // namespace

// ------------------------------------------------------------------ server URL

TEST_F(HttpFixture, ServerUrlComesFromTheHolderTheStoredRowOrTheDefault)
{
    // An empty holder makes getServerUrl look further. No stored URL is supplied yet, so it ends
    // at the default and writes that into the holder, as the second check shows.
    ApiService::serverModel()->setUrl(QString());
    ApiService::setDefaultServerUrl(QStringLiteral("https://default.example"));
    EXPECT_EQ(runTask(ApiService::getServerUrl()), QStringLiteral("https://default.example"));
    EXPECT_EQ(ApiService::serverModel()->url(), QStringLiteral("https://default.example"));

    // The call above has filled the holder, so it must be emptied again or the stored row would
    // not be asked.
    ApiService::serverModel()->setUrl(QString());
    // Held in an optional so that emplace can swap the callbacks in place: it destroys the old
    // host before building the new one, and two hosts do not exist at once.
    std::optional<CoreHost> host;
    // The lambda is itself the coroutine, and its captured `this` lives in the closure, not in the
    // coroutine's frame, so the closure has to outlive the task.
    host.emplace(CorePorts{.storedServerUrl = [this]() -> QCoro::Task<QString> { co_return server.baseUrl(); }});
    EXPECT_EQ(runTask(ApiService::getServerUrl()), server.baseUrl());
    // Once in the holder, a change of the stored row is not seen.
    host.emplace(CorePorts{.storedServerUrl = []() -> QCoro::Task<QString> { co_return QStringLiteral("https://other.example"); }});
    EXPECT_EQ(runTask(ApiService::getServerUrl()), server.baseUrl());
}

// The refused login has to come first. After a successful one the holder would already contain
// server.baseUrl(), and an unchanged URL would prove nothing.
TEST_F(HttpFixture, LoginMovesLaterRequestsToItsServerAndARefusalChangesNothing)
{
    server.addUser(QStringLiteral("dan@example.com"), QStringLiteral("pw"));
    // Points away from the test server, so the login can only succeed by using the URL it is
    // given, and getUser() below only works once the holder has moved.
    ApiService::serverModel()->setUrl(QStringLiteral("https://elsewhere.example"));

    EXPECT_FALSE(runTask(api().login(server.baseUrl(), credentials(QStringLiteral("dan@example.com"), QStringLiteral("bad")))));
    EXPECT_EQ(ApiService::serverModel()->url(), QStringLiteral("https://elsewhere.example"));

    const auto user = runTask(api().login(server.baseUrl(), credentials(QStringLiteral("dan@example.com"), QStringLiteral("pw"))));
    ASSERT_TRUE(user);
    EXPECT_EQ(user->userName, QStringLiteral("dan@example.com"));
    EXPECT_EQ(ApiService::serverModel()->url(), server.baseUrl());
    // The cookie of the login now opens the API.
    const auto again = runTask(api().getUser());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->userName, QStringLiteral("dan@example.com"));
}

// Two kinds of refusal take different ways out: a wrong password raises one error toast, a deleted
// user is reported through userRemoved without a toast.
TEST_F(HttpFixture, RefusedLoginToastsOrRemovesTheDeletedUser)
{
    server.addUser(QStringLiteral("eve@example.com"), QStringLiteral("pw"));
    // The spy records from its creation on and adds up over both logins, so the final count of 1
    // means that the second refusal raised no toast.
    QSignalSpy toasts(LoadingManager::instance(), &LoadingManager::errorToast);
    int removed = 0;
    QString refusedName;
    // Captures the local counters by reference, so they are declared before the host and outlive
    // it.
    const CoreHost host({.userRemoved = [&](const UserBean &refused, const QString &) {
        ++removed;
        refusedName = refused.userName.value_or(QString());
    }});

    EXPECT_FALSE(runTask(api().login(server.baseUrl(), credentials(QStringLiteral("eve@example.com"), QStringLiteral("no")))));
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts[0][0].toString(), QStringLiteral("Incorrect user name or password"));
    EXPECT_EQ(removed, 0);

    // The password sent next is the right one, which leaves the deletion as the sole reason for
    // the refusal.
    server.setUserDeleted(QStringLiteral("eve@example.com"), true);
    EXPECT_FALSE(runTask(api().login(server.baseUrl(), credentials(QStringLiteral("eve@example.com"), QStringLiteral("pw")))));
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(refusedName, QStringLiteral("eve@example.com"));
    EXPECT_EQ(toasts.count(), 1);
}

// ------------------------------------------------------------------ repository listing

class ListingTest : public HttpFixture {
protected:
    void SetUp() override
    {
        // An override replaces the base version, so that one is called by hand, before signIn()
        // and the lines after it use what it prepares.
        HttpFixture::SetUp();
        userId = signIn();
        UserBean::Args args;
        args.userId = userId;
        args.firstName = QStringLiteral("Ann");
        args.lastName = QStringLiteral("Example");
        core.user = UserBean(args);
    }

    // `count` readable items, plus one the user may not see and one deleted.
    void fill(int count)
    {
        // The deleted item below is the last of the `count`, hence one less here: fill(5) puts
        // B0000 to B0003, then DELETED and HIDDEN, six items in the store. A second call with a
        // larger count reuses the same ids, so it replaces those items and adds the new ones.
        for (int i = 0; i < count - 1; ++i)
            server.putItem(bookItem(QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')), userId));
        FolvanexServer::Item deleted = bookItem(QStringLiteral("DELETED"), userId);
        deleted.deleted = true;
        deleted.metatype = 1;
        server.putItem(deleted);
        // Stored with permission 0 for the user; it takes up a place in the store but must not
        // show up in a result.
        server.putItem(bookItem(QStringLiteral("HIDDEN"), userId, 0));
    }

    // Owner of the items and reader of the listings. Empty until SetUp has signed in, so fill()
    // relies on that having run.
    QString userId;
};

// The limit of 30 applies to the entries of the reply, not to those kept. With count 31 the store
// holds 29 B items, DELETED and HIDDEN; the result has 30 items, yet the worker was used. Both
// ways have to give the same fields.
TEST_F(ListingTest, ThirtyItemsAreParsedInlineAndThirtyOneOnTheWorkerAlike)
{
    for (const int count : {30, 31}) {
        fill(count - 1); // plus HIDDEN: `count` listed, one of them left out
        const auto items = runTask(api().getAllBooksOptimized(BookRequestBean(), userId));
        ASSERT_TRUE(items) << count;
        EXPECT_EQ(int(items->size()), count - 1);
        EXPECT_EQ(ApiService::lastListingParsedOffThread(), count > 30) << count;
        for (const ResponseBookBean &item : *items)
            EXPECT_NE(item.uuid, QStringLiteral("HIDDEN"));
        // A deleted item stays in the listing with its id, mark and metatype but without metadata,
        // so a reader must test metadata before using it.
        const auto deleted = std::find_if(items->begin(), items->end(), [](const auto &i) { return i.uuid == QStringLiteral("DELETED"); });
        ASSERT_NE(deleted, items->end());
        EXPECT_EQ(deleted->deleted, true);
        EXPECT_EQ(deleted->metatype, 1);
        EXPECT_FALSE(deleted->metadata);
        const ResponseBookBean &first = items->front();
        ASSERT_TRUE(first.metadata);
        EXPECT_EQ(first.permission, 15);
        EXPECT_EQ(first.baseRevision, 3);
        // Checked in both rounds, so a loading count left open by either way of parsing would
        // show.
        EXPECT_EQ(LoadingManager::count(), 0);
    }
}

TEST_F(ListingTest, FailuresGiveNothing)
{
    // With real items in the store, a request that escaped its fault would give a list, and the
    // case would fail.
    fill(5);
    // `body` is the reply to send instead of the real one; the two flags replace it with text that
    // is not JSON or with a broken connection, and then it stays empty.
    struct Case {
        const char *name;
        std::optional<Json> body;
        bool notJson = false;
        bool drop = false;
    };
    const Case cases[] = {
        {"other code", Json{{"code", 500}, {"message", "no"}, {"response", Json::array()}}},
        {"no response", Json{{"code", 200}}},
        {"response not a list", Json{{"code", 200}, {"response", Json::object()}}},
        {"not JSON", std::nullopt, true},
        {"dropped", std::nullopt, false, true},
    };
    for (const Case &c : cases) {
        FolvanexServer::Fault fault;
        fault.body = c.body;
        fault.notJson = c.notJson;
        fault.drop = c.drop;
        // A dropped connection can be followed by another attempt. With the fault used up after
        // one request, that attempt would get the real listing and the call would succeed.
        fault.times = c.drop ? 2 : 1;
        server.addFault("/api/downloadRepositoryItem", fault);
        EXPECT_FALSE(runTask(api().getAllBooksOptimized(BookRequestBean(), userId))) << c.name;
    }
    // No connection at all.
    QTcpServer probe;
    // Port 0 lets the system choose a free port. Closing the probe leaves a number on which nobody
    // listens, so the connection is refused.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 closed = probe.serverPort();
    probe.close();
    // Comes last because the holder no longer points to the test server from here on.
    ApiService::serverModel()->setUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed));
    EXPECT_FALSE(runTask(api().getAllBooksOptimized(BookRequestBean(), userId)));
}

TEST_F(ListingTest, AMalformedItemIsSkippedWithALogLineAndTheRestKept)
{
    // Each malformed item sits between two good ones; the listing still
    // gives the good ones (and the malformed one's id, so its local copy is
    // known to be listed).
    const Json good = listedJson(bookItem(QStringLiteral("GOOD"), userId), userId);
    // Works on a copy of `good`, so the cases do not affect each other. The change is applied
    // after the id is set and can therefore remove or replace any field.
    auto with = [&](const char *uuid, auto change) {
        Json item = good;
        item["uuid"] = uuid;
        change(item);
        return item;
    };
    // The metadata travels as a string that contains JSON. To spoil one field it is parsed,
    // changed and later dumped back into a string.
    Json titleNumber = Json::parse(good["metadata"].get<std::string>());
    titleNumber["title"] = 5;
    struct Case {
        const char *name;
        Json item;
        bool idKept;
    };
    // The permission 1099511627776 is 2 to the power of 40, too large for 32 bits; the revision is
    // the largest unsigned 64-bit value, too large for a signed one. The text "15" must not be
    // converted to a number. Where the entry is an object its id can still be read and is kept;
    // the array has none, so it leaves nothing but the log line.
    const Case cases[] = {
        {"title is a number", with("BADTITLE", [&](Json &i) { i["metadata"] = titleNumber.dump(); }), true},
        {"permission out of range", with("BADPERM", [](Json &i) { i["permission"] = 1099511627776LL; }), true},
        {"permission as text", with("TEXTPERM", [](Json &i) { i["permission"] = "15"; }), true},
        {"revision out of range", with("BADREV", [](Json &i) { i["baseRevision"] = 18446744073709551615ULL; }), true},
        {"metadata not JSON", with("BADMETA", [](Json &i) { i["metadata"] = "{not json"; }), true},
        {"no deleted mark", with("NODEL", [](Json &i) { i.erase("deleted"); }), true},
        {"not an object", Json::array({1, 2}), false},
    };
    for (const Case &c : cases) {
        // The bad entry stands in the middle: FIRST shows that what was read before it is kept,
        // LAST that reading goes on after it.
        const Json listing = {{"code", 200},
                              {"response", Json::array({with("FIRST", [](Json &) {}), c.item, with("LAST", [](Json &) {})})}};
        FolvanexServer::Fault fault;
        fault.body = listing;
        server.addFault("/api/downloadRepositoryItem", fault);
        const auto items = runTask(api().getAllBooksOptimized(BookRequestBean(), userId));
        ASSERT_TRUE(items) << c.name;
        QStringList read, idsOnly;
        // An item with metadata was read in full; one without it stands for an id that was merely
        // listed. Both lists keep the order of the reply.
        for (const ResponseBookBean &item : *items)
            (item.metadata ? read : idsOnly) << item.uuid.value_or(QString());
        EXPECT_EQ(read, (QStringList{QStringLiteral("FIRST"), QStringLiteral("LAST")})) << c.name;
        // The type is tested first because an array has no "uuid" to look up.
        const QString uuid = c.item.is_object() ? fromStd(c.item["uuid"].get<std::string>()) : QString();
        EXPECT_EQ(idsOnly, c.idKept ? QStringList{uuid} : QStringList()) << c.name;
        // The ids differ from case to case, so a log line left by an earlier case cannot satisfy a
        // later one.
        EXPECT_TRUE(logText().contains(QStringLiteral("Repository item %1 skipped").arg(c.idKept ? uuid : QStringLiteral("without id"))))
            << c.name;
    }
}

// ------------------------------------------------------------------ content

TEST_F(HttpFixture, ContentUrlsFileMapAndCombinedTransfers)
{
    // The steps build on each other: the upload creates the blob that the downloads fetch, and the
    // deletion at the end removes it.
    const QString userId = signIn();
    core.signIn(userId);
    server.putItem(bookItem(QStringLiteral("BOOK1"), userId));
    const QString folder = home.path() + QStringLiteral("/BOOK1_book");
    QDir().mkpath(folder);
    fixtures::writeFile(folder + QStringLiteral("/map.png"), QByteArray("MAPIMAGE"));

    // Folder and file name together form the blob's path, BOOK1_book/map.png; the part before the
    // underscore is the id of the item.
    const FileUploadRequest up(QStringLiteral("BOOK1_book"), QStringLiteral("map.png"), QStringLiteral("image/png"));
    EXPECT_TRUE(runTask(api().uploadMapViewFile(QStringLiteral("map.png"), up, folder, userId)));
    EXPECT_EQ(server.blob(QStringLiteral("BOOK1_book/map.png")), QByteArray("MAPIMAGE"));
    // The server saw the item's id derived from the path.
    EXPECT_EQ(server.lastRequest("/api/getUploadRepositoryContentUrl")->json()["repoItemUUID"], "BOOK1");

    const FileDownloadRequest down(QStringLiteral("BOOK1_book"), QStringLiteral("map.png"));
    const QString other = home.path() + QStringLiteral("/copy");
    EXPECT_TRUE(runTask(api().downloadMapViewFile(QStringLiteral("map.png"), down, other, userId)));
    EXPECT_EQ(fixtures::readFile(other + QStringLiteral("/map.png")), QByteArray("MAPIMAGE"));
    // The file is now in `other`. The same download again must succeed without asking for a URL,
    // so this count has to stay as it is.
    const int asked = server.requestCount("/api/getDownloadRepositoryContentUrl");
    EXPECT_TRUE(runTask(api().downloadMapViewFile(QStringLiteral("map.png"), down, other, userId)));
    EXPECT_EQ(server.requestCount("/api/getDownloadRepositoryContentUrl"), asked);

    // getFileUrl takes the URL whatever the code; "" without one.
    FolvanexServer::Fault withUrl;
    withUrl.body = Json{{"code", 500}, {"response", Json::array({Json{{"url", "https://storage/x"}}})}};
    server.addFault("/api/getDownloadRepositoryContentUrl", withUrl);
    EXPECT_EQ(runTask(api().getFileUrl(down, userId)), QStringLiteral("https://storage/x"));
    FolvanexServer::Fault empty;
    empty.body = Json{{"code", 500}, {"response", Json::array()}};
    server.addFault("/api/getDownloadRepositoryContentUrl", empty);
    EXPECT_EQ(runTask(api().getFileUrl(down, userId)), QString());
    // The same reply that getFileUrl accepted is refused here, because this call does look at the
    // code. The fault is added again since the earlier request used it up.
    server.addFault("/api/getDownloadRepositoryContentUrl", withUrl);
    EXPECT_FALSE(runTask(api().getDownloadRepositoryContentUrl(down, userId)));

    FolvanexServer::Fault twice;
    // Path "a" is listed twice with different etags. The first one wins, so the map has two
    // entries and "a" gives "1".
    twice.body = Json::parse(R"({"code":200,"response":[{"filePath":"a","etag":"1"},{"filePath":"a","etag":"2"},{"filePath":"b","etag":"3"}]})");
    server.addFault("/api/listRepositoryContents", twice);
    const auto map = runTask(api().getFileMap(QStringLiteral("BOOK1_book")));
    EXPECT_EQ(map.value(QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_EQ(map.size(), 2);

    EXPECT_TRUE(runTask(api().deleteFile(up, userId)));
    EXPECT_FALSE(server.blob(QStringLiteral("BOOK1_book/map.png")));
}

// One upload carries three items with three fates, and the reply still has code 200: a caller has
// to look into conflict() and permissionError() to learn what was not stored.
TEST_F(HttpFixture, UploadBooksReportsAcceptedConflictingAndRefusedItems)
{
    const QString userId = signIn();
    core.signIn(userId);
    server.putItem(bookItem(QStringLiteral("MINE"), userId));
    FolvanexServer::Item shared = bookItem(QStringLiteral("READONLY"), QStringLiteral("someone"));
    // The item belongs to someone else and the user's permission of 1 is not enough to write it.
    shared.permissions.insert(userId, 1);
    server.putItem(shared);

    // The stored items are at revision 3. An upload based on 1 is a conflict; one based on 3 is up
    // to date, so for READONLY only the permission can be the reason for refusal.
    BookUploadRequest::Args stale;
    stale.baseRevision = 1;
    BookUploadRequest::Args current;
    current.baseRevision = 3;
    const QString meta = QStringLiteral(R"({"id":"X","title":"T"})");
    std::vector<BookUploadRequest> requests{
        BookUploadRequest(false, meta, QStringLiteral("2025-01-01T00:00:00.000000Z"), QStringLiteral("3D4E5F60-7182-4394-A5B6-C7D8E9F0A1B2"), BookUploadRequest::Args()),
        BookUploadRequest(false, meta, QStringLiteral("2025-01-01T00:00:00.000000Z"), QStringLiteral("MINE"), stale),
        BookUploadRequest(false, meta, QStringLiteral("2025-01-01T00:00:00.000000Z"), QStringLiteral("READONLY"), current),
    };
    const ResponseBean reply = runTask(api().uploadBooks(requests, userId));
    EXPECT_EQ(reply.code, 200);
    ASSERT_TRUE(reply.response);
    EXPECT_EQ(reply.response->size(), 1u);
    EXPECT_EQ(reply.conflict().size(), 1u);
    EXPECT_EQ(reply.permissionError().size(), 1u);
    // An id new to the server, sent without a base revision, starts at revision 1.
    EXPECT_EQ(server.item(QStringLiteral("3D4E5F60-7182-4394-A5B6-C7D8E9F0A1B2"))->revision, 1);
    // Succeeds with base revision 3, which shows that the conflicting upload left MINE untouched;
    // accepting it raises the revision to 4.
    EXPECT_TRUE(runTask(api().uploadBook(BookUploadRequest(false, meta, QString(), QStringLiteral("MINE"), current), userId)));
    EXPECT_EQ(server.item(QStringLiteral("MINE"))->revision, 4);
}

// ------------------------------------------------------------------ account and features

TEST_F(HttpFixture, FeatureRequestsHaveTheirFixedForms)
{
    signIn();
    runTask(api().getManagedUserGroups(true, true, false, false));
    // Compared as bytes, not as parsed JSON, so the order of the fields and the lack of spaces
    // count as well.
    EXPECT_EQ(server.lastRequest("/api/listWorkgroup")->body,
              QByteArray(R"({"orderBy":"state","orderRule":"asc","listUsers":true,"listJoined":true,"listSharedBooks":false})"));

    QMap<QString, Json> playlists;
    playlists.insert(QStringLiteral("BOOK1"), Json::array({"a", "b"}));
    UserBean::Args ann;
    ann.userName = QStringLiteral("ann@example.com");
    // modifyProperty is not given a user; the name in its request comes from here, so this must be
    // set before the call.
    core.user = UserBean(ann);
    EXPECT_TRUE(runTask(api().modifyProperty(playlists)));
    const Json property = server.lastRequest("/api/modifyProperty")->json();
    EXPECT_EQ(property["userName"], "ann@example.com");
    // The playlists are sent as JSON text inside a string, not as a nested object, so the map for
    // BOOK1 arrives as one string value.
    ASSERT_TRUE(property["property"]["playlists"].is_string());
    EXPECT_EQ(property["property"]["playlists"].get<std::string>(), R"({"BOOK1":["a","b"]})");

    runTask(api().getSharingCandidates(QStringLiteral("an")));
    EXPECT_EQ(server.lastRequest("/api/getSharingCandidates")->json()["maxCandidates"], 20);

    // A list endpoint answered with code 200 and no "response" gives an
    // empty list.
    server.setReply("/api/listAccessCodes", Json{{"code", 200}});
    EXPECT_TRUE(runTask(api().getAccessCodeList()).empty());
    server.setReply("/api/listWorkgroup", Json{{"code", 200}});
    const auto groups = runTask(api().getManagedUserGroups());
    // The optional must hold a value: an empty list means no groups, which differs from a failed
    // call.
    ASSERT_TRUE(groups);
    EXPECT_TRUE(groups->empty());

    // "iw" is the older code for Hebrew; the request has to carry the current one, "he".
    const CoreHost hebrew({.languageCode = [] { return std::optional<QString>(QStringLiteral("iw")); }});
    runTask(api().forgotPassword(server.baseUrl(), QStringLiteral("ann@example.com")));
    EXPECT_EQ(server.lastRequest("/api/resetPassword")->json()["language"], "he");
}

TEST_F(HttpFixture, TheWallpaperIsTakenOnlyFromASuccessfulReply)
{
    signIn();
    // Both replies carry this same picture, so the code alone decides whether it is taken. The
    // image is returned as the text that was sent, still encoded.
    const Json picture = Json::array({Json{{"image", "cGljdHVyZQ=="}}});
    server.setReply("/api/getWallpaper", Json{{"code", 200}, {"response", picture}});
    EXPECT_EQ(runTask(api().downloadBackground()), QStringLiteral("cGljdHVyZQ=="));
    server.setReply("/api/getWallpaper", Json{{"code", 500}, {"message", "failed"}, {"response", picture}});
    EXPECT_EQ(runTask(api().downloadBackground()), std::nullopt);
}

TEST_F(HttpFixture, LogoutFeedbackAndMessageReplies)
{
    signIn();
    EXPECT_TRUE(runTask(api().logout()));
    // A new login gives the second logout a session again.
    signIn(QStringLiteral("fay@example.com"));
    server.setReply("/api/logout", Json{{"code", 200}});
    // The code 200 by itself does not count as a successful logout.
    EXPECT_FALSE(runTask(api().logout()));

    // Left at its example address, the feedback goes nowhere.
    server.clearRequests();
    // Nothing has set the feedback URL in this test yet, so the order matters: the check for zero
    // requests must come before setFeedbackUrl.
    EXPECT_FALSE(runTask(api().sendFeedBack(QStringLiteral("nobody hears"), QStringLiteral("agent"))));
    EXPECT_EQ(server.requestCount("/tapi/feedback"), 0);
    // The feedback service is another origin: no login cookie.
    ApiService::setFeedbackUrl(QStringLiteral("http://127.0.0.1:%1/tapi/feedback").arg(server.storagePort()));
    EXPECT_TRUE(runTask(api().sendFeedBack(QStringLiteral("nice"), QStringLiteral("agent"))));
    EXPECT_EQ(server.feedback(), QStringList{QStringLiteral("nice")});
    EXPECT_FALSE(server.lastRequest("/tapi/feedback")->hasHeader("Cookie"));
    EXPECT_EQ(server.lastRequest("/tapi/feedback")->json()["requestContext"]["identity"]["userAgent"], "agent");
    FolvanexServer::Fault down;
    down.status = 503;
    // The failure is an HTTP status this time, not a code inside a JSON reply, and must give false
    // too.
    server.addFault("/tapi/feedback", down);
    EXPECT_FALSE(runTask(api().sendFeedBack(QStringLiteral("nice"), QStringLiteral("agent"))));

    // The client's side only: the server's message rules have tests of their own.
    server.setReply("/api/sendMessage", Json{{"code", 200}, {"message", "OK"}});
    // An empty string means the message was sent. A refusal is raised as an exception that carries
    // the server's own text, as the next case shows.
    EXPECT_EQ(runTask(api().sendMessage(QStringLiteral("t"), QStringLiteral("c"), {QStringLiteral("u")})), QString());
    server.setReply("/api/sendMessage", Json{{"code", 500}, {"message", "receiver unknown"}});
    // Written out instead of using EXPECT_THROW because the text of the exception is checked.
    // Without an exception, ADD_FAILURE marks the test as failed.
    try {
        runTask(api().sendMessage(QStringLiteral("t"), QStringLiteral("c"), {QStringLiteral("u")}));
        ADD_FAILURE() << "no error raised";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "receiver unknown");
    }
}

TEST_F(HttpFixture, ResultExportSavesTheFileUnderAFreeName)
{
    signIn();
    // The client's side only: the server's checks of the book have tests of
    // their own.
    server.route("/api/downloadQAResultCSV", [](const FolvanexServer::Request &, const std::optional<QString> &) {
        FolvanexServer::Reply reply;
        reply.contentType = "text/csv";
        reply.body = "Name,User\n";
        return reply;
    });
    const QString folder = home.path() + QStringLiteral("/exports");
    QDir().mkpath(folder);
    // The returned pair holds the success flag and the full path of the saved file, which can
    // differ from the name asked for.
    const auto first = runTask(api().downloadQuestionBookResult(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Q1"),
                                                                 QStringLiteral("result.csv"), folder, true));
    EXPECT_TRUE(first.first);
    EXPECT_EQ(first.second, folder + QStringLiteral("/result.csv"));
    const auto second = runTask(api().downloadQuestionBookResult(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Q1"),
                                                                  QStringLiteral("result.csv"), folder, true));
    EXPECT_TRUE(second.first);
    // result.csv exists from the first export, so the second is saved beside it with a number and
    // the first file is not overwritten.
    EXPECT_EQ(second.second, folder + QStringLiteral("/result(1).csv"));
    // This is the request of the second export: it still says result.csv, so the numbered name is
    // chosen on the client and not told to the server.
    EXPECT_EQ(server.lastRequest("/api/downloadQAResultCSV")->body,
              QByteArray(R"({"from":"a","to":"b","filename":"result.csv","bookId":"Q1","includeDetails":true})"));

    // A content type with a parameter is not the file: the CSV body is read
    // as an envelope and the call fails.
    server.route("/api/downloadQAResultCSV", [](const FolvanexServer::Request &, const std::optional<QString> &) {
        FolvanexServer::Reply reply;
        reply.contentType = "text/csv; charset=utf-8";
        reply.body = "a,b\n";
        return reply;
    });
    const auto refused = runTask(api().downloadQuestionBookResult(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Q1"),
                                                                   QStringLiteral("again.csv"), folder, true));
    EXPECT_FALSE(refused.first);
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/again.csv")));
}

// ------------------------------------------------------------------ book store

TEST_F(HttpFixture, WithTheBookStoreTheCookieLivesInSecureStorageAndTheServerUrlInItsRow)
{
    // Installed before the switch to the book store, so that the cookie goes into this map, where
    // the test can look at it.
    MemorySecureStorage *storage = MemorySecureStorage::install();
    HttpService::useBookStore();
    // The program reads the stored server URL from the store's row.
    const CoreHost host({.storedServerUrl = []() -> QCoro::Task<QString> {
        co_return co_await SQLIteService::getInstance().getCoordinatorUrl();
    }});
    runTask(SQLIteService::getInstance().setCoordinatorUrl(server.baseUrl()));
    // The row is written first and the holder emptied after that; with a URL still in the holder
    // the row would not be read.
    ApiService::serverModel()->setUrl(QString());
    EXPECT_EQ(runTask(ApiService::getServerUrl()), server.baseUrl());

    server.addUser(QStringLiteral("gus@example.com"), QStringLiteral("pw"));
    ASSERT_TRUE(runTask(api().login(server.baseUrl(), credentials(QStringLiteral("gus@example.com"), QStringLiteral("pw")))));
    // Polled, because the value may reach the storage some time after login has returned.
    EXPECT_TRUE(waitUntil([&] { return storage->values.contains(QStringLiteral("coordinatorAccessTokenKey")); }));
    const QString cookie = storage->values.value(QStringLiteral("coordinatorAccessTokenKey"));
    EXPECT_TRUE(cookie.startsWith(QString::fromLatin1(FolvanexServer::cookieName()) + QLatin1Char('=')));
    // Just the "name=value" pair is stored. Attributes that follow a semicolon in a Set-Cookie
    // header are cut off, so the value can be sent back unchanged as a Cookie header.
    EXPECT_FALSE(cookie.contains(QLatin1Char(';')));
    // The time of the last call is polled as well, since it too may be written after the reply was
    // handled.
    EXPECT_TRUE(waitUntil([] { return runTask(SQLIteService::getInstance().getCoordinatorLastAPICall()) > 0; }));
    // The stored cookie is read for the next request.
    EXPECT_TRUE(runTask(api().getUser()));
    EXPECT_EQ(server.lastRequest("/api/getUser")->header("Cookie"), cookie.toUtf8());

    // The storage is shared by the whole process, so the test's own is taken out again before
    // other tests run.
    SecureStorage::setStorageForTesting(nullptr);
}
