#include "net/aggregation_fixture.h"
#include "support/slow_keyring.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <set>

namespace {

using Answer = AggregationToolStandIn::Answer;

// Sets only status, body and type. The callers that need a false length, a delay or an early close
// change those fields on the returned answer.
Answer withBody(int status, QByteArray body, QByteArray type = "application/json")
{
    Answer a;
    a.status = status;
    a.body = std::move(body);
    a.contentType = std::move(type);
    return a;
}

// ---- records ----

TEST(AggregationRecords, ReadingTakesAnyNumberAndRefusesMissingOrNullRequiredKeys)
{
    // The id is written as 3.0 to show that a whole number in floating-point form is taken as the
    // integer 3. The entry has no targetSectionUUID, which is allowed.
    const Json good = JsonText::parse(
        R"({"id":3.0,"syncInterval":10,"targetBookUUID":"B","username":"Ann Lee","userid":"u","accessToken":"",
            "refreshToken":"","lastAPICall":0,"userFirstName":"Ann","userLastName":"Lee","serverUrl":"http://s",
            "entries":[{"id":7,"syncConfigId":3,"sourceFolder":"/f","targetBookUUID":"B","isSubSection":false,
                        "isDeleteAllowed":true,"isSubfoldersIncluded":false}]})");
    const std::optional<SyncConfig> job = SyncConfig::fromJson(good);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->id, 3);
    ASSERT_EQ(job->entries.size(), 1u);
    EXPECT_FALSE(job->entries[0].targetSectionUUID) << "an entry without a target section has none";
    EXPECT_TRUE(job->entries[0].isDeleteAllowed);

    // Each of these breaks one required key: the whole job is refused.
    const std::vector<std::pair<const char *, Json>> broken = {
        {"accessToken", nullptr},
        {"syncInterval", "5"},
        {"userid", nullptr},
        {"entries", nullptr},
        {"serverUrl", 12},
    };
    // Each round starts from a fresh copy of the good job, so the one changed key is the only
    // possible reason for the refusal.
    for (const auto &[key, value] : broken) {
        Json bad = good;
        bad[key] = value;
        EXPECT_FALSE(SyncConfig::fromJson(bad)) << key;
    }
    Json noFolder = good;
    noFolder["entries"][0].erase("sourceFolder");
    EXPECT_FALSE(SyncConfig::fromJson(noFolder)) << "an entry without its folder";
    // The list holds a good job beside the bad one. Reading gives no list at all instead of a
    // shorter one, so a caller cannot mistake a partial list for the full one.
    Json list = Json::array({good, noFolder});
    EXPECT_FALSE(SyncConfig::listFromJson(list)) << "one bad job fails the whole list";

    const Json badTime = JsonText::parse(
        R"({"logs":[{"time":"yesterday","operation":"Add","targetUserID":"u","targetBookID":"B",
            "targetSectionID":"S","sourceFileName":"a.pdf"}],"totalResult":1})");
    // All the other keys of the line are in order, so it is the unreadable time that refuses the
    // whole page.
    EXPECT_FALSE(SyncLogResponse::fromJson(badTime));
}

TEST(AggregationRecords, AJobWithoutIdIsWrittenWithNullIdsAndItsEntriesKeepTheirKey)
{
    SyncConfig job;
    job.userid = QStringLiteral("u");
    SyncConfigEntry entry;
    entry.sourceFolder = QStringLiteral("/f");
    job.entries.push_back(entry);
    const Json j = job.toJson();
    // A job that was never stored has its id written as null, not left out.
    EXPECT_TRUE(j["id"].is_null());
    // Asserted first because reading a missing key of a const Json with [] is undefined.
    ASSERT_TRUE(j["entries"][0].contains("syncConfigId"));
    EXPECT_TRUE(j["entries"][0]["syncConfigId"].is_null());
    // In a Json type that sorts its keys, accessToken would come first. The check therefore holds
    // only while keys keep the order in which they are written.
    EXPECT_EQ(j.begin().key(), "id");
    job.id = 4;
    job.entries[0].id = 5;
    job.entries[0].syncConfigId = 4;
    // Needs the ids set above: the written form must carry every compared field for the two
    // records to be equal.
    EXPECT_EQ(SyncConfig::fromJson(job.toJson()), job) << "what is written reads back the same";
}

TEST(AggregationRecords, VersionCompatibility)
{
    struct Case {
        const char *program;
        const char *tool;
        bool compatible;
    };
    // The cases mark the edges. Against program 1.0.0 a third part of 1876 is accepted and 1875
    // refused, yet 0 is accepted. Equal texts match even when they are short, as 1.0 with 1.0,
    // while 1.0.0 with 1.0 does not. The second part need not be a number, as 1.x.1900.0 shows,
    // but the third must be.
    const Case cases[] = {
        {"1.0.0", "1.0.1880.0", true},  {"1.0.0", "1.0.1875.0", false}, {"1.0.0", "1.0.0.0", true},
        {"1.2.0", "2.0.1900.0", false}, {"1.4.2", "1.4.2", true},       {"1.0.0", "", false},
        {"1.0.0", "1.0", false},        {"1.0", "1.0", true},           {"1.0.0", "1.0.1876.0", true},
        {"1.0.0", "1.x.1900.0", true},  {"1.0.0", "1.0.abc.0", false},  {"Unknown", "1.0.1900.0", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AggregationToolService::isCompatible(QString::fromLatin1(c.program), QString::fromLatin1(c.tool)),
                  c.compatible)
            << c.program << " with " << c.tool;
}

// ---- the listener's owner ----

TEST(LoopbackOwner, ReadsTheOwnersOfTheListenersThatAcceptLoopback)
{
    const QByteArray tcp =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:1F99 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1\n"
        "   1: 0100007F:1F99 0100007F:D431 01 00000000:00000000 00:00000000 00000000  1001        0 2 1\n"
        "   2: 0200007F:1F98 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1002        0 3 1\n"
        "   3: 00000000:1F98 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1003        0 4 1\n";
    // The IPv6 table has the same layout with longer addresses. An all-zero address listens on any
    // address, and port 1F98 is 8088.
    const QByteArray tcp6 =
        "  sl  local_address                         remote_address                        st\n"
        "   0: 00000000000000000000000000000000:1F98 00000000000000000000000000000000:0000 0A "
        "00000000:00000000 00:00000000 00000000  1004        0 5 1\n";
    // Rows 0 and 1 share the local address and port and differ in state, so matching by port alone
    // would wrongly add 1001.
    EXPECT_EQ(LoopbackOwner::listenerUidsIn(tcp, tcp6, 8089), QList<uint>{1000})
        << "only the listening socket counts, not a connection";
    EXPECT_EQ(LoopbackOwner::listenerUidsIn(tcp, tcp6, 8088), (QList<uint>{1003, 1004}))
        << "127.0.0.2 is no listener on 127.0.0.1; any-address listeners are";
    EXPECT_TRUE(LoopbackOwner::listenerUidsIn(tcp, tcp6, 80).isEmpty());

    // Ownership needs at least one listener and no listener of another account. An empty list is a
    // refusal, not a pass.
    EXPECT_TRUE(LoopbackOwner::ownedBy({1000}, 1000));
    EXPECT_FALSE(LoopbackOwner::ownedBy({1000, 1003}, 1000)) << "a second listener of another user";
    EXPECT_FALSE(LoopbackOwner::ownedBy({}, 1000)) << "nobody listening";

    // The real tables: a listener of this process is ours.
    QTcpServer server;
    // Port 0 lets the system choose a free one, so the test does not depend on a fixed port being
    // available.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    EXPECT_EQ(LoopbackOwner::listenerUids(server.serverPort()), QList<uint>{LoopbackOwner::currentUid()});
}

// ---- the client against the stand-in ----

class AggregationClient : public AggregationTest {};

TEST_F(AggregationClient, EveryFaultOfTheToolIsAFailureWithAMessage)
{
    // Scripted answers are found by method and path together, so this text has to match the
    // request exactly.
    const QString route = QStringLiteral("GET /api/config/") + me;
    AggregationToolStandIn elsewhere;
    ASSERT_TRUE(elsewhere.start());

    // A complete job but for the null accessToken, so the refusal comes from that key and not from
    // some other gap.
    Answer nullKey = withBody(200, R"([{"id":1,"syncInterval":5,"targetBookUUID":"B","username":"","userid":"user-1",
        "accessToken":null,"refreshToken":"","lastAPICall":0,"userFirstName":"","userLastName":"","serverUrl":"",
        "entries":[]}])");
    Answer huge;
    huge.generatedSize = qint64(50) << 20;
    Answer hugeUnannounced = huge;
    // Without an announced length the client cannot refuse the reply from its header and has to
    // notice the size while reading.
    hugeUnannounced.withLength = false;
    Answer silent;
    silent.silent = true;
    Answer redirect = withBody(302, "");
    redirect.location = "http://127.0.0.2:" + QByteArray::number(elsewhere.port()) + "/api/config/user-1";
    const std::vector<std::pair<const char *, Answer>> faults = {
        {"201", withBody(201, "[]")},
        {"204", withBody(204, "")},
        {"500", withBody(500, "[]")},
        {"not JSON", withBody(200, "<html>busy</html>", "text/html")},
        {"null in a required key", nullKey},
        {"50 MB with its length", huge},
        {"50 MB without a length", hugeUnannounced},
        {"no reply", silent},
        {"a redirect to another host", redirect},
    };
    // The short deadline keeps the case without a reply from holding up the test, since only the
    // time-out ends it.
    client = makeClient(std::chrono::milliseconds(500));
    for (const auto &[name, answer] : faults) {
        tool.script(route, answer);
        const ToolResult<std::vector<SyncConfig>> jobs = runTask(client->getConfigs(me));
        EXPECT_FALSE(jobs) << name;
        EXPECT_FALSE(jobs.failure.isEmpty()) << name;
    }
    EXPECT_TRUE(elsewhere.requests.empty()) << "a redirect is never followed";
    // One request for each of the nine faults: the client does not repeat a call that failed.
    EXPECT_EQ(tool.requestsOf(route).size(), faults.size());

    // The same faults on the other calls: none counts as success.
    tool.script(QStringLiteral("GET /api/ping"), withBody(204, ""));
    // A 204 is a success in HTTP terms, but the client accepts only the status it expects.
    EXPECT_FALSE(runTask(client->isServerRunning()));
    tool.script(QStringLiteral("POST /api/runConfig"), withBody(201, ""));
    EXPECT_FALSE(runTask(client->runConfig(SyncConfig{})));
    tool.script(QStringLiteral("POST /api/logs"), withBody(200, "{"));
    const ToolResult<SyncLogResponse> logs = runTask(client->getLogs(SyncLogRequest::getDefault(me)));
    EXPECT_FALSE(logs);
}

TEST_F(AggregationClient, AStoppedToolIsNotRunningAndGivesAnEmptyLogPage)
{
    // The port has to be read before the stop. The new client is then pointed at a port on which
    // the tool no longer listens.
    const quint16 port = tool.port();
    tool.stop();
    AggregationToolService::Options options;
    options.port = port;
    AggregationToolService gone(options);
    const ToolResult<bool> ping = runTask(gone.isServerRunning());
    EXPECT_FALSE(ping);
    // An absent tool is reported with a fixed text, so it can be told apart from a tool that
    // answers badly.
    EXPECT_EQ(ping.failure, AggregationToolService::notRunningText());
    const ToolResult<SyncLogResponse> logs = runTask(gone.getLogs(SyncLogRequest::getDefault(me)));
    EXPECT_FALSE(logs);
    const ToolResult<QString> version = runTask(gone.getServerVersion());
    EXPECT_FALSE(version);
    // Accepts a failure without a value as well as a value of false. What must not come back is
    // true.
    EXPECT_FALSE(runTask(gone.isServerVersionCompatible(QStringLiteral("1.0.0"))).value.value_or(false));
}

// A reply of many read pieces is put together whole (off the loop) before it
// is read.
TEST_F(AggregationClient, AJobListOfManyReadPiecesArrivesWhole)
{
    // 60 jobs of 100 entries each make 6000 entries, enough to pass the size asserted below.
    for (int j = 0; j < 60; ++j)
        storedJob(QStringLiteral("B%1").arg(j), 100);
    size_t bytes = 0;
    for (const Json &job : tool.jobs)
        bytes += job.dump().size();
    // Guards the premise: if the records ever became smaller, the reply might fit into fewer
    // pieces and the test would prove nothing.
    ASSERT_GT(bytes, size_t(1) << 20) << "more than four read pieces";
    // What is checked is the assembly, not the tool's speed: on a loaded
    // machine a megabyte from the scripted tool may take longer than the
    // fixture's short deadline.
    client = makeClient(std::chrono::seconds(60));
    const ToolResult<std::vector<SyncConfig>> jobs = runTask(client->getConfigs(me));
    ASSERT_TRUE(jobs) << qPrintable(jobs.failure);
    ASSERT_EQ(jobs.value->size(), 60u);
    // The last job and its last entry are compared because a lost or misplaced piece would most
    // likely show at the end of the reply.
    EXPECT_EQ(jobs.value->back().targetBookUUID, QStringLiteral("B59"));
    ASSERT_EQ(jobs.value->back().entries.size(), 100u);
    EXPECT_EQ(jobs.value->back().entries.back().sourceFolder, QStringLiteral("/home/ann/scans/folder-100"));
}

TEST_F(AggregationClient, JobsAndLogLinesOfAnotherUserAreLeftOut)
{
    storedJob(QStringLiteral("B1"));
    storedJob(QStringLiteral("B2"), 0, QStringLiteral("someone-else"));
    tool.listEveryone = true;
    const ToolResult<std::vector<SyncConfig>> jobs = runTask(client->getConfigs(me));
    ASSERT_TRUE(jobs);
    ASSERT_EQ(jobs.value->size(), 1u);
    EXPECT_EQ(jobs.value->front().targetBookUUID, QStringLiteral("B1"));

    tool.script(QStringLiteral("POST /api/logs"),
                withBody(200, R"({"logs":[{"time":"2026-05-01T10:00:00Z","operation":"Add","targetUserID":"other",
                    "targetBookID":"B","targetSectionID":"S","sourceFileName":"secret.pdf"}],"totalResult":1})"));
    const ToolResult<SyncLogResponse> logs = runTask(client->getLogs(SyncLogRequest::getDefault(me)));
    ASSERT_TRUE(logs);
    // The page itself is a success although totalResult says 1: the foreign line is dropped and
    // the rest of the reply is kept.
    EXPECT_TRUE(logs.value->logs.empty());
}

TEST_F(AggregationClient, TheSignInGoesOnlyToAListenerOfThisAccount)
{
    const Json stored = storedJob(QStringLiteral("B1"));
    const SyncConfig job = *SyncConfig::fromJson(stored);

    owners = QList<uint>{LoopbackOwner::currentUid() + 1};
    const ToolResult<SyncConfig> refused = runTask(client->signIn(job));
    EXPECT_FALSE(refused);
    EXPECT_TRUE(refused.failure.contains(QStringLiteral("account")));
    // The refusal has to come before the request. A failure reported after the password went out
    // would be too late.
    EXPECT_TRUE(tool.requestsOf(QStringLiteral("POST /api/login")).empty()) << "nothing sent to another user";

    owners.reset(); // the real socket table: the stand-in runs in this process
    const ToolResult<SyncConfig> signedIn = runTask(client->signIn(job));
    ASSERT_TRUE(signedIn) << signedIn.failure.toStdString();
    const auto logins = tool.requestsOf(QStringLiteral("POST /api/login"));
    ASSERT_EQ(logins.size(), 1u);
    const Json body = JsonText::parse(logins[0].body);
    // The body has two parts: user, with the stored password and the signed-in identity, and
    // config, with the job to sign in for.
    EXPECT_EQ(body["user"]["password"], password.toStdString());
    EXPECT_EQ(body["user"]["userId"], me.toStdString());
    EXPECT_EQ(body["user"]["userName"], "ann@example.test");
    EXPECT_TRUE(QString::fromStdString(body["user"]["platform"].get<std::string>()).startsWith(QStringLiteral("Folvane X ")));
    EXPECT_EQ(body["config"]["id"], stored["id"]);
}

TEST_F(AggregationClient, ASignInAnswerForAnotherBookOrUserIsNotTaken)
{
    const SyncConfig job = *SyncConfig::fromJson(storedJob(QStringLiteral("B1")));
    // A well-formed job of the same user, so the first answer is refused only for what it names
    // and not for its form.
    Json other = storedJob(QStringLiteral("B-elsewhere"));
    tool.script(QStringLiteral("POST /api/login"), withBody(200, QByteArray::fromStdString(other.dump())));
    EXPECT_FALSE(runTask(client->signIn(job)));
    // Now the book is the right one and the user is not, so the check on the book cannot be what
    // refuses this second answer.
    other["targetBookUUID"] = "B1";
    other["userid"] = "someone-else";
    tool.script(QStringLiteral("POST /api/login"), withBody(200, QByteArray::fromStdString(other.dump())));
    EXPECT_FALSE(runTask(client->signIn(job)));
}

// ---- hostile replies ----

// A reply whose framing lies or that never completes: none may be taken as
// an answer, whatever part of it did arrive.
TEST_F(AggregationClient, AReplyCutShortOrTrickledIsNeverTakenAsAnAnswer)
{
    const QString listRoute = QStringLiteral("GET /api/config/") + me;
    // Lets the stated length differ from the body. With a length of 100 and the body "[]", the
    // client waits for 98 bytes that never come, and close decides whether the connection ends or
    // stays open.
    auto lying = [](QByteArray body, std::optional<qint64> length, bool close) {
        Answer a = withBody(200, std::move(body));
        a.lengthSent = length;
        a.closeAfterBody = close;
        return a;
    };
    // The first two bytes are already a valid empty list, and the spaces after it change nothing.
    // Only waiting for the whole reply shows that it is late.
    Answer trickled = withBody(200, "[]" + QByteArray(60, ' '));
    trickled.trickleMs = 40; // about 2.5 s in all, well past the time-out
    // Several of these bodies are valid JSON as far as they go, so parsing alone would not reveal
    // the fault. The deep nesting is balanced, 100000 brackets each way, and has to end as a
    // failure and not exhaust the stack.
    const std::vector<std::pair<const char *, Answer>> faults = {
        {"a whole body, then the connection closes before the promised length", lying("[]", 100, true)},
        {"a body cut in the middle", lying(R"([{"id":1,"syncInterval":5})", 4000, true)},
        {"a promised length that never comes", lying("[]", 100, false)},
        {"a reply written a byte at a time", trickled},
        {"nesting far deeper than any record", withBody(200, QByteArray(100000, '[') + QByteArray(100000, ']'))},
    };
    // 62 bytes at 40 ms each take about 2480 ms, but no single gap is longer than 40 ms. The 800
    // ms must therefore cover the whole reply and not start again with each byte.
    client = makeClient(std::chrono::milliseconds(800));
    for (const auto &[name, answer] : faults) {
        tool.script(listRoute, answer);
        const ToolResult<std::vector<SyncConfig>> jobs = runTask(client->getConfigs(me));
        EXPECT_FALSE(jobs) << name;
        EXPECT_FALSE(jobs.failure.isEmpty()) << name;
    }

    // Calls whose answer has no body to read: a cut reply is no success.
    tool.script(QStringLiteral("POST /api/runConfig"), lying("", 50, true));
    // The status is 200 and nothing of the body is needed, yet the 50 promised bytes are missing,
    // so the call cannot be reported as done.
    EXPECT_FALSE(runTask(client->runConfig(SyncConfig{}))) << "run";
    tool.script(QStringLiteral("DELETE /api/config"), lying("", 50, true));
    EXPECT_FALSE(runTask(client->deleteConfig(SyncConfig{}))) << "delete";
    tool.script(QStringLiteral("GET /api/ping"), lying("", 50, true));
    EXPECT_FALSE(runTask(client->isServerRunning())) << "ping";
}

// A length smaller than the body leaves bytes on the connection: they must
// not become the answer to the next request.
TEST_F(AggregationClient, BytesPastTheStatedLengthDoNotAnswerTheNextRequest)
{
    const QString listRoute = QStringLiteral("GET /api/config/") + me;
    storedJob(QStringLiteral("B1"));
    // A complete reply with an empty list, placed behind the real one. If it were taken for the
    // next answer, the next call would succeed with no jobs.
    const QByteArray forged = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n[]";
    Answer shortLength = withBody(200, "[]" + forged);
    // Only the first two bytes, "[]", belong to the reply. The forged one follows on the same
    // connection.
    shortLength.lengthSent = 2;
    tool.script(listRoute, shortLength);
    const ToolResult<std::vector<SyncConfig>> first = runTask(client->getConfigs(me));
    ASSERT_TRUE(first) << "the stated length is the reply";
    EXPECT_TRUE(first.value->empty());
    tool.unscript(listRoute);
    const ToolResult<std::vector<SyncConfig>> next = runTask(client->getConfigs(me));
    // A failed second call is accepted too, since the leftover bytes may cost the connection. A
    // success, however, must bring the tool's own job.
    if (next) {
        ASSERT_EQ(next.value->size(), 1u) << "the next answer is the tool's, not the leftover bytes";
        EXPECT_EQ(next.value->front().targetBookUUID, QStringLiteral("B1"));
    }
}

TEST(AggregationRecords, EveryKeyRefusesWrongKindsAndNumbersBeyondRange)
{
    const Json job = JsonText::parse(
        R"({"id":3,"syncInterval":10,"targetBookUUID":"B","username":"Ann Lee","userid":"u","accessToken":"",
            "refreshToken":"","lastAPICall":0,"userFirstName":"Ann","userLastName":"Lee","serverUrl":"http://s",
            "entries":[{"id":7,"syncConfigId":3,"sourceFolder":"/f","targetBookUUID":"B","targetSectionUUID":"S",
                        "isSubSection":false,"isDeleteAllowed":true,"isSubfoldersIncluded":false}]})");
    const Json log = JsonText::parse(R"({"logs":[{"id":1,"time":"2026-05-01T10:00:00Z","operation":"Add",
        "targetUserID":"u","targetBookID":"B","targetSectionID":"S","sourceFileName":"a.pdf"}],"totalResult":1})");
    // Both samples have to be readable as they are, otherwise the refusals below would say nothing
    // about the changed key.
    ASSERT_TRUE(SyncConfig::fromJson(job));
    ASSERT_TRUE(SyncLogResponse::fromJson(log));
    // Keys that may be null; every other one is required.
    const std::set<std::string> nullable = {"id", "targetSectionUUID"};
    // Two values far outside any integer type, then the largest unsigned 64-bit number and 2 to
    // the power of 63, which is one more than a signed 64-bit integer can hold.
    const Json beyond = JsonText::parse("[1e300, -1e300, 18446744073709551615, 9223372036854775808]");
    // Builds the values of the wrong kind for one key. For the syncInterval of 10 these are an
    // object, a list, "12", true and the four numbers beyond range, and check adds null, which
    // makes nine attempts.
    auto wrong = [&](const Json &good) {
        std::vector<Json> out = {Json::object(), Json::array()};
        if (!good.is_string())
            out.push_back("12");
        if (!good.is_boolean())
            out.push_back(true);
        if (!good.is_number() && !good.is_array())
            out.push_back(12);
        if (good.is_number_integer())
            for (const Json &n : beyond)
                out.push_back(n);
        return out;
    };
    // object has to be part of whole: the change is made through the iterator and is then seen
    // when whole is read.
    auto check = [&](const Json &whole, Json &object, const std::string &where, auto read) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it.value().is_array())
                continue; // the lists are checked element by element below
            // A copy, because the value in place is overwritten by each attempt.
            const Json good = it.value();
            std::vector<Json> bad = wrong(good);
            if (!nullable.count(it.key()))
                bad.push_back(nullptr);
            for (const Json &value : bad) {
                it.value() = value;
                EXPECT_FALSE(read(whole)) << where << it.key() << " = " << value.dump();
            }
            // Puts the good value back before the next key, so that one key at a time is wrong and
            // the record is intact for the next call of check.
            it.value() = good;
        }
    };
    Json j = job;
    check(j, j, "job.", [](const Json &w) { return SyncConfig::fromJson(w).has_value(); });
    // The same job is read in full, but the keys being broken are now those of its first entry.
    check(j, j["entries"][0], "entry.", [](const Json &w) { return SyncConfig::fromJson(w).has_value(); });
    Json l = log;
    check(l, l, "log.", [](const Json &w) { return SyncLogResponse::fromJson(w).has_value(); });
    check(l, l["logs"][0], "line.", [](const Json &w) { return SyncLogResponse::fromJson(w).has_value(); });
    // 2 to the power of 40 fits into 64 bits but not into a 32-bit int. It has to be refused, as
    // cutting it down would give an interval of 0.
    j["syncInterval"] = qint64(1) << 40;
    EXPECT_FALSE(SyncConfig::fromJson(j)) << "an interval beyond an int";
}

TEST_F(AggregationClient, AJobIdTheToolRepeatsIsShownOnce)
{
    const Json first = storedJob(QStringLiteral("B1"), 2);
    Json twin = storedJob(QStringLiteral("B2"), 1);
    twin["id"] = first["id"];
    // storedJob has already added the second job under its own id, so the stored copy is replaced
    // by the one that repeats the first id.
    tool.jobs.back() = twin;
    storedJob(QStringLiteral("B3"));
    const ToolResult<std::vector<SyncConfig>> jobs = runTask(client->getConfigs(me));
    ASSERT_TRUE(jobs);
    ASSERT_EQ(jobs.value->size(), 2u) << "one card per id: every answer and tap is matched by it";
    // The first job with an id is kept and the later one dropped. B3 shows that the jobs after the
    // repeated one still come through.
    EXPECT_EQ(jobs.value->at(0).targetBookUUID, QStringLiteral("B1"));
    EXPECT_EQ(jobs.value->at(1).targetBookUUID, QStringLiteral("B3"));
}

// The stored password is read on the user's tap, and the read takes a
// moment: a user who signs out (or is replaced) meanwhile sends nothing.
TEST_F(AggregationClient, NoSignInGoesForAUserWhoLeftWhileThePasswordWasRead)
{
    const SyncConfig job = *SyncConfig::fromJson(storedJob(QStringLiteral("B1")));
    SlowKeyring *keyring = SlowKeyring::install();
    keyring->slow = std::chrono::milliseconds(1);
    // The password has to be stored for this user first, or the sign-in would fail for want of one
    // and the test would pass for the wrong reason.
    runTask(SQLIteService::getInstance().setPassword(password, me));
    keyring->quick = std::chrono::milliseconds(400);
    struct Change {
        const char *what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"signed out", [this] { core.signOut(); }},
        {"another user signed in", [this] { core.signIn(QStringLiteral("user-2")); }},
    };
    for (const Change &c : changes) {
        // Each round starts signed in again, because the change of the round before has ended or
        // replaced the user's session.
        core.signIn(me);
        // Has to be set before the call, as runTask does not return until the sign-in is over. At
        // 150 ms the change falls within the 400 ms delay set above.
        QTimer::singleShot(150, c.apply);
        const ToolResult<SyncConfig> signedIn = runTask(client->signIn(job));
        EXPECT_FALSE(signedIn) << c.what;
        // The user has to be checked again after the password arrives, so no request may have
        // reached the tool.
        EXPECT_TRUE(tool.requestsOf(QStringLiteral("POST /api/login")).empty()) << c.what;
    }
}


// The far end of one of our connections: the row of the socket that took it,
// not our own end's row and not a listener's.
TEST(LoopbackOwner, TheFarEndOfAConnectionIsTheAccountThatTookIt)
{
    const QByteArray head = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    // 127.0.0.1:8089 (1F99) listening under 1000; its connection to our port
    // 40000 (9C40) under 1001; our own end under 1000.
    const QByteArray tcp = head
                           + "   0: 0100007F:1F99 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1\n"
                             "   1: 0100007F:1F99 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1001        0 2\n"
                             "   2: 0100007F:9C40 0100007F:1F99 01 00000000:00000000 00:00000000 00000000  1000        0 3\n";
    // The first port is the tool's and the second our own. Row 1 has them as local and remote,
    // which makes it the far end. Row 2 has them the other way round and is our own socket.
    EXPECT_EQ(LoopbackOwner::connectionPeerUidIn(tcp, {}, 8089, 40000), std::optional<uint>(1001));
    // There is no row with the remote port 40001, and the listener of row 0 must not stand in for
    // it.
    EXPECT_EQ(LoopbackOwner::connectionPeerUidIn(tcp, {}, 8089, 40001), std::nullopt) << "another connection";
    // A dual-stack listener's connection sits in the IPv6 table.
    const QByteArray tcp6 = head
                            + "   0: 0000000000000000FFFF00000100007F:1F99 0000000000000000FFFF00000100007F:9C40 01 "
                              "00000000:00000000 00:00000000 00000000  1002        0 4\n";
    EXPECT_EQ(LoopbackOwner::connectionPeerUidIn({}, tcp6, 8089, 40000), std::optional<uint>(1002));
    EXPECT_EQ(LoopbackOwner::connectionPeerUidIn({}, {}, 8089, 40000), std::nullopt);

    // The real tables: a server of this process takes our connection.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
    ASSERT_TRUE(socket.waitForConnected(5000));
    // The local port of our socket picks out this one connection among all those to the server's
    // port.
    EXPECT_EQ(LoopbackOwner::connectionPeerUid(server.serverPort(), socket.localPort()),
              std::optional<uint>(LoopbackOwner::currentUid()));
}

// The password and the tokens go out only on a connection whose far end is
// this account's, checked on that connection: a listener found to be ours a
// moment before proves nothing about who took the connection since.
TEST_F(AggregationClient, SecretsGoOnlyOnAConnectionTakenByThisAccount)
{
    SyncConfig job = *SyncConfig::fromJson(storedJob(QStringLiteral("B1")));
    // The job and its copy differ only in the two tokens, so a difference in how they are sent
    // comes from the tokens alone.
    SyncConfig withTokens = job;
    withTokens.accessToken = QStringLiteral("tool-access-token");
    withTokens.refreshToken = QStringLiteral("tool-refresh-token");
    owners = QList<uint>{LoopbackOwner::currentUid()}; // the port looked ours
    std::vector<std::pair<quint16, quint16>> asked;
    // Answers for each connection that another account took it, and notes the two ports it was
    // asked about. This contradicts owners, which says that the listener is ours.
    peerOwner = [&asked](quint16 port, quint16 local) -> std::optional<uint> {
        asked.emplace_back(port, local);
        return LoopbackOwner::currentUid() + 1;
    };

    const ToolResult<SyncConfig> login = runTask(client->signIn(job));
    EXPECT_FALSE(login);
    // The text for a foreign account, not the one for a tool that is not running.
    EXPECT_EQ(login.failure, AggregationToolService::notOursText());
    EXPECT_FALSE(runTask(client->saveConfig(withTokens))) << "save";
    EXPECT_FALSE(runTask(client->runConfig(withTokens))) << "run";
    EXPECT_FALSE(runTask(client->deleteConfig(withTokens))) << "delete";
    // One question each for the sign-in, the save, the run and the delete. A result remembered
    // from an earlier call would make this fewer.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked.front().first, tool.port());
    EXPECT_NE(asked.front().second, asked.back().second) << "each request is checked on its own connection";
    for (const QString &body : bodies()) {
        EXPECT_FALSE(body.contains(password));
        EXPECT_FALSE(body.contains(QStringLiteral("tool-access-token")));
        EXPECT_FALSE(body.contains(QStringLiteral("tool-refresh-token")));
    }
    EXPECT_TRUE(tool.requests.empty()) << "not even the request line went out";

    // A job without tokens carries nothing of the user's to keep: it goes.
    EXPECT_TRUE(runTask(client->saveConfig(job)));

    // The real far end: the stand-in runs in this process.
    peerOwner = nullptr;
    // Drops the record of the save without tokens just above, so that the count and the indexes
    // below start with the sign-in.
    tool.requests.clear();
    ASSERT_TRUE(runTask(client->signIn(job)));
    ASSERT_TRUE(runTask(client->saveConfig(withTokens)));
    ASSERT_TRUE(runTask(client->runConfig(withTokens)));
    ASSERT_TRUE(runTask(client->deleteConfig(withTokens)));
    ASSERT_EQ(tool.requests.size(), 4u);
    // The bodies are in the order of the requests: 0 is the sign-in and 1 the save.
    EXPECT_TRUE(bodies()[0].contains(password));
    EXPECT_TRUE(bodies()[1].contains(QStringLiteral("tool-refresh-token")));
}

// The connection that carries a secret reads its reply itself: a fault of the
// tool there is a failure as much as on any other call.
TEST_F(AggregationClient, ACheckedConnectionTakesOnlyAWholeReplyOf200)
{
    SyncConfig job = *SyncConfig::fromJson(storedJob(QStringLiteral("B1")));
    // The token is what makes the save go over a checked connection. Without it this test would
    // exercise the ordinary path again.
    job.accessToken = QStringLiteral("tool-access-token");
    const QString route = QStringLiteral("POST /api/config");
    Answer cut = withBody(200, QByteArray::fromStdString(job.toJson().dump()));
    // The body is a complete job and would be accepted by itself. Only the 100 bytes missing from
    // the stated length mark it as cut.
    cut.lengthSent = cut.body.size() + 100;
    cut.closeAfterBody = true;
    Answer silent;
    silent.silent = true;
    Answer huge;
    huge.generatedSize = qint64(50) << 20;
    Answer hugeUnannounced = huge;
    hugeUnannounced.withLength = false;
    Answer trickled = withBody(200, "[]" + QByteArray(60, ' '));
    trickled.trickleMs = 40;
    const std::vector<std::pair<const char *, Answer>> faults = {
        {"201", withBody(201, "{}")},
        {"500", withBody(500, "{}")},
        {"not JSON", withBody(200, "<html>busy</html>", "text/html")},
        {"cut short", cut},
        {"no reply", silent},
        {"a reply written a byte at a time", trickled},
        {"50 MB with its length", huge},
        {"50 MB without a length", hugeUnannounced},
    };
    // As above, 800 ms is much less than the roughly 2480 ms that the trickled reply takes.
    client = makeClient(std::chrono::milliseconds(800), qint64(1) << 20);
    for (const auto &[name, answer] : faults) {
        tool.script(route, answer);
        const ToolResult<SyncConfig> stored = runTask(client->saveConfig(job));
        EXPECT_FALSE(stored) << name;
        EXPECT_FALSE(stored.failure.isEmpty()) << name;
    }

    // Whole replies, with a length or ending with the connection.
    Answer closing = withBody(200, QByteArray::fromStdString(job.toJson().dump()));
    // Without a length the end of the connection marks the end of the body, which HTTP allows, so
    // this counts as a whole reply.
    closing.withLength = false;
    Answer longer = withBody(200, QByteArray::fromStdString(job.toJson().dump()) + "HTTP/1.1 200 OK\r\n\r\n[]");
    // The stated length covers the job alone. The second reply glued on behind it must be ignored
    // and must not spoil the parsing of the first.
    longer.lengthSent = qint64(job.toJson().dump().size());
    for (const Answer &answer : {closing, longer}) {
        tool.script(route, answer);
        const ToolResult<SyncConfig> stored = runTask(client->saveConfig(job));
        ASSERT_TRUE(stored) << qPrintable(stored.failure);
        EXPECT_EQ(stored.value->targetBookUUID, QStringLiteral("B1"));
    }

    // A tool that is not there.
    const quint16 port = tool.port();
    tool.stop();
    AggregationToolService::Options options;
    options.port = port;
    AggregationToolService gone(options);
    const ToolResult<SyncConfig> none = runTask(gone.saveConfig(job));
    // With nobody listening there is no far end to check, and the answer is the same text as for a
    // ping, not the one about another account.
    EXPECT_EQ(none.failure, AggregationToolService::notRunningText());
}

} // namespace
