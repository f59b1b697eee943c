/*
 * Drives HttpService against an in-process FolvanexServer and checks what the client stores,
 * sends, returns and logs. A typical test scripts the server with a route or a one-off fault, runs
 * the request coroutine to its end with runTask, then compares the returned envelope, the requests
 * the server recorded and the text of the daily log. The session tests add a RenewalTest fixture
 * whose callbacks stand in for the program: they say who is signed in and sign in again when a
 * session has expired. HttpService is used through static functions, so callbacks such as the
 * cookie store and the last-call writer are installed before the request they are meant to
 * observe. The closing tests cover log masking, error texts, the response bean and file transfers.
 */
#include "http_fixture.h"

#include "support/fixtures.h"
#include "support/gate.h"
#include "base/async.h"

#include "account/current_user.h"
#include "net/http_errors.h"
#include "base/log_masking.h"
#include "net/records/response_bean.h"
#include "base/core_ports.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

namespace {

// The options the sign-in calls here share: isLogin makes the service take the session cookie from
// the reply, and loading is off so that a sign-in raises no overlay. The overlay count in the
// renewal tests relies on the second part.
HttpPostOptions loginOptions()
{
    HttpPostOptions options;
    options.isLogin = true;
    options.loading = false;
    return options;
}

// True only if each of the six keys is present and null. The contains check has to come first,
// because operator[] on a const Json must not be given a key that is absent.
bool allNull(const Json &envelope)
{
    for (const char *key : {"code", "date", "message", "response", "conflict", "permissionError"})
        if (!envelope.contains(key) || !envelope[key].is_null())
            return false;
    return true;
}

// A port on 127.0.0.1 where nothing listens.
quint16 closedPort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port. The number has to be read before close(), since a
    // closed QTcpServer reports port 0.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace

// ------------------------------------------------------------------ cookie

TEST_F(HttpFixture, LoginCookieIsStoredUpToTheFirstSemicolonAndSentOnlyToTheServer)
{
    qint64 lastCall = 0;
    // Installed before signIn because the sign-in is the call that must trigger it. Starting from
    // 0, a positive value proves that the writer ran.
    HttpService::setLastApiCallWriter([&](qint64 ms) { lastCall = ms; });
    signIn();
    EXPECT_GT(lastCall, 0);
    // The login itself carries no Cookie header.
    EXPECT_FALSE(server.lastRequest("/api/login")->hasHeader("Cookie"));

    const Json user = runTask(HttpService::httpPost(server.url("/api/getUser"), QString()));
    EXPECT_EQ(codeOf(user), 200);
    const QByteArray cookie = server.lastRequest("/api/getUser")->header("Cookie");
    // Starting with the cookie's name and holding no semicolon means that attributes such as Path
    // were cut off before the value was stored.
    EXPECT_TRUE(cookie.startsWith(FolvanexServer::cookieName() + '='));
    EXPECT_FALSE(cookie.contains(';')) << cookie.constData();

    // Same host, other port: another origin, so no cookie (pre-signed storage,
    // feedback, links to other servers).
    const QString otherOrigin = QStringLiteral("http://127.0.0.1:%1/tapi/feedback").arg(server.storagePort());
    // The replies to these two calls are ignored, as the check is on what the server recorded.
    // POST and GET go to the same path, so lastRequest has to be read after each call and not once
    // at the end.
    runTask(HttpService::httpPost(otherOrigin, QStringLiteral("{}")));
    EXPECT_FALSE(server.lastRequest("/tapi/feedback")->hasHeader("Cookie"));
    runTask(HttpService::httpGet(otherOrigin));
    EXPECT_FALSE(server.lastRequest("/tapi/feedback")->hasHeader("Cookie"));
}

TEST_F(HttpFixture, SetCookieValueIsCutAtTheFirstSemicolon)
{
    struct Case {
        QByteArray setCookie;
        QString stored;
    };
    // One header with attributes and one without: "SID=abc; Path=/; HttpOnly" is cut at its first
    // semicolon to "SID=abc", while a value with no semicolon is kept whole.
    const Case cases[] = {
        {"SID=abc; Path=/; HttpOnly", QStringLiteral("SID=abc")},
        {"SID=whole-value", QStringLiteral("SID=whole-value")},
    };
    for (const Case &c : cases) {
        // Fresh for each case, so a cookie left by the previous case cannot satisfy the
        // comparison.
        QString stored;
        // The reader hands back an empty cookie and the writer captures what the service wants
        // kept, which is the value under test.
        HttpService::setCookieStore([]() -> QCoro::Task<QString> { co_return QString(); },
                                    [&](const QString &cookie) { stored = cookie; });
        server.route("/api/login", [&](const FolvanexServer::Request &, const std::optional<QString> &) {
            auto reply = FolvanexServer::Reply::ok(Json::array({Json{{"userId", "u1"}}}));
            reply.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray(c.setCookie)));
            return reply;
        });
        runTask(HttpService::httpPost(server.url("/api/login"), QStringLiteral("{}"), loginOptions()));
        EXPECT_EQ(stored, c.stored) << c.setCookie.constData();
    }
}

TEST_F(HttpFixture, LoginReplyWithoutCookieOrWithAnotherStatusChangesNothing)
{
    // With no outside store, the cookie that authorises the last request of this test has to come
    // from what the service itself holds.
    HttpService::setCookieStore(nullptr, nullptr);
    signIn();
    const QByteArray before = server.lastRequest("/api/login")->header("Cookie");
    server.route("/api/other-login", [](const FolvanexServer::Request &, const std::optional<QString> &) {
        return FolvanexServer::Reply::ok();
    });
    int writes = 0;
    // Installed after the successful sign-in, so the count covers just the two calls below: one
    // answered 200 without a Set-Cookie header, one answered 500. Neither may count as a login.
    HttpService::setLastApiCallWriter([&](qint64) { ++writes; });
    runTask(HttpService::httpPost(server.url("/api/other-login"), QStringLiteral("{}"), loginOptions()));
    FolvanexServer::Fault fault;
    fault.status = 500;
    server.addFault("/api/login", fault);
    runTask(HttpService::httpPost(server.url("/api/login"), QStringLiteral("{}"), loginOptions()));
    EXPECT_EQ(writes, 0);
    // The stored cookie still works.
    EXPECT_EQ(codeOf(runTask(HttpService::httpPost(server.url("/api/getUser"), QString()))), 200);
    Q_UNUSED(before);
}

// ------------------------------------------------------------------ renewal

class RenewalTest : public HttpFixture {
protected:
    // The session belongs to bob, the same account that signedIn names, so a test begins with the
    // server and the program agreeing on who is signed in.
    void SetUp() override
    {
        HttpFixture::SetUp();
        signIn(QStringLiteral("bob@example.com"), QStringLiteral("pw"));
    }
    // The program's renewal: signs bob in again.
    QCoro::Task<bool> renew(QString userId)
    {
        // Counted before anything is awaited, so a test can see that a renewal has begun while it
        // is still held at the gate.
        ++renewals;
        renewedFor << userId;
        // Only bob can be held. A renewal asked for another account runs through at once, which
        // lets a test finish one while the other is pending.
        if (holdBob && userId == QLatin1String("bob"))
            co_await holdBob->wait();
        if (!renewalWorks)
            co_return false;
        // Arguments as named locals: g++ 12 double-destroys temporaries
        // made inside a co_await expression.
        const QString url = server.url("/api/login");
        const QString body = QStringLiteral(R"({"userName":"bob@example.com","password":"pw"})");
        // The sign-in goes through httpPost itself. Because isLogin is set, the new cookie
        // replaces the stale one before this returns, and the repeated request then carries it.
        const Json reply = co_await HttpService::httpPost(url, body, loginOptions());
        // A reply without a numeric code also counts as a failed renewal, since an empty optional
        // never equals 200.
        co_return codeOf(reply) == 200;
    }
    int renewals = 0;
    // The accounts the renewals were asked for, in order.
    QStringList renewedFor;
    // When set, bob's renewals wait for it to open.
    Gate *holdBob = nullptr;
    bool renewalWorks = true;
    // Whom the program reports as signed in. Tests assign to it to change accounts in the middle
    // of a request, without any sign-in at the server.
    std::optional<QString> signedIn = QStringLiteral("bob");
    // Declared last, so it is destroyed first, while the fields its callbacks reach through this
    // still exist.
    const CoreHost host{{.signedInId = [this] { return signedIn; },
                         .renewLogin = [this](QString userId) { return renew(std::move(userId)); }}};
};

// Requests that find the session expired together share one sign-in: a
// sign-in each would look like password guessing to the server.
TEST_F(RenewalTest, ABurstOfExpiredRepliesSharesOneRenewal)
{
    server.expireSessions();
    const auto burst = [](QString url) -> QCoro::Task<std::vector<Json>> {
        // QCoro tasks start running when they are created, not when they are awaited. Creating all
        // three before the first co_await is what puts the requests in flight together; awaiting
        // each in turn would give the second a fresh session and prove nothing about sharing.
        QCoro::Task<Json> first = HttpService::httpPost(url, QString());
        QCoro::Task<Json> second = HttpService::httpPost(url, QString());
        QCoro::Task<Json> third = HttpService::httpPost(url, QString());
        std::vector<Json> replies;
        Json reply = co_await first;
        replies.push_back(reply);
        reply = co_await second;
        replies.push_back(reply);
        reply = co_await third;
        replies.push_back(reply);
        co_return replies;
    };
    const std::vector<Json> replies = runTask(burst(server.url("/api/getUser")));
    for (const Json &reply : replies)
        EXPECT_EQ(codeOf(reply), 200) << reply.dump();
    // A single entry means that the second and third expired replies joined the renewal begun by
    // the first.
    EXPECT_EQ(renewedFor, QStringList{QStringLiteral("bob")});
    EXPECT_EQ(server.requestCount("/api/login"), 2); // the fixture's sign-in and the one renewal
}

// A renewal is shared only by replies of the account it renews: once another
// account is signed in, its expired reply gets a renewal of its own instead
// of waiting for (and taking) the answer of the earlier account's.
TEST_F(RenewalTest, ARenewalIsSharedOnlyByTheAccountItRenews)
{
    Gate bobsRenewal;
    holdBob = &bobsRenewal;
    server.expireSessions();
    const QString url = server.url("/api/getUser");
    QCoro::Task<Json> bobs = HttpService::httpPost(url, QString());
    // Bob's 401 must have been handled, and his renewal be waiting at the gate, before the account
    // changes. Otherwise his reply would be judged with carol already signed in and no renewal for
    // him would start.
    ASSERT_TRUE(waitUntil([&] { return renewals == 1; }));
    signedIn = QStringLiteral("carol");
    // Bob's gate is still shut here, so this can finish only if carol's reply started a renewal of
    // its own. The fixture's renew signs bob in at the server whatever id it is given, which is
    // enough to make the repeated request succeed.
    const Json carols = runTask(HttpService::httpPost(url, QString()), 5000);
    EXPECT_EQ(codeOf(carols), 200);
    EXPECT_EQ(renewedFor, (QStringList{QStringLiteral("bob"), QStringLiteral("carol")}));
    // Bob's renewal ends after he has gone: his request is not sent again.
    bobsRenewal.open();
    const Json bobsReply = runTask(std::move(bobs));
    // He gets his original 401 although the renewal itself succeeded, because the account it was
    // started for is no longer the one signed in.
    EXPECT_EQ(codeOf(bobsReply), 401);
    // Three requests: bob's single one, carol's first and carol's repeat. A fourth would mean that
    // bob's had been sent again under another account.
    EXPECT_EQ(server.requestCount("/api/getUser"), 3);
}

// A reply that was sent for an account that signed out meanwhile, or in a
// session renewed meanwhile, renews nothing: the first is returned as it is,
// the second sent again in the new session.
TEST_F(RenewalTest, AReplyFromAnEarlierSessionRenewsNothing)
{
    // Changing the account inside the handler places the change exactly between sending the
    // request and receiving its reply.
    server.route("/api/getUser", [this](const FolvanexServer::Request &, const std::optional<QString> &) {
        signedIn = QStringLiteral("carol");
        return FolvanexServer::Reply::envelope(401, QStringLiteral("Not logged in"), Json());
    });
    Json reply = runTask(HttpService::httpPost(server.url("/api/getUser"), QString()));
    EXPECT_EQ(codeOf(reply), 401);
    EXPECT_EQ(renewals, 0);
    EXPECT_EQ(server.requestCount("/api/getUser"), 1);

    signedIn = QStringLiteral("bob");
    QString cookie = QStringLiteral("SID=old");
    // A copy: QCoro moves from whatever co_return names.
    HttpService::setCookieStore([&]() -> QCoro::Task<QString> { co_return QString(cookie); }, [&](const QString &value) { cookie = value; });
    int calls = 0;
    server.route("/api/getUser", [&](const FolvanexServer::Request &request, const std::optional<QString> &) {
        // Traced: the first request does not carry SID=new, so the handler swaps the cookie and
        // answers 401; the second carries it and gets 200. That makes two calls and no renewal.
        ++calls;
        if (request.header("Cookie") == "SID=new")
            return FolvanexServer::Reply::ok();
        cookie = QStringLiteral("SID=new"); // another request renewed the session meanwhile
        return FolvanexServer::Reply::envelope(401, QStringLiteral("Not logged in"), Json());
    });
    reply = runTask(HttpService::httpPost(server.url("/api/getUser"), QString()));
    EXPECT_EQ(codeOf(reply), 200);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(renewals, 0);
}

TEST_F(RenewalTest, StaleCookieIsRenewedOnceAndTheRequestRepeated)
{
    server.expireSessions();
    const Json reply = runTask(HttpService::httpPost(server.url("/api/getUser"), QString()));
    EXPECT_EQ(codeOf(reply), 200);
    EXPECT_EQ(renewals, 1);
    // The refused request and its repeat; the sign-in between them goes to another path.
    EXPECT_EQ(server.requestCount("/api/getUser"), 2);
}

TEST_F(RenewalTest, RenewalHappensOnlyForTheExactNotLoggedInReply)
{
    struct Case {
        const char *name;
        Json reply;
        bool repeat;
        // The expected number of renewals. It is separate from the fixture's counter of the same
        // name, which the loop sets back to 0 for each case.
        int renewals;
    };
    // The first four rows each miss one condition: permission to repeat, the exact letter case of
    // the message, the code 401, and that code being a number and not text. The last row meets
    // them all.
    const Case cases[] = {
        {"repeat off", Json{{"code", 401}, {"message", "Not logged in"}}, false, 0},
        {"other letter case", Json{{"code", 401}, {"message", "not logged in"}}, true, 0},
        {"other code", Json{{"code", 500}, {"message", "Not logged in"}}, true, 0},
        {"code as text", Json{{"code", "401"}, {"message", "Not logged in"}}, true, 0},
        {"exact", Json{{"code", 401}, {"message", "Not logged in"}}, true, 1},
    };
    for (const Case &c : cases) {
        renewals = 0;
        FolvanexServer::Fault fault;
        fault.body = c.reply;
        // The scripted reply is used up by one request. In the "exact" case the repeat therefore
        // reaches the normal endpoint, which is why it ends with 200.
        server.addFault("/api/getUser", fault);
        HttpPostOptions options;
        options.repeat = c.repeat;
        const Json reply = runTask(HttpService::httpPost(server.url("/api/getUser"), QString(), options));
        EXPECT_EQ(renewals, c.renewals) << c.name;
        // Without a renewal the caller must get the server's reply unchanged, so the whole
        // envelope is compared and not just its code.
        if (c.renewals == 0)
            EXPECT_EQ(reply, c.reply) << c.name;
        else
            EXPECT_EQ(codeOf(reply), 200) << c.name;
    }
}

TEST_F(RenewalTest, FailedRenewalReturnsThe401Reply)
{
    renewalWorks = false;
    server.expireSessions();
    const Json reply = runTask(HttpService::httpPost(server.url("/api/getUser"), QString()));
    EXPECT_EQ(codeOf(reply), 401);
    EXPECT_EQ(messageOf(reply), QStringLiteral("Not logged in"));
    EXPECT_EQ(renewals, 1);
    // Without a new session a repeat could only be refused again, so the request is not sent a
    // second time.
    EXPECT_EQ(server.requestCount("/api/getUser"), 1);
}

TEST_F(RenewalTest, RepeatAfterRenewalShowsTheOverlayEvenWhenTheFirstCallDidNot)
{
    server.expireSessions();
    // Connected before the request, or the signal could be missed. The first call is quiet and the
    // renewal signs in with loading off, so the one signal counted below comes from the repeated
    // request.
    QSignalSpy shown(LoadingManager::instance(), &LoadingManager::overlayShown);
    HttpPostOptions quiet;
    quiet.loading = false;
    const Json reply = runTask(HttpService::httpPost(server.url("/api/getUser"), QString(), quiet));
    EXPECT_EQ(codeOf(reply), 200);
    EXPECT_EQ(shown.count(), 1);
}

// ------------------------------------------------------------------ failures

TEST_F(HttpFixture, Non200StatusGivesTheAllNullEnvelopeAndIsStillLogged)
{
    signIn();
    FolvanexServer::Fault fault;
    fault.status = 500;
    // A well-formed envelope on purpose: with status 500 its code and message must not reach the
    // caller, who gets nulls, yet they must still appear in the log.
    fault.body = Json{{"code", 500}, {"message", "server exploded"}};
    server.addFault("/api/modifyUser", fault);
    const Json reply = runTask(HttpService::httpPost(server.url("/api/modifyUser"), QStringLiteral(R"({"firstName":"Z"})")));
    EXPECT_TRUE(allNull(reply)) << reply.dump();
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("POST:") + server.url("/api/modifyUser"))) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("server exploded")));
    EXPECT_TRUE(log.contains(QStringLiteral(R"({"firstName":"Z"})")));

    // GET differs from POST here: instead of an envelope of nulls it returns an empty optional.
    EXPECT_EQ(runTask(HttpService::httpGet(server.url("/api/no-such-endpoint"))), std::nullopt);
}

// The console gets a request's body only when a developer asks for the
// program's debug output; the daily log keeps it either way.
namespace {
// Qt takes a plain function pointer as message handler, which cannot capture, so the collected
// lines have to live outside the test.
QStringList consoleSeen;
void collectConsole(QtMsgType, const QMessageLogContext &, const QString &message) { consoleSeen << message; }
} // namespace

TEST_F(HttpFixture, RequestBodiesReachTheConsoleOnlyWhenAsked)
{
    signIn();
    struct Case {
        const char *name;
        const char *debugVariable; // FOLVANEX_DEBUG, or null: unset
        QString rules;             // a QT_LOGGING_RULES-style rule set in-process
        bool shown;
    };
    const Case cases[] = {
        {"by default", nullptr, {}, false},
        {"FOLVANEX_DEBUG=0", "0", {}, false},
        {"FOLVANEX_DEBUG=1", "1", {}, true},
        {"a rule for the category", nullptr, QStringLiteral("folvanex.http.debug=true"), true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.debugVariable)
            qputenv("FOLVANEX_DEBUG", c.debugVariable);
        else
            qunsetenv("FOLVANEX_DEBUG");
        // Run again in each case so that the variable just changed takes effect. The case's own
        // category rule is applied afterwards, on top of that setup.
        Log::setUpConsole();
        if (!c.rules.isEmpty())
            QLoggingCategory::setFilterRules(c.rules);
        // A different marker per case (body-marker-1, body-marker-2 and so on) keeps text logged
        // by an earlier case from passing for this one in the daily log.
        const QString marker = QStringLiteral("body-marker-%1").arg(++n);
        HttpPostOptions options;
        options.log = true;
        consoleSeen.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectConsole);
        const Json reply = runTask(
            HttpService::httpPost(server.url("/api/getUser"), QStringLiteral(R"({"note":"%1"})").arg(marker), options));
        // Put back before the expectations, so that the collector holds just what was printed
        // during the request.
        qInstallMessageHandler(previous);
        EXPECT_EQ(codeOf(reply), 200) << reply.dump();
        EXPECT_EQ(consoleSeen.join(QLatin1Char('\n')).contains(marker), c.shown) << qPrintable(consoleSeen.join(QLatin1Char('\n')));
        EXPECT_TRUE(logText().contains(marker));
    }
    // Leaves the console as it is without the variable for tests that run later in the same
    // process.
    qunsetenv("FOLVANEX_DEBUG");
    Log::setUpConsole();
}

TEST_F(HttpFixture, BadRepliesBecomeFailureEnvelopes)
{
    signIn();
    struct Case {
        const char *name;
        FolvanexServer::Fault fault;
    };
    // Builds a fault with a single property changed, so that each row of the table names just what
    // goes wrong.
    auto make = [](auto set) {
        FolvanexServer::Fault f;
        set(f);
        return f;
    };
    const Case cases[] = {
        {"not JSON", make([](auto &f) { f.notJson = true; })},
        {"JSON list", make([](auto &f) { f.body = Json::array({1, 2}); })},
        {"JSON text", make([](auto &f) { f.body = Json("success"); })},
        // Qt resends once when a reused connection closes unanswered.
        {"dropped connection", make([](auto &f) { f.drop = true; f.times = 2; })},
        {"truncated body", make([](auto &f) { f.truncate = true; })},
        {"corrupt gzip", make([](auto &f) { f.encoding = "gzip"; f.truncate = false; })},
    };
    for (const Case &c : cases) {
        FolvanexServer::Fault fault = c.fault;
        if (QByteArray(c.name) == "corrupt gzip") {
            // A reply that claims gzip but is not.
            server.route("/api/broken-gzip", [](const FolvanexServer::Request &, const std::optional<QString> &) {
                FolvanexServer::Reply reply;
                reply.body = "definitely not gzip";
                reply.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
                return reply;
            });
            const Json reply = runTask(HttpService::httpPost(server.url("/api/broken-gzip"), QStringLiteral("{}")));
            EXPECT_FALSE(codeOf(reply)) << c.name;
            EXPECT_FALSE(messageOf(reply).isEmpty()) << c.name;
            continue;
        }
        server.addFault("/api/getUser", fault);
        const Json reply = runTask(HttpService::httpPost(server.url("/api/getUser"), QString()));
        EXPECT_TRUE(reply.is_object()) << c.name;
        // A failure envelope is recognised by an empty code together with a message that is not
        // empty. This sets it apart from the reply to a bad status, where the message is null too.
        EXPECT_FALSE(codeOf(reply)) << c.name << " " << reply.dump();
        EXPECT_FALSE(messageOf(reply).isEmpty()) << c.name;
        // That text belongs to a connection that could not be made. Here the server was reached,
        // even in the dropped case, so another message is due.
        EXPECT_NE(messageOf(reply), QStringLiteral("No Internet connection")) << c.name;
    }
    // The same for GET: not JSON gives the failure envelope; a JSON text is
    // handed back as it is.
    FolvanexServer::Fault notJson;
    notJson.notJson = true;
    server.addFault("/api/getUser", notJson);
    const auto got = runTask(HttpService::httpGet(server.url("/api/getUser")));
    // Stops the test before the optional is dereferenced below.
    ASSERT_TRUE(got);
    EXPECT_FALSE(codeOf(*got));
    EXPECT_FALSE(messageOf(*got).isEmpty());
    // The same JSON text that POST turns into a failure envelope in the table above is a valid
    // result for GET.
    EXPECT_EQ(runTask(HttpService::httpGet(server.url("/api/logout"))), Json("success"));
}

TEST_F(HttpFixture, ThrowErrorPassesTheExceptionOn)
{
    signIn();
    FolvanexServer::Fault fault;
    fault.notJson = true;
    server.addFault("/api/getUser", fault);
    HttpPostOptions options;
    options.throwError = true;
    // The broken reply that gives a failure envelope by default now leaves the coroutine as the
    // original exception, type included, and runTask rethrows it.
    EXPECT_THROW(runTask(HttpService::httpPost(server.url("/api/getUser"), QString(), options)), FormatException);
}

TEST_F(HttpFixture, NoConnectionGivesNoInternetConnection)
{
    const QString url = QStringLiteral("http://127.0.0.1:%1/api/getUser").arg(closedPort());
    const Json post = runTask(HttpService::httpPost(url, QStringLiteral("{}")));
    EXPECT_EQ(messageOf(post), QStringLiteral("No Internet connection"));
    EXPECT_FALSE(codeOf(post));
    // Unlike a bad status, which gives GET no value at all, a failed connection gives it an
    // envelope with a message.
    const auto get = runTask(HttpService::httpGet(url));
    ASSERT_TRUE(get);
    EXPECT_EQ(messageOf(*get), QStringLiteral("No Internet connection"));
    EXPECT_TRUE(logText().contains(QStringLiteral("POST Error:") + url));
}

TEST_F(HttpFixture, SlowReplyIsWaitedForWithTheOverlayUp)
{
    signIn();
    FolvanexServer::Fault fault;
    fault.delayMs = 300;
    server.addFault("/api/getUser", fault);
    bool done = false;
    // A coroutine lambda reaches its captures through the closure object, so the closure is kept
    // in a named local that is still there while the coroutine runs. Calling a temporary lambda
    // would leave the references dangling after the first suspension.
    auto task = [&]() -> QCoro::Task<> {
        const QString url = server.url("/api/getUser");
        const QString body;
        co_await HttpService::httpPost(url, body);
        done = true;
    };
    fireAndForget(task());
    // Checked without a turn of the event loop: the coroutine runs up to its first suspension as
    // soon as it is called, so the overlay must already be up.
    EXPECT_TRUE(LoadingManager::isShown());
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_FALSE(LoadingManager::isShown());
}

// ------------------------------------------------------------------ wire form

TEST_F(HttpFixture, EmptyBodyIsSentWithJsonContentTypeAndZeroLength)
{
    signIn();
    runTask(HttpService::httpPost(server.url("/api/resendVerifyCode"), QString()));
    const auto request = server.lastRequest("/api/resendVerifyCode");
    ASSERT_TRUE(request);
    // The content type is sent even with nothing in the body, whereas the GET below, which has no
    // body, must not carry one.
    EXPECT_EQ(request->header("Content-Type"), QByteArray("application/json; charset=utf-8"));
    EXPECT_EQ(request->header("Content-Length"), QByteArray("0"));
    EXPECT_TRUE(request->body.isEmpty());
    EXPECT_EQ(request->header("Accept"), QByteArray("*/*"));
    // What is offered here has to match what the client can decode; the next test sends a reply in
    // each of the three encodings.
    EXPECT_EQ(request->header("Accept-Encoding"), QByteArray("gzip, deflate, br"));

    runTask(HttpService::httpGet(server.url("/api/getUser")));
    EXPECT_FALSE(server.lastRequest("/api/getUser")->hasHeader("Content-Type"));
}

TEST_F(HttpFixture, CompressedRepliesAreDecoded)
{
    signIn();
    for (const QByteArray encoding : {"gzip", "deflate", "br"}) {
        // Set after signIn, so the sign-in's reply is not affected. The user name is checked as
        // well as the code to show that the content survived decoding.
        server.setReplyEncoding(encoding);
        const Json reply = runTask(HttpService::httpPost(server.url("/api/getUser"), QString()));
        EXPECT_EQ(codeOf(reply), 200) << encoding.constData();
        EXPECT_EQ(reply["response"][0]["userName"], "ann@example.com") << encoding.constData();
    }
}

TEST_F(HttpFixture, LargeRepliesAreDecodedAwayFromTheEventLoopWithTheSameResult)
{
    signIn();
    // The text alone is longer than inlineDecodeLimit, so the decoded envelope is certain to
    // exceed it, though a run of one letter compresses to far less.
    const std::string big(HttpService::inlineDecodeLimit + 1000, 'x');
    server.setReply("/api/big", Json{{"code", 200}, {"response", Json::array({big})}});
    server.setReplyEncoding("gzip");
    const Json reply = runTask(HttpService::httpPost(server.url("/api/big"), QString()));
    EXPECT_EQ(codeOf(reply), 200);
    EXPECT_EQ(reply["response"][0].get<std::string>().size(), big.size());
}

TEST_F(HttpFixture, PlainRepliesGatheredWhileTheLoopWasBusyArriveWhole)
{
    // The server on a thread of its own keeps sending while this thread is
    // held, so the client gathers the body and announces it at once; it is
    // then taken off in pieces, and every byte must arrive in order.
    ServerThread remote;
    ASSERT_TRUE(remote.start());
    const QString url = remote.server().url("/api/big");
    const qint64 piece = HttpService::plainReadPiece;
    // Lengths are chosen relative to plainReadPiece, from about one piece to several, so that the
    // body is taken off in different numbers of reads.
    for (const qint64 size : {piece - 100, piece + 1, 5 * piece + 7}) {
        std::string text;
        text.reserve(size_t(size));
        // Running numbers ("0,1,2,...") make each stretch of the text distinct, so a lost, doubled
        // or swapped piece shows up in the comparison. The loop stops at the first length of at
        // least size - 40, leaving room for the 28 characters the envelope adds.
        for (qint64 i = 0; qint64(text.size()) < size - 40; ++i)
            text += std::to_string(i) + ',';
        const Json body{{"code", 200}, {"response", Json::array({text})}};
        // The server lives on its own thread, so its replies are changed by a function run there
        // and not by touching it from this thread.
        remote.run([&](FolvanexServer &server) { server.setReply("/api/big", body); });
        for (const bool parsed : {false, true}) {
            // The timer fires inside the event loop that runTask drives and then blocks it for 300
            // ms, while the server goes on sending. It fires once, so it is armed again for each
            // request.
            QTimer::singleShot(5, [] { QThread::msleep(300); });
            if (parsed) {
                const Json reply = runTask(HttpService::httpPost(url, QString()));
                EXPECT_EQ(codeOf(reply), 200) << size;
                EXPECT_EQ(reply["response"][0], text) << size;
            } else {
                // The raw variant compares the bytes as they arrived, before any parsing, while
                // the other branch proves that the same body also parses correctly.
                const HttpResponse reply = runTask(HttpService::httpPostResponse(url, QString()));
                EXPECT_EQ(reply.statusCode, 200) << size;
                EXPECT_EQ(reply.body, QByteArray::fromStdString(body.dump())) << size;
            }
        }
    }
}

// ------------------------------------------------------------------ log

TEST(LogMasking, PasswordsAndWhatPrecedesThemAreRemoved)
{
    struct Case {
        QString in;
        QString out;
    };
    // Removal runs from the opening brace through the password and the comma after it, so "b" is
    // lost in the fourth row for standing between two passwords. The result is log text and need
    // not be JSON: {"password":"p"} leaves a lone opening brace. Keys match in their unescaped
    // form, an escaped quote does not end a value, and the word as a value is left alone.
    const Case cases[] = {
        // The user name before the password goes too; a value with a comma,
        // a closing brace and a dollar sign is removed whole.
        {R"({"userName":"ann@example.com","password":"a,b}c$d","userId":"7"})", R"({"userId":"7"})"},
        {R"({"password":"p"})", R"({)"},
        {R"({"userName":"a","newPassword":"x\"y","mode":1})", R"({"mode":1})"},
        {R"({"oldpassword":"1","b":2,"confirmPassword":"2","c":3})", R"({"c":3})"},
        {R"({"password":null,"a":1})", R"({"a":1})"},
        {R"({"a":"password","b":1})", R"({"a":"password","b":1})"},
        {R"({"pass\u0077ord":"hidden","a":1})", R"({"a":1})"},
        {QStringLiteral("not json at all"), QStringLiteral("not json at all")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LogMasking::removePasswords(c.in), c.out) << qPrintable(c.in);
}

TEST(LogMasking, OtherSecretsArRemovedAndPresignedUrlsDropped)
{
    struct Case {
        QString in;
        QString out;
    };
    // Unlike removePasswords, mask takes out just the secret and keeps what precedes it. One comma
    // goes with it, so {"userName":"a","digitalNumber":"123456"} becomes {"userName":"a"}. Nested
    // objects are searched too, and a list is removed with its whole value.
    const Case secrets[] = {
        {R"({"userName":"a","digitalNumber":"123456"})", R"({"userName":"a"})"},
        {R"({"idToken":"t1","accessToken":"t2","x":1})", R"({"x":1})"},
        {R"({"accessToken":"t2","refreshToken":"r1","x":1})", R"({"x":1})"},
        {R"({"tool":{"refreshToken":"r\"2"}})", R"({"tool":{}})"},
        {R"({"accessCodes":["A","B"],"invitationCode":"I","accessCode":"C"})", R"({})"},
        {R"({"a":{"accessCode":"C"},"b":2})", R"({"a":{},"b":2})"},
    };
    for (const Case &c : secrets)
        EXPECT_EQ(LogMasking::mask(c.in), c.out) << qPrintable(c.in);

    // Objects holding a url are cut from the list but the commas between them stay, so two entries
    // leave [,]. The word "url" as a plain value changes nothing.
    const Case urls[] = {
        {R"({"code":200,"response":[{"url":"https://s/x?sig=1"}]})", R"({"code":200,"response":[]})"},
        {R"({"response":[{"url":"u1"},{"url":"u2"}]})", R"({"response":[,]})"},
        {R"({"message":"url","response":[]})", R"({"message":"url","response":[]})"},
    };
    for (const Case &c : urls)
        EXPECT_EQ(LogMasking::removePresignedUrls(c.in), c.out) << qPrintable(c.in);
}

TEST_F(HttpFixture, DailyLogKeepsNoSecretsNoPresignedUrlsAndNoOperationLog)
{
    const QString userId = server.addUser(QStringLiteral("carol@example.com"), QStringLiteral("a,b}c$d"));
    // Json keeps its keys in the order given. With userId placed after the password, it is the
    // part of the request that must survive in the log.
    const Json body = {{"userName", "carol@example.com"}, {"password", "a,b}c$d"}, {"userId", toStd(userId)}};
    runTask(HttpService::httpPost(server.url("/api/login"), fromStd(body.dump()), loginOptions()));
    server.repository().putBook(userId, Json{{"id", "B"}});
    runTask(HttpService::httpPost(server.url("/api/getDownloadRepositoryContentUrl"),
                                  QStringLiteral(R"({"filePath":"B_book/","fileName":"a.pdf"})")));
    runTask(HttpService::httpPost(server.url("/api/logFolvaneOperation"), QStringLiteral(R"({"operations":[]})")));
    // Also on failure: the operation log never reaches the daily log.
    FolvanexServer::Fault drop;
    drop.drop = true;
    server.addFault("/api/logFolvaneOperation", drop);
    runTask(HttpService::httpPost(server.url("/api/logFolvaneOperation"), QStringLiteral(R"({"operations":[]})")));

    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("POST:") + server.url("/api/login")));
    // The request line keeps only what follows the password; the reply's
    // user record is not a secret.
    EXPECT_TRUE(log.contains(QStringLiteral("\n{\"userId\":\"") + userId + QStringLiteral("\"}\n"))) << qPrintable(log);
    EXPECT_FALSE(log.contains(QStringLiteral("\"userName\":\"carol@example.com\",\"password")));
    // The password holds a comma and a brace, so a mask that stopped at either would leave a tail
    // behind. This line looks for that tail and the next one for the start.
    EXPECT_FALSE(log.contains(QStringLiteral("b}c$d")));
    EXPECT_FALSE(log.contains(QStringLiteral("a,b")));
    // The emptied list shows that the reply with the download URL was logged and that its entry
    // was cut out, not that the call went unlogged.
    EXPECT_TRUE(log.contains(QStringLiteral(R"("response":[])")));
    EXPECT_FALSE(log.contains(QStringLiteral("X-Signature")));
    EXPECT_FALSE(log.contains(QStringLiteral("/storage/")));
    EXPECT_FALSE(log.contains(QStringLiteral("logFolvaneOperation")));
}

TEST(ErrorMessages, ByKindOfException)
{
    // A socket failure has its own text replaced by the fixed one the user sees; the other kinds
    // below keep the message they were thrown with.
    EXPECT_EQ(getErrorMessage(SocketException("Connection refused")), QStringLiteral("No Internet connection"));
    EXPECT_EQ(getErrorMessage(HttpException("Connection closed")), QStringLiteral("Connection closed"));
    EXPECT_EQ(getErrorMessage(FormatException("bad json")), QStringLiteral("bad json"));
    EXPECT_EQ(getErrorMessage(std::make_exception_ptr(std::runtime_error("other"))), QStringLiteral("other"));
}

TEST(ResponseBeanTest, ReadsWritesAndRefusesWrongTypes)
{
    // The keys are in the order toJson writes them, so the round trip can be compared as text.
    const Json full = Json::parse(R"({"code":200,"date":"d","message":"m","response":[{"a":1}],"conflict":[2],"permissionError":null})");
    const ResponseBean bean = ResponseBean::fromJson(full);
    EXPECT_EQ(bean.code, 200);
    EXPECT_EQ(bean.conflict().size(), 1u);
    // A null list reads as empty, yet the next check expects null to be written back, so the bean
    // has to remember the difference.
    EXPECT_TRUE(bean.permissionError().empty());
    EXPECT_EQ(bean.toJson().dump(), full.dump());
    // Keys absent from the input come back as explicit nulls, which is the same all-null envelope
    // a bad status produces.
    EXPECT_EQ(ResponseBean::fromJson(Json::object()).toJson().dump(),
              R"({"code":null,"date":null,"message":null,"response":null,"conflict":null,"permissionError":null})");
    // Nothing is converted silently: the text "200" is not a code, 2.5 is not rounded, an object
    // is not a list, and the top level has to be an object.
    for (const char *bad : {R"({"code":"200"})", R"({"response":{}})", R"({"message":5})", R"({"code":2.5})", "[]"})
        EXPECT_THROW(ResponseBean::fromJson(Json::parse(bad)), FormatException) << bad;
}

// ------------------------------------------------------------------ transfers

// The uploads share one client across sign-ins: none carries a cookie,
// whoever is signed in.
TEST_F(HttpFixture, UploadIsAcceptedOnlyWithTheMatchingEtag)
{
    signIn();
    const QString path = home.path() + QStringLiteral("/content.bin");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100000, 'q'));
    // Closing flushes the buffered bytes, so the upload reads the complete file from disk.
    file.close();

    const QString url = server.presign(QStringLiteral("B_book/S_section/F_file/content.bin"), "PUT");
    EXPECT_TRUE(runTask(HttpService::upload(url, path)));
    EXPECT_EQ(server.blob(QStringLiteral("B_book/S_section/F_file/content.bin"))->size(), 100000);
    // Taken right after the upload, while it is still the last request recorded.
    const auto put = server.requests().last();
    EXPECT_EQ(put.header("Content-Type"), QByteArray("application/octet-stream"));
    EXPECT_FALSE(put.hasHeader("Cookie"));
    signIn(QStringLiteral("bob@example.com"));
    EXPECT_TRUE(runTask(HttpService::upload(url, path)));
    EXPECT_FALSE(server.requests().last().hasHeader("Cookie"));

    FolvanexServer::Fault wrong;
    wrong.wrongEtag = true;
    server.addFault("/storage/", wrong);
    // A wrong ETag fails the upload although the server accepted the bytes. This, the error status
    // and the missing file below are all reported as false, not as an exception.
    EXPECT_FALSE(runTask(HttpService::upload(url, path)));
    FolvanexServer::Fault failing;
    failing.status = 500;
    server.addFault("/storage/", failing);
    EXPECT_FALSE(runTask(HttpService::upload(url, path)));
    const QString missing = home.path() + QStringLiteral("/missing.bin");
    EXPECT_FALSE(runTask(HttpService::upload(url, missing)));
}

TEST_F(HttpFixture, DownloadSavesOnceAndNeverReplaces)
{
    signIn();
    server.putBlob(QStringLiteral("B_book/Cover.png"), QByteArray("PNGDATA"));
    const QString url = server.presign(QStringLiteral("B_book/Cover.png"), "GET");
    const QString folder = home.path() + QStringLiteral("/B_book");
    EXPECT_TRUE(runTask(HttpService::download(url, folder, QStringLiteral("Cover.png"))));
    EXPECT_EQ(fixtures::readFile(folder + QStringLiteral("/Cover.png")), QByteArray("PNGDATA"));
    EXPECT_FALSE(server.requests().last().hasHeader("Cookie"));

    const int before = int(server.requests().size());
    // With the file already in place the call succeeds without contacting the server, which the
    // unchanged request count proves.
    EXPECT_TRUE(runTask(HttpService::download(url, folder, QStringLiteral("Cover.png"))));
    EXPECT_EQ(server.requests().size(), before);

    const QString missing = server.presign(QStringLiteral("B_book/none.png"), "GET");
    EXPECT_FALSE(runTask(HttpService::download(missing, folder, QStringLiteral("none.png"))));
    // A failed download must leave nothing under the final name, because a file found there would
    // make the next call report success without fetching.
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/none.png")));
    // The URL is a good one, so it is the file name, pointing outside the folder, that gets this
    // call refused.
    EXPECT_FALSE(runTask(HttpService::download(url, folder, QStringLiteral("../escape.png"))));
    // Success, skipping, a missing blob and a refused name must each take their URL off the list
    // of running downloads.
    EXPECT_TRUE(HttpService::downloadingUrls().isEmpty());
}
