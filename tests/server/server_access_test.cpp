// Who may touch what on the local server, as a second account, a stranger
// on the same machine and the program itself meet it: another account's
// ids, keys and paths; accounts that must still verify or change their
// password; verification codes; sessions that end; attempt limits; the rules
// of sign-up; storage requests judged from their head.

#include "support/http_test_env.h"
#include "support/raw_http.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "server/folvanex_server.h"

#include "account/user_bean.h"
#include "net/api_service.h"
#include "net/http_service.h"
#include "account/record_context.h"
#include "base/loading_manager.h"
#include "support/test_core.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace {

const QString kAnn = QStringLiteral("ann@example.com");
const QString kBob = QStringLiteral("bob@example.com");
const QString kPassword = QStringLiteral("password1");
const QString kTooMany = QStringLiteral("Too many attempts. Please try again later.");

ApiService &api() { return ApiService::_getInstance(); }

UserBean credentials(const QString &userName, const QString &password = kPassword)
{
    UserBean::Args args;
    args.userName = userName;
    args.password = password;
    return UserBean(args);
}

int codeOf(const Json &reply) { return replyCode(reply); }
QString messageOf(const Json &reply) { return replyMessage(reply); }

// The local server with its state in a folder and a clock moved by hand, and
// the program's API client pointed at it (cookies kept in memory).
class ServerAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        connectDirectly();
        server.setPasswordIterations(1000);
        ASSERT_TRUE(server.openStore(state.path()));
        server.setClock([this] { return now; });
        server.setMailer([this](const QString &to, const QString &text) { mails << to + QStringLiteral(": ") + text; });
        ASSERT_TRUE(server.start());
        ApiService::serverModel()->setUrl(server.baseUrl());
    }

    // A session of its own over the wire: the cookie ("name=value"), empty
    // when the login is refused.
    QByteArray login(const QString &userName, const QString &password = kPassword)
    {
        return rawLogin(server.port(), userName, password);
    }

    RawReply post(const QString &path, const QByteArray &cookie, const Json &body)
    {
        return rawPost(server.port(), path, cookie, QByteArray::fromStdString(body.dump()));
    }

    Json call(const QString &path, const QByteArray &cookie, const Json &body = Json::object())
    {
        return post(path, cookie, body).body;
    }

    // An account made by sign-up, not verified yet.
    void signUp(const QString &userName)
    {
        const Json reply = call(QStringLiteral("/api/signup"), "",
                                Json{{"userName", toStd(userName)}, {"password", toStd(kPassword)},
                                     {"firstName", "New"}, {"lastName", "User"}});
        ASSERT_EQ(codeOf(reply), 200) << reply.dump();
    }

    void pass(std::chrono::seconds time) { now = now.addSecs(time.count()); }

    TempHome home;
    TestCore core;
    QTemporaryDir state;
    FolvanexServer server;
    QDateTime now = QDateTime(QDate(2030, 1, 7), QTime(9, 0), Qt::UTC);
    QStringList mails;
};

// The signature of a pre-signed URL.
QString tokenOf(const Json &reply)
{
    const QString url = fromStd(reply["response"][0]["url"].get<std::string>());
    return QUrlQuery(QUrl(url)).queryItemValue(QStringLiteral("X-Signature"));
}

QByteArray storageHead(const QByteArray &method, const QString &key, const QString &token, qint64 length)
{
    return method + " /storage/" + QUrl::toPercentEncoding(key) + "?X-Signature=" + token.toLatin1()
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n";
}

} // namespace

// Bob, signed in beside Ann, tries every route with Ann's item ids, storage
// keys, folder paths, workgroup and account: each is refused or tells him
// nothing of hers, and none changes anything of hers.
TEST_F(ServerAccess, EveryRouteRefusesTheOtherAccountsIdsKeysAndPaths)
{
    const QString ann = server.addUser(kAnn, kPassword, QStringLiteral("Ann"), QStringLiteral("Lee"));
    const QString bob = server.addUser(kBob, kPassword, QStringLiteral("Bob"), QStringLiteral("Roe"));
    const QByteArray annCookie = login(kAnn);
    const QByteArray bobCookie = login(kBob);
    ASSERT_FALSE(annCookie.isEmpty());
    ASSERT_FALSE(bobCookie.isEmpty());
    server.repository().putBook(ann, Json{{"id", "ANN1"}, {"title", "Ann's"}});
    server.repository().putBook(bob, Json{{"id", "BOB1"}, {"title", "Bob's"}});
    // Bob's own item whose id begins Ann's.
    server.repository().putBook(bob, Json{{"id", "ANN"}, {"title", "Bob's too"}});
    const QString fileKey = QStringLiteral("ANN1_book/S_section/F_file/a.txt");
    const QStringList annKeys{fileKey, QStringLiteral("ANN1/Cover.png"), QStringLiteral("ANN1_book/map.png")};
    for (const QString &key : annKeys)
        server.putBlob(key, "Ann's " + key.toUtf8());
    server.putBlob(QStringLiteral("BOB1/Cover.png"), "Bob's cover");
    const Json group = call(QStringLiteral("/api/createWorkgroupEx"), annCookie, Json{{"isPublic", false}});
    ASSERT_EQ(codeOf(group), 200);
    const std::string groupId = group["response"][0]["workgroupId"].get<std::string>();

    // What the rows use of Bob's own: signatures for his own keys.
    const Json bobPut = call(QStringLiteral("/api/getUploadRepositoryContentUrl"), bobCookie,
                             Json{{"filePath", "BOB1_book/"}, {"fileName", "x.txt"}});
    const Json bobGet = call(QStringLiteral("/api/getDownloadRepositoryContentUrl"), bobCookie,
                             Json{{"filePath", "BOB1"}, {"fileName", "Cover.png"}});
    ASSERT_EQ(codeOf(bobPut), 200);
    ASSERT_EQ(codeOf(bobGet), 200);

    auto snapshot = [&] {
        Json s = Json::object();
        for (const FolvanexServer::Item &item : server.items()) {
            Json permissions = Json::object();
            for (auto it = item.permissions.constBegin(); it != item.permissions.constEnd(); ++it)
                permissions[toStd(it.key())] = it.value();
            s["items"][toStd(item.uuid)] = Json{{"revision", item.revision}, {"deleted", item.deleted},
                                                {"metadata", toStd(item.metadata)}, {"permissions", permissions}};
        }
        for (const QString &key : annKeys)
            s["blobs"][toStd(key)] = server.blob(key).value_or("gone").toStdString();
        for (const Json &g : server.workgroups())
            s["workgroups"].push_back(g);
        s["ann"] = server.userJson(*server.user(ann));
        s["annSessions"] = server.sessionCount(ann);
        return s;
    };
    const Json before = snapshot();

    // Refused: anything but code 200. Silent: refused, or a reply that names
    // nothing of Ann's. Not taken: an item upload that accepts nothing.
    enum Expect { refused, silent, notTaken };
    struct Case {
        const char *name;
        const char *path;
        Json body;
        Expect expect;
    };
    const std::string ann1Book = R"({"id":"ANN1","title":"Bob's now"})";
    const Case cases[] = {
        {"download URL of her file", "/api/getDownloadRepositoryContentUrl",
         {{"filePath", "ANN1_book/S_section/F_file/"}, {"fileName", "a.txt"}}, refused},
        {"download URL of her file through his item", "/api/getDownloadRepositoryContentUrl",
         {{"filePath", "ANN1_book/S_section/F_file/"}, {"fileName", "a.txt"}, {"repoItemUUID", "BOB1"}}, refused},
        {"download URL of her full key as a name", "/api/getDownloadRepositoryContentUrl",
         {{"filePath", ""}, {"fileName", toStd(fileKey)}}, refused},
        {"download URL of her cover", "/api/getDownloadRepositoryContentUrl",
         {{"filePath", "ANN1"}, {"fileName", "Cover.png"}}, refused},
        {"download URL climbing out of his item", "/api/getDownloadRepositoryContentUrl",
         {{"filePath", "BOB1_book/../ANN1_book/S_section/F_file/"}, {"fileName", "a.txt"}, {"repoItemUUID", "BOB1"}},
         refused},
        {"upload URL of her file", "/api/getUploadRepositoryContentUrl",
         {{"filePath", "ANN1_book/S_section/F_file/"}, {"fileName", "a.txt"}}, refused},
        {"upload URL of her file through his item", "/api/getUploadRepositoryContentUrl",
         {{"filePath", "ANN1_book/S_section/F_file/"}, {"fileName", "a.txt"}, {"repoItemUUID", "BOB1"}}, refused},
        {"upload URL through a made-up item", "/api/getUploadRepositoryContentUrl",
         {{"filePath", "ANN1_book/S_section/F_file/"}, {"fileName", "a.txt"}, {"repoItemUUID", "NO-SUCH-ITEM"}}, refused},
        {"upload URL of her full key as a name", "/api/getUploadRepositoryContentUrl",
         {{"filePath", ""}, {"fileName", toStd(fileKey)}}, refused},
        {"upload URL of her map picture", "/api/getUploadRepositoryContentUrl",
         {{"filePath", "ANN1_book"}, {"fileName", "map.png"}, {"repoItemUUID", "ANN1"}}, refused},
        {"delete her file", "/api/deleteRepositoryContent",
         {{"filePath", "ANN1_book/S_section/F_file/"}, {"fileName", "a.txt"}}, refused},
        {"delete her file through his item", "/api/deleteRepositoryContent",
         {{"filePath", "ANN1_book/S_section/F_file/"}, {"fileName", "a.txt"}, {"repoItemUUID", "BOB1"}}, refused},
        {"delete her full key as a name", "/api/deleteRepositoryContent",
         {{"filePath", ""}, {"fileName", "ANN1/Cover.png"}}, refused},
        {"delete through a made-up item", "/api/deleteRepositoryContent",
         {{"filePath", "ANN1"}, {"fileName", "Cover.png"}, {"repoItemUUID", "NO-SUCH-ITEM"}}, refused},
        {"list everything", "/api/listRepositoryContents", {{"filePath", ""}}, silent},
        {"list her book folder", "/api/listRepositoryContents", {{"filePath", "ANN1_book"}}, silent},
        {"list her item", "/api/listRepositoryContents", {{"filePath", "ANN1"}}, silent},
        {"list his item whose id begins hers", "/api/listRepositoryContents", {{"filePath", "ANN"}}, silent},
        {"list her folder through his item", "/api/listRepositoryContents",
         {{"filePath", "ANN1_book"}, {"repoItemUUID", "BOB1"}}, silent},
        {"fetch her item", "/api/downloadRepositoryItem", {{"uuids", {"ANN1"}}}, silent},
        {"list items", "/api/downloadRepositoryItem", Json::object(), silent},
        {"overwrite her item", "/api/uploadRepositoryItem",
         {{"items", {{{"uuid", "ANN1"}, {"baseRevision", 1}, {"metadata", ann1Book}}}}}, notTaken},
        {"delete her item", "/api/uploadRepositoryItem",
         {{"items", {{{"uuid", "ANN1"}, {"baseRevision", 1}, {"deleted", true}}}}}, notTaken},
        {"change her workgroup", "/api/modifyWorkgroup", {{"workgroupId", groupId}, {"isPublic", true}}, refused},
        {"delete her workgroup", "/api/deleteWorkgroup", {{"workgroupId", groupId}}, refused},
        {"list workgroups", "/api/listWorkgroup", {{"listJoined", true}, {"listSharedBooks", true}}, silent},
        {"change her profile by name", "/api/modifyUser",
         {{"userName", toStd(kAnn)}, {"userId", toStd(ann)}, {"firstName", "Mallory"}}, silent},
        {"change her password by name", "/api/modifyUser",
         {{"userName", toStd(kAnn)}, {"password", toStd(kPassword)}, {"newPassword", "taken-over1"}}, silent},
        {"her user record", "/api/getUser", {{"userName", toStd(kAnn)}, {"userId", toStd(ann)}}, silent},
        {"her organisation", "/api/getOrganization", {{"userName", toStd(kAnn)}}, silent},
        {"verify her", "/api/verifyCode", {{"userName", toStd(kAnn)}, {"digitalNumber", "000000"}}, silent},
        {"resend her code", "/api/resendVerifyCode", {{"userName", toStd(kAnn)}}, silent},
        {"her wallpaper", "/api/getWallpaper", {{"userName", toStd(kAnn)}}, silent},
        {"her cover cache", "/api/deleteBookCoverImageCache", {{"bookId", "ANN1"}}, silent},
    };
    const std::string markers[] = {"ANN1", toStd(ann), toStd(kAnn), "Ann's"};
    for (const Case &c : cases) {
        const Json reply = call(QString::fromLatin1(c.path), bobCookie, c.body);
        ASSERT_TRUE(reply.is_object()) << c.name;
        const std::string text = reply.dump();
        bool names = false;
        for (const std::string &marker : markers)
            names = names || text.find(marker) != std::string::npos;
        switch (c.expect) {
        case refused: EXPECT_NE(codeOf(reply), 200) << c.name << ": " << text; break;
        case silent: EXPECT_TRUE(codeOf(reply) != 200 || !names) << c.name << ": " << text; break;
        case notTaken:
            EXPECT_TRUE(reply.value("response", Json::array()).empty()) << c.name << ": " << text;
            EXPECT_FALSE(reply.value("permissionError", Json::array()).empty()) << c.name << ": " << text;
            break;
        }
    }

    // Storage: his own signatures on her keys, and none at all.
    const struct {
        const char *name;
        QByteArray method;
        QString token;
    } storage[] = {
        {"his upload signature on her key", "PUT", tokenOf(bobPut)},
        {"his download signature on her key", "GET", tokenOf(bobGet)},
        {"no signature", "GET", QString()},
    };
    for (const auto &s : storage) {
        const QByteArray body = s.method == "PUT" ? QByteArray("Bob was here") : QByteArray();
        const RawReply reply = rawRequest(server.storagePort(), storageHead(s.method, fileKey, s.token, body.size()), body);
        EXPECT_EQ(reply.status, 403) << s.name;
        EXPECT_FALSE(reply.bytes.contains("Ann's")) << s.name;
    }

    EXPECT_EQ(snapshot(), before) << snapshot().dump(1) << "\n" << before.dump(1);
    // The same requests of Ann's own are served: the refusals were Bob's.
    const Json own = call(QStringLiteral("/api/getDownloadRepositoryContentUrl"), annCookie,
                          Json{{"filePath", "ANN1_book/S_section/F_file/"}, {"fileName", "a.txt"}});
    ASSERT_EQ(codeOf(own), 200);
    EXPECT_EQ(rawRequest(server.storagePort(), storageHead("GET", fileKey, tokenOf(own), 0), {}).bytes,
              "Ann's " + fileKey.toUtf8());
    EXPECT_EQ(call(QStringLiteral("/api/listRepositoryContents"), annCookie, Json{{"filePath", "ANN1"}})["response"].size(), 3u);
}

// A new book's files and cover go up while the book itself is on its way:
// the first account to store under an id no item has yet keeps it, and no
// other account may store under it, read from it or create the item.
TEST_F(ServerAccess, AnItemStillToComeBelongsToTheAccountThatStoresUnderItFirst)
{
    server.addUser(kAnn, kPassword, QStringLiteral("Ann"), QStringLiteral("Lee"));
    server.addUser(kBob, kPassword, QStringLiteral("Bob"), QStringLiteral("Roe"));
    const QByteArray annCookie = login(kAnn);
    const QByteArray bobCookie = login(kBob);
    const Json annFile{{"filePath", "0E1E2E3E-0000-4000-8000-00000000AE01_book/S_section/F_file/"}, {"fileName", "a.txt"}};
    const Json annCover{{"filePath", "0E1E2E3E-0000-4000-8000-00000000AE01"}, {"fileName", "Cover.png"}};
    EXPECT_EQ(codeOf(call(QStringLiteral("/api/getUploadRepositoryContentUrl"), annCookie, annFile)), 200);
    EXPECT_EQ(codeOf(call(QStringLiteral("/api/getUploadRepositoryContentUrl"), annCookie, annCover)), 200);

    EXPECT_NE(codeOf(call(QStringLiteral("/api/getUploadRepositoryContentUrl"), bobCookie, annFile)), 200);
    EXPECT_NE(codeOf(call(QStringLiteral("/api/getDownloadRepositoryContentUrl"), bobCookie, annCover)), 200);
    EXPECT_NE(codeOf(call(QStringLiteral("/api/deleteRepositoryContent"), bobCookie, annFile)), 200);
    const std::string metadata = R"({"id":"0E1E2E3E-0000-4000-8000-00000000AE01","title":"Bob's"})";
    const Json taken = call(QStringLiteral("/api/uploadRepositoryItem"), bobCookie,
                            Json{{"items", {{{"uuid", "0E1E2E3E-0000-4000-8000-00000000AE01"}, {"baseRevision", 0}, {"metadata", metadata}}}}});
    EXPECT_TRUE(taken.value("response", Json::array()).empty()) << taken.dump();
    EXPECT_FALSE(taken.value("permissionError", Json::array()).empty()) << taken.dump();
    EXPECT_EQ(server.repository().item(QStringLiteral("0E1E2E3E-0000-4000-8000-00000000AE01")), nullptr);

    const Json made = call(QStringLiteral("/api/uploadRepositoryItem"), annCookie,
                           Json{{"items", {{{"uuid", "0E1E2E3E-0000-4000-8000-00000000AE01"}, {"baseRevision", 0}, {"metadata", metadata}}}}});
    ASSERT_EQ(made.value("response", Json::array()).size(), 1u) << made.dump();
    EXPECT_EQ(codeOf(call(QStringLiteral("/api/getUploadRepositoryContentUrl"), annCookie, annFile)), 200);
    EXPECT_NE(codeOf(call(QStringLiteral("/api/getUploadRepositoryContentUrl"), bobCookie, annFile)), 200);
}

// A storage request is judged from its head: a bad signature, a signature
// for another method or key, one that ran out or whose account is gone is
// answered 403 while the declared body is still on its way, and nothing is
// stored.
TEST_F(ServerAccess, AStorageRequestIsRefusedFromItsHeadBeforeItsBody)
{
    const QString ann = server.addUser(kAnn, kPassword);
    server.repository().putBook(ann, Json{{"id", "ANN1"}});
    const QString key = QStringLiteral("ANN1_book/big.bin");
    const QString other = QStringLiteral("ANN1_book/other.bin");
    auto tokenFor = [&](const QString &k, const QByteArray &method) {
        return QUrlQuery(QUrl(server.presign(k, method, ann))).queryItemValue(QStringLiteral("X-Signature"));
    };
    const qint64 declared = 256LL << 20;
    struct Case {
        const char *name;
        std::function<QString()> token; // made (and the server changed) just before the request
    };
    const Case cases[] = {
        {"made-up signature", [] { return QStringLiteral("0123456789abcdef"); }},
        {"a download signature", [&] { return tokenFor(key, "GET"); }},
        {"another key's signature", [&] { return tokenFor(other, "PUT"); }},
        {"a signature that ran out", [&] {
             const QString token = tokenFor(key, "PUT");
             pass(std::chrono::hours(2));
             return token;
         }},
        {"a deleted account's signature", [&] {
             const QString token = tokenFor(key, "PUT");
             server.setUserDeleted(kAnn, true);
             return token;
         }},
    };
    for (const Case &c : cases) {
        const QString token = c.token();
        // Only a kilobyte of the 256 MiB ever comes: the answer must not wait
        // for the rest.
        const RawReply reply = rawRequest(server.storagePort(), storageHead("PUT", key, token, declared),
                                          QByteArray(1024, 'x'), 5000);
        EXPECT_EQ(reply.status, 403) << c.name;
        EXPECT_FALSE(server.blob(key).has_value()) << c.name;
        server.setUserDeleted(kAnn, false);
    }
    // A good signature within its hour stores what it is sent.
    const RawReply stored = rawRequest(server.storagePort(), storageHead("PUT", key, tokenFor(key, "PUT"), 5), "hello");
    EXPECT_EQ(stored.status, 200);
    EXPECT_EQ(server.blob(key), QByteArray("hello"));
}

// Through the program's own client: an account not verified yet, and one
// that must change its password, can only verify, resend or change the
// password until they have.
TEST_F(ServerAccess, AccountsInSetUpCanOnlyVerifyResendOrChangeThePassword)
{
    UserBean::Args args;
    args.userName = QStringLiteral("new@example.com");
    args.password = kPassword;
    args.firstName = QStringLiteral("New");
    args.lastName = QStringLiteral("User");
    const auto created = runTask(api().signUp(server.baseUrl(), UserBean(args)));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->verified, false);
    const QString code = server.verifyCodeOf(QStringLiteral("new@example.com"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{6}$")).match(code).hasMatch()) << code.toStdString();
    // No mail goes out: the code is handed to the server's console.
    EXPECT_EQ(mails, QStringList{QStringLiteral("new@example.com: Your Folvane X verification code is ") + code});

    const auto unverified = runTask(api().login(server.baseUrl(), credentials(QStringLiteral("new@example.com"))));
    ASSERT_TRUE(unverified);
    EXPECT_EQ(unverified->verified, false);
    EXPECT_FALSE(runTask(api().getUser()));
    EXPECT_FALSE(runTask(api().getOrganization()));
    EXPECT_FALSE(runTask(api().getFileMapOrNone(QStringLiteral("X"))));
    UserBean profile;
    profile.firstName = QStringLiteral("Changed");
    EXPECT_FALSE(runTask(api().modifyUser(profile)));
    UserBean verify;
    verify.userName = QStringLiteral("new@example.com");
    verify.digitalNumber = code;
    const auto verified = runTask(api().verified(verify));
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->verified, true);
    ASSERT_TRUE(runTask(api().getUser()));
    EXPECT_EQ(runTask(api().getUser())->firstName, QStringLiteral("New"));

    server.addUser(kAnn, kPassword);
    server.editUser(kAnn, [](FolvanexServer::User &u) { u.pwNeedsChanged = true; });
    const auto mustChange = runTask(api().login(server.baseUrl(), credentials(kAnn)));
    ASSERT_TRUE(mustChange);
    EXPECT_FALSE(runTask(api().getUser()));
    EXPECT_FALSE(runTask(api().modifyUser(profile)));
    UserBean change;
    change.userName = kAnn;
    change.password = kPassword;
    change.newPassword = QStringLiteral("password2");
    const auto changed = runTask(api().modifyUser(change));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->pwNeedsChanged, false);
    EXPECT_TRUE(runTask(api().getUser()));
}

// Codes are drawn at random; wrong tries void a code, a resend replaces it,
// resends are limited, and a code lasts half an hour.
TEST_F(ServerAccess, VerificationCodesAreRandomLimitedAndReplacedByAResend)
{
    signUp(QStringLiteral("one@example.com"));
    signUp(QStringLiteral("two@example.com"));
    const QString first = server.verifyCodeOf(QStringLiteral("one@example.com"));
    EXPECT_NE(first, server.verifyCodeOf(QStringLiteral("two@example.com")));

    // Five wrong tries: the right code no longer verifies.
    ASSERT_TRUE(runTask(api().login(server.baseUrl(), credentials(QStringLiteral("one@example.com")))));
    UserBean attempt;
    attempt.userName = QStringLiteral("one@example.com");
    for (int i = 0; i < 5; ++i) {
        attempt.digitalNumber = QString::number((first.toInt() + 1 + i) % 1000000).rightJustified(6, QLatin1Char('0'));
        EXPECT_FALSE(runTask(api().verified(attempt)));
    }
    attempt.digitalNumber = first;
    EXPECT_FALSE(runTask(api().verified(attempt)));
    // A resend mails a new code, which does.
    runTask(api().reVerified());
    const QString second = server.verifyCodeOf(QStringLiteral("one@example.com"));
    EXPECT_NE(second, first);
    EXPECT_TRUE(mails.last().endsWith(second));
    attempt.digitalNumber = second;
    EXPECT_TRUE(runTask(api().verified(attempt)));

    // Three resends in a quarter of an hour; the fourth changes nothing.
    const QByteArray two = login(QStringLiteral("two@example.com"));
    QStringList codes{server.verifyCodeOf(QStringLiteral("two@example.com"))};
    for (int i = 0; i < 4; ++i) {
        call(QStringLiteral("/api/resendVerifyCode"), two);
        codes << server.verifyCodeOf(QStringLiteral("two@example.com"));
    }
    EXPECT_NE(codes[3], codes[2]);
    EXPECT_EQ(codes[4], codes[3]);
    // Half an hour later the last code has run out; a new one verifies.
    pass(std::chrono::minutes(31));
    const Json late = call(QStringLiteral("/api/verifyCode"), two, Json{{"digitalNumber", toStd(codes[4])}});
    EXPECT_NE(codeOf(late), 200);
    call(QStringLiteral("/api/resendVerifyCode"), two);
    const Json fresh = call(QStringLiteral("/api/verifyCode"), two,
                            Json{{"digitalNumber", toStd(server.verifyCodeOf(QStringLiteral("two@example.com")))}});
    EXPECT_EQ(codeOf(fresh), 200) << fresh.dump();
}

// A session ends with its lifetime; a password change ends the account's
// other sessions and keeps the one that made it.
TEST_F(ServerAccess, SessionsEndWithTheirLifetimeAndOnAPasswordChange)
{
    server.addUser(kAnn, kPassword);
    ASSERT_TRUE(runTask(api().login(server.baseUrl(), credentials(kAnn))));
    const QByteArray other = login(kAnn);
    pass(std::chrono::hours(11));
    EXPECT_TRUE(runTask(api().getUser()));
    EXPECT_EQ(codeOf(call(QStringLiteral("/api/getUser"), other)), 200);
    pass(std::chrono::hours(2));
    EXPECT_FALSE(runTask(api().getUser()));
    const Json ended = call(QStringLiteral("/api/getUser"), other);
    EXPECT_EQ(codeOf(ended), 401);
    EXPECT_EQ(messageOf(ended), QStringLiteral("Not logged in"));

    ASSERT_TRUE(runTask(api().login(server.baseUrl(), credentials(kAnn))));
    const QByteArray elsewhere = login(kAnn);
    UserBean change;
    change.userName = kAnn;
    change.password = kPassword;
    change.newPassword = QStringLiteral("password2");
    ASSERT_TRUE(runTask(api().modifyUser(change)));
    EXPECT_TRUE(runTask(api().getUser()));
    EXPECT_EQ(messageOf(call(QStringLiteral("/api/getUser"), elsewhere)), QStringLiteral("Not logged in"));
    EXPECT_TRUE(login(kAnn).isEmpty());
    EXPECT_FALSE(login(kAnn, QStringLiteral("password2")).isEmpty());
}

// Deleting an account ends every session and signed URL of it; a later
// sign-in hears "may be deleted" only with the right password.
TEST_F(ServerAccess, ADeletedAccountKeepsNoSessionAndIsNamedOnlyToItsPassword)
{
    const QString ann = server.addUser(kAnn, kPassword);
    server.repository().putBook(ann, Json{{"id", "ANN1"}});
    server.putBlob(QStringLiteral("ANN1/Cover.png"), "cover");
    const auto user = runTask(api().login(server.baseUrl(), credentials(kAnn)));
    ASSERT_TRUE(user);
    const QByteArray other = login(kAnn);
    core.signIn(ann);
    const QString url =
        runTask(api().getFileUrl(FileDownloadRequest(QStringLiteral("ANN1"), QStringLiteral("Cover.png")), ann));
    ASSERT_FALSE(url.isEmpty());

    ASSERT_TRUE(runTask(api().deleteAccount(*user)));
    EXPECT_EQ(server.sessionCount(ann), 0);
    EXPECT_FALSE(runTask(api().getUser()));
    EXPECT_EQ(messageOf(call(QStringLiteral("/api/getUser"), other)), QStringLiteral("Not logged in"));
    const QUrl signedUrl(url);
    const RawReply fetched = rawRequest(
        server.storagePort(),
        "GET " + signedUrl.path(QUrl::FullyEncoded).toLatin1() + '?' + signedUrl.query(QUrl::FullyEncoded).toLatin1()
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        {});
    EXPECT_EQ(fetched.status, 403);

    QSignalSpy toasts(LoadingManager::instance(), &LoadingManager::errorToast);
    int removed = 0;
    const CoreHost host({.userRemoved = [&](const UserBean &, const QString &) { ++removed; }});
    EXPECT_FALSE(runTask(api().login(server.baseUrl(), credentials(kAnn, QStringLiteral("guessing1")))));
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts[0][0].toString(), QStringLiteral("Incorrect user name or password"));
    EXPECT_EQ(removed, 0);
    EXPECT_FALSE(runTask(api().login(server.baseUrl(), credentials(kAnn))));
    EXPECT_EQ(removed, 1);
}

// Each guessable request has a small limit per account name; the
// answer is a refusal the program shows as it is, and the limit lifts once
// its window has passed.
TEST_F(ServerAccess, GuessingIsLimitedPerAccount)
{
    FolvanexServer::Limits limits;
    limits.codeFailuresPerAccount = 2;
    limits.signUpsPerAccount = 2;
    limits.invitationFailuresPerAccount = 2;
    server.setLimits(limits);
    server.addUser(kAnn, kPassword);
    server.addUser(kBob, kPassword);
    server.addInvitationCode(QStringLiteral("TEAM42"));
    auto anon = [&](const char *path, const Json &body) { return call(QString::fromLatin1(path), "", body); };
    QByteArray pending; // the session of the account whose codes are guessed

    struct Case {
        const char *name;
        int misses; // wrong attempts that use up the limit
        std::function<void()> miss;
        std::function<Json()> right; // refused while the limit holds
    };
    const Case cases[] = {
        {"passwords of one account", 5,
         [&] { anon("/api/login", {{"userName", toStd(kAnn)}, {"password", "wrong-one"}}); },
         [&] { return anon("/api/login", {{"userName", toStd(kAnn)}, {"password", toStd(kPassword)}}); }},
        {"codes of one account", 2,
         [&] {
             if (pending.isEmpty()) {
                 signUp(QStringLiteral("code@example.com"));
                 pending = login(QStringLiteral("code@example.com"));
             }
             call(QStringLiteral("/api/verifyCode"), pending, {{"digitalNumber", "not a code"}});
         },
         [&] {
             return call(QStringLiteral("/api/verifyCode"), pending,
                         {{"digitalNumber", toStd(server.verifyCodeOf(QStringLiteral("code@example.com")))}});
         }},
        {"sign-ups of one name", 2,
         [&] { anon("/api/signup", {{"userName", "once@example.com"}, {"password", "short"}}); },
         [&] { return anon("/api/signup", {{"userName", "once@example.com"}, {"password", toStd(kPassword)}}); }},
        {"resets of one account", 3, [&] { anon("/api/resetPassword", {{"userName", toStd(kAnn)}}); },
         [&] { return anon("/api/resetPassword", {{"userName", toStd(kAnn)}}); }},
        {"invitation codes for one name", 2,
         [&] {
             anon("/api/acceptManagedUserWithLogin",
                  {{"invitationCode", "GUESS"}, {"userName", "invited@example.com"}, {"newPassword", toStd(kPassword)}});
         },
         [&] {
             return anon("/api/acceptManagedUserWithLogin",
                         {{"invitationCode", "TEAM42"}, {"userName", "invited@example.com"}, {"newPassword", toStd(kPassword)}});
         }},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < c.misses; ++i)
            c.miss();
        const Json held = c.right();
        EXPECT_EQ(codeOf(held), 500) << c.name << ": " << held.dump();
        EXPECT_EQ(messageOf(held), kTooMany) << c.name;
        pass(limits.window + std::chrono::seconds(1));
        const Json lifted = c.right();
        EXPECT_EQ(codeOf(lifted), 200) << c.name << ": " << lifted.dump();
    }

    // The program shows the refusal of a sign-in as the server words it.
    for (int i = 0; i < 5; ++i)
        runTask(api().login(server.baseUrl(), credentials(kBob, QStringLiteral("wrong-one")), false));
    QSignalSpy toasts(LoadingManager::instance(), &LoadingManager::errorToast);
    EXPECT_FALSE(runTask(api().login(server.baseUrl(), credentials(kBob), false)));
    ASSERT_EQ(toasts.count(), 1);
    EXPECT_EQ(toasts[0][0].toString(), kTooMany);
}

// Sign-up applies the sign-in screens' rules and takes an address in any
// letter case as one account; only invitation codes the server issued are
// good, each once.
TEST_F(ServerAccess, SignUpFollowsTheSignInRulesAndInvitationsAreTheServersOwn)
{
    struct Case {
        const char *userName;
        QString password;
        bool accepted;
    };
    const Case cases[] = {
        {"new@example.com", kPassword, true},
        {"NEW@Example.COM", kPassword, false},
        {"not-an-address", kPassword, false},
        {"new@example", kPassword, false},
        {"short@example.com", QStringLiteral("seven77"), false},
        {"long@example.com", QString(33, QLatin1Char('x')), false},
        {"eight@example.com", QStringLiteral("eight888"), true},
        {"thirty-two@example.com", QString(32, QLatin1Char('x')), true},
    };
    for (const Case &c : cases) {
        const Json reply = call(QStringLiteral("/api/signup"), "",
                                Json{{"userName", c.userName}, {"password", toStd(c.password)}});
        EXPECT_EQ(codeOf(reply) == 200, c.accepted) << c.userName << ": " << reply.dump();
    }
    EXPECT_EQ(server.users().size(), 3);
    // The address in another case signs the one account in.
    EXPECT_FALSE(login(QStringLiteral("New@Example.com")).isEmpty());

    auto invited = [&](const char *code, const char *userName, const QString &password = kPassword) {
        return codeOf(call(QStringLiteral("/api/acceptManagedUserWithLogin"), "",
                           Json{{"invitationCode", code}, {"userName", userName}, {"newPassword", toStd(password)}}));
    };
    EXPECT_NE(invited("INVITE", "guest@example.com"), 200);
    server.addInvitationCode(QStringLiteral("TEAM42"));
    EXPECT_NE(invited("TEAM42", "guest@example.com", QStringLiteral("short")), 200);
    EXPECT_NE(invited("TEAM42", "NEW@example.com"), 200);
    EXPECT_EQ(invited("TEAM42", "guest@example.com"), 200);
    EXPECT_NE(invited("TEAM42", "other@example.com"), 200);
    // Nor is there a code every server takes, state folder or not.
    FolvanexServer plain;
    ASSERT_TRUE(plain.start());
    EXPECT_NE(codeOf(rawPost(plain.port(), QStringLiteral("/api/acceptManagedUserWithLogin"), "",
                             R"({"invitationCode": "INVITE", "userName": "guest@example.com", "newPassword": "password1"})")
                         .body),
              200);
}
