// One book's files, as a reader, a removed member and a stranger meet them
// over the wire: the item a stored file belongs to is decided from its key
// for every route, ids of another form are never created or claimed, a
// refused upload tells an account no more than it may read, a workgroup
// answers an outsider the same for every name, a deleted workgroup does not
// block the owner's next save, and a workgroup goes by its name.

#include "support/raw_http.h"
#include "support/temp_home.h"
#include "support/test_core.h"
#include "server/folvanex_server.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

#include <gtest/gtest.h>

namespace {

class ItemAccess : public ::testing::Test {
protected:
    // Kept in the fixture: the suites of this folder are built as one unit.
    inline static const QString kAnn = QStringLiteral("ann@example.com"); // the owner
    inline static const QString kRita = QStringLiteral("rita@example.com"); // reads the book, named by Ann
    inline static const QString kMark = QStringLiteral("mark@example.com"); // read it through a group, removed
    inline static const QString kSam = QStringLiteral("sam@example.com"); // a new account, nothing shared
    inline static const QString kPassword = QStringLiteral("password1");
    // Ann's book, in the form the program gives ids.
    inline static const std::string kBook = "6F1C2A3B-5D4E-4F60-8A7B-9C0D1E2F3A4B";
    inline static const std::string kFolder = kBook + "_book";

    static int codeOf(const Json &reply) { return replyCode(reply); }
    static QString messageOf(const Json &reply) { return replyMessage(reply); }

    void SetUp() override
    {
        // A low password cost, as tests set it: the accounts here are signed
        // in four at a time for every case.
        server.setPasswordIterations(1000);
        ASSERT_TRUE(server.openStore(state.path()));
        server.setMailer([this](const QString &to, const QString &text) { mails << to + QStringLiteral(": ") + text; });
        ASSERT_TRUE(server.start());
        for (const QString &name : {kAnn, kRita, kMark, kSam}) {
            ids[name] = server.addUser(name, kPassword);
            cookies[name] = login(name);
            ASSERT_FALSE(cookies[name].isEmpty()) << name.toStdString();
        }
        server.repository().putBook(ids[kAnn], Json{{"id", kBook}, {"title", "Ann's"}});
        for (const QString &key : annKeys())
            server.putBlob(key, "Ann's " + key.toUtf8());
    }

    static QStringList annKeys()
    {
        return {QString::fromStdString(kBook + "/Cover.png"), QString::fromStdString(kFolder + "/S_section/F_file/a.txt"),
                QString::fromStdString(kFolder + "/map.png")};
    }

    QByteArray login(const QString &userName) { return rawLogin(server.port(), userName, kPassword); }

    Json call(const QString &who, const QString &path, const Json &body = Json::object())
    {
        return rawPost(server.port(), path, cookies[who], QByteArray::fromStdString(body.dump())).body;
    }

    Json get(const QString &who, const QString &path)
    {
        return rawRequest(server.port(),
                          "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookies[who]
                              + "\r\nContent-Length: 0\r\n\r\n",
                          {})
            .body;
    }

    // A workgroup of Ann's named `name`, with members as the server stores them.
    QString group(const QString &name, const QList<std::pair<QString, const char *>> &members = {})
    {
        const Json made = call(kAnn, QStringLiteral("/api/createWorkgroupEx"), Json{{"name", toStd(name)}});
        Json form = made["response"][0];
        for (const auto &[userName, state] : members)
            form["members"].push_back(Json{{"userName", toStd(userName)}, {"state", state}, {"role", "reader"}});
        server.putWorkgroup(form);
        return fromStd(form["workgroupId"].get<std::string>());
    }

    static Json sharing(const std::vector<Json> &groupList, const std::vector<Json> &userList = {})
    {
        return Json{{"uuid", kBook}, {"owner", toStd(kAnn)}, {"enableAccessCode", false}, {"accessCode", nullptr},
                    {"accessCodePermission", nullptr}, {"permission", nullptr}, {"enableSharingDuration", false},
                    {"sharingBeginsAt", nullptr}, {"sharingEndsAt", nullptr}, {"accessCodeExpiresAt", nullptr},
                    {"accessCodeSharableTo", "none"}, {"sharedUsers", Json(userList)}, {"sharedGroups", Json(groupList)}};
    }
    static Json groupEntry(const QString &id, int permission)
    {
        return Json{{"enabled", true}, {"groupId", toStd(id)}, {"groupName", "g"}, {"permission", permission}, {"isWorkgroup", true}};
    }

    // Rita reads the book by name; Mark read it through a group and was
    // removed from it.
    void shareAndRemoveMark()
    {
        const QString walk = group(QStringLiteral("Walk Team"), {{kMark, "accepted"}});
        ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"),
                              sharing({groupEntry(walk, 1)}, {Json{{"enabled", true}, {"userName", toStd(kRita)}, {"permission", 1}}}))),
                  200);
        ASSERT_TRUE(readable(kMark));
        ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/deleteManagedUser"),
                              Json{{"workgroupId", toStd(walk)}, {"userName", toStd(kMark)}})),
                  200);
        ASSERT_FALSE(readable(kMark));
    }

    bool readable(const QString &who)
    {
        return codeOf(call(who, QStringLiteral("/api/getDownloadRepositoryContentUrl"),
                           Json{{"filePath", kFolder + "/S_section/F_file/"}, {"fileName", "a.txt"}})) == 200;
    }

    TempHome home;
    TestCore core;
    QTemporaryDir state;
    FolvanexServer server;
    QStringList mails;
    QMap<QString, QString> ids;
    QMap<QString, QByteArray> cookies;
};

} // namespace

// Neither an upload nor a file route takes an id the program would never
// make: "<book>_book" (another item's folder), a path, a name with control
// characters. A new id of the program's form, in either case, is taken.
TEST_F(ItemAccess, ItemIdsOfAnotherFormAreNeverCreatedOrClaimed)
{
    const std::string metadata = R"({"title":"Sam's"})";
    for (const std::string &id : {kFolder, std::string("NEW1"), std::string("../") + kBook, kBook + "/x", std::string("a\\b"),
                                  std::string("6F1C2A3B-5D4E-4F60-8A7B-9C0D1E2F3A4\x01"), std::string("")}) {
        SCOPED_TRACE(id);
        const Json reply = call(kSam, QStringLiteral("/api/uploadRepositoryItem"),
                                Json{{"items", {{{"uuid", id}, {"baseRevision", 0}, {"metadata", metadata}}}}});
        EXPECT_EQ(codeOf(reply), 400) << reply.dump();
        EXPECT_EQ(server.repository().item(fromStd(id)), nullptr);
        // Claimed by storing under it first: refused the same.
        EXPECT_NE(codeOf(call(kSam, QStringLiteral("/api/getUploadRepositoryContentUrl"),
                              Json{{"filePath", id + "_book/S_section/F_file/"}, {"fileName", "a.txt"}})),
                  200);
    }
    // A whole key, or a climb, sent as a name or a path.
    for (const Json &body : {Json{{"filePath", ""}, {"fileName", kFolder + "/map.png"}},
                             Json{{"filePath", "9A9A9A9A-0000-4000-8000-000000000001_book/.."}, {"fileName", "x"}},
                             Json{{"filePath", "9A9A9A9A-0000-4000-8000-000000000001_book"}, {"fileName", ".."}},
                             Json{{"filePath", "9A9A9A9A-0000-4000-8000-000000000001_book"}, {"fileName", "a\nb"}}}) {
        SCOPED_TRACE(body.dump());
        EXPECT_NE(codeOf(call(kSam, QStringLiteral("/api/getUploadRepositoryContentUrl"), body)), 200);
    }

    for (const std::string &id : {std::string("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"), std::string("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4E")}) {
        EXPECT_EQ(codeOf(call(kSam, QStringLiteral("/api/getUploadRepositoryContentUrl"),
                              Json{{"filePath", id + "_book/S_section/F_file/"}, {"fileName", "a.txt"}})),
                  200);
        const Json made = call(kSam, QStringLiteral("/api/uploadRepositoryItem"),
                               Json{{"items", {{{"uuid", id}, {"baseRevision", 0}, {"metadata", metadata}}}}});
        EXPECT_EQ(made.value("response", Json::array()).size(), 1u) << made.dump();
    }
    // Ann's own book, made before ids were checked, is still hers to edit.
    const Json edited = call(kAnn, QStringLiteral("/api/uploadRepositoryItem"),
                             Json{{"items", {{{"uuid", kBook}, {"baseRevision", 1}, {"metadata", R"({"title":"Ann's, edited"})"}}}}});
    EXPECT_EQ(edited.value("response", Json::array()).size(), 1u) << edited.dump();
}

// An account holding an item whose id is Ann's book's folder ("<book>_book",
// left from a state folder of before) reaches none of Ann's files through
// it, on any route: the key's own item decides. Each, as a reader, a removed
// member and a stranger, gets nothing listed, read or deleted beyond what
// Ann granted, and Ann's files stay as they were.
TEST_F(ItemAccess, EveryRouteDecidesByTheItemOfTheStorageKey)
{
    shareAndRemoveMark();
    const std::string annFile = kFolder + "/S_section/F_file/";
    struct Case {
        const char *name;
        const char *path;
        Json body;
    };
    // Through his own item named after Ann's folder.
    const Case throughFolderItem[] = {
        {"list her folder", "/api/listRepositoryContents", {{"filePath", kFolder}, {"repoItemUUID", kFolder}}},
        {"list her file's folder", "/api/listRepositoryContents", {{"filePath", annFile}, {"repoItemUUID", kFolder}}},
        {"download URL", "/api/getDownloadRepositoryContentUrl",
         {{"filePath", annFile}, {"fileName", "a.txt"}, {"repoItemUUID", kFolder}}},
        {"upload URL", "/api/getUploadRepositoryContentUrl",
         {{"filePath", annFile}, {"fileName", "a.txt"}, {"repoItemUUID", kFolder}}},
        {"delete her file", "/api/deleteRepositoryContent",
         {{"filePath", annFile}, {"fileName", "a.txt"}, {"repoItemUUID", kFolder}}},
        {"delete her map picture", "/api/deleteRepositoryContent",
         {{"filePath", kFolder}, {"fileName", "map.png"}, {"repoItemUUID", kFolder}}},
    };
    // Ann's own item, as each account's grant allows.
    const Case direct[] = {
        {"list her folder", "/api/listRepositoryContents", {{"filePath", kFolder}}},
        {"download URL", "/api/getDownloadRepositoryContentUrl", {{"filePath", annFile}, {"fileName", "a.txt"}}},
        {"upload URL", "/api/getUploadRepositoryContentUrl", {{"filePath", annFile}, {"fileName", "a.txt"}}},
        {"delete her file", "/api/deleteRepositoryContent", {{"filePath", annFile}, {"fileName", "a.txt"}}},
        {"delete her cover", "/api/deleteRepositoryContent", {{"filePath", kBook}, {"fileName", "Cover.png"}}},
    };
    for (const QString &who : {kRita, kMark, kSam}) {
        SCOPED_TRACE(who.toStdString());
        // His item, a published exam whose cover is Ann's map picture, with
        // one result of his own so that the summaries name it.
        SyncRepository::Item planted;
        planted.uuid = fromStd(kFolder);
        planted.ownerId = ids[who];
        planted.metatype = 2;
        planted.metadata = Json{{"id", kFolder}, {"type", "Exam"}, {"title", "Planted"}, {"coverFileName", "map.png"}}.dump();
        planted.baseRevision = 1;
        server.repository().putItem(planted);
        server.putResult(Json{{"bookId", kFolder}, {"revisionId", 1}, {"date", "2030-01-07T09:00:00.000000Z"},
                              {"resultId", toStd(who)}, {"result", "e30="}, {"userId", toStd(ids[who])}});

        for (const Case &c : throughFolderItem) {
            const Json reply = call(who, QString::fromLatin1(c.path), c.body);
            EXPECT_TRUE(codeOf(reply) != 200 || reply.dump().find("a.txt") == std::string::npos) << c.name << ": " << reply.dump();
            if (QByteArray(c.path) != "/api/listRepositoryContents")
                EXPECT_NE(codeOf(reply), 200) << c.name << ": " << reply.dump();
        }
        const Json summaries = call(who, QStringLiteral("/api/getLastExaminationResult"), Json{{"includeBookCoverImage", true}});
        ASSERT_EQ(summaries["response"].size(), 1u) << summaries.dump();
        EXPECT_EQ(summaries["response"][0]["bookCoverImage"], "") << "the cover read";

        for (const Case &c : direct) {
            const bool reads = who == kRita && QByteArray(c.path) != "/api/getUploadRepositoryContentUrl"
                && QByteArray(c.path) != "/api/deleteRepositoryContent";
            EXPECT_EQ(codeOf(call(who, QString::fromLatin1(c.path), c.body)) == 200, reads) << c.name;
        }
        for (const QString &key : annKeys())
            EXPECT_EQ(server.blob(key), "Ann's " + key.toUtf8()) << key.toStdString();
    }
    const Json own = call(kAnn, QStringLiteral("/api/listRepositoryContents"), Json{{"filePath", kBook}});
    EXPECT_EQ(own["response"].size(), 3u) << own.dump();
}

// A refused upload answers an account that may not read the book with the
// id and the reason only; a reader gets what its listing shows, never the
// access code, which only the owner is told.
TEST_F(ItemAccess, ARefusalTellsNoMoreThanTheAccountMayRead)
{
    shareAndRemoveMark();
    const QString code = fromStd(get(kAnn, QStringLiteral("/api/generateAccessCode"))["response"][0].get<std::string>());
    Json withCode = sharing({}, {Json{{"enabled", true}, {"userName", toStd(kRita)}, {"permission", 1}}});
    withCode["enableAccessCode"] = true;
    withCode["accessCode"] = toStd(code);
    withCode["accessCodePermission"] = 1;
    withCode["accessCodeSharableTo"] = "all";
    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"), withCode)), 200);

    auto refusedTo = [&](const QString &who, const Json &item) {
        const Json reply = call(who, QStringLiteral("/api/uploadRepositoryItem"), Json{{"items", {item}}});
        EXPECT_TRUE(reply.value("response", Json::array()).empty()) << reply.dump();
        const Json refused = reply.value("permissionError", Json::array());
        return refused.empty() ? Json() : refused[0];
    };
    const Json edit{{"uuid", kBook}, {"baseRevision", 1}, {"metadata", R"({"title":"taken"})"}};
    const Json nothing{{"uuid", kBook}, {"permission", 0}, {"reason", "Permission denied"}};
    for (const QString &who : {kMark, kSam}) {
        EXPECT_EQ(refusedTo(who, edit), nothing) << who.toStdString();
        Json remove = edit;
        remove["deleted"] = true;
        EXPECT_EQ(refusedTo(who, remove), nothing) << who.toStdString();
    }

    Json listed = call(kRita, QStringLiteral("/api/downloadRepositoryItem"), Json{{"uuids", {kBook}}})["response"][0];
    listed["accessCode"] = nullptr;
    EXPECT_EQ(refusedTo(kRita, edit), listed);
    EXPECT_EQ(refusedTo(kRita, edit).dump().find(toStd(code)), std::string::npos);

    // An id another account stores under first: not even whose it is.
    const std::string claimed = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/getUploadRepositoryContentUrl"), Json{{"filePath", claimed}, {"fileName", "Cover.png"}})), 200);
    EXPECT_EQ(refusedTo(kSam, Json{{"uuid", claimed}, {"baseRevision", 0}, {"metadata", "{}"}}),
              (Json{{"uuid", claimed}, {"permission", 0}, {"reason", "Permission denied"}}));
}

// An account with no standing in a group is answered the same whether the
// name it removes, re-roles or approves is a member or not.
TEST_F(ItemAccess, AnOutsiderLearnsNothingOfAGroupsMembers)
{
    const QString walk = group(QStringLiteral("Walk Team"), {{kRita, "accepted"}, {kMark, "joining"}});
    const std::string nobody = "nobody@example.com";
    struct Case {
        const char *path;
        Json extra;
    };
    const Case cases[] = {{"/api/deleteManagedUser", Json::object()},
                          {"/api/modifyManagedUser", Json{{"role", "editor"}}},
                          {"/api/approveManagedUserJoin", Json::object()},
                          {"/api/rejectManagedUserJoin", Json::object()}};
    // Sam is no member; Rita a member without standing.
    for (const QString &who : {kSam, kRita}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(who.toStdString() + " " + c.path);
            auto ask = [&](const std::string &name) {
                Json body = c.extra;
                body["workgroupId"] = toStd(walk);
                body["userName"] = name;
                const Json reply = call(who, QString::fromLatin1(c.path), body);
                return std::make_pair(codeOf(reply), messageOf(reply));
            };
            const auto member = ask(toStd(kMark));
            EXPECT_NE(member.first, 200);
            EXPECT_EQ(ask(nobody), member);
            EXPECT_EQ(ask(toStd(kAnn)), member) << "the owner's name";
        }
    }
    EXPECT_EQ(server.workgroups().front()["members"].size(), 2u);
    // A member still leaves by himself.
    EXPECT_EQ(codeOf(call(kRita, QStringLiteral("/api/deleteManagedUser"), Json{{"workgroupId", toStd(walk)}, {"userName", toStd(kRita)}})), 200);
}

// The owner's sharing fetched before a workgroup was deleted saves after it:
// the gone group is dropped, and a code scoped to it stays off, whether the
// copy still has it on or has switched it off. A group that never was is
// still refused.
TEST_F(ItemAccess, ADeletedWorkgroupDoesNotBlockTheOwnersNextSave)
{
    const QString walk = group(QStringLiteral("Walk Team"), {{kRita, "accepted"}});
    const QString read = group(QStringLiteral("Readers"), {{kMark, "accepted"}});
    const QString code = fromStd(get(kAnn, QStringLiteral("/api/generateAccessCode"))["response"][0].get<std::string>());
    Json first = sharing({groupEntry(walk, 1), groupEntry(read, 1)});
    first["enableAccessCode"] = true;
    first["accessCode"] = toStd(code);
    first["accessCodePermission"] = 1;
    first["accessCodeSharableTo"] = toStd(walk);
    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"), first)), 200);
    // Two copies of the sharing, as two of Ann's windows fetched it.
    const Json fetched = call(kAnn, QStringLiteral("/api/getFolvaneSharing"), Json{{"uuid", kBook}})["response"][0];
    ASSERT_EQ(fetched["sharedGroups"].size(), 2u) << fetched.dump();
    ASSERT_EQ(fetched["accessCodeSharableTo"], toStd(walk));

    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/deleteWorkgroup"), Json{{"workgroupId", toStd(walk)}})), 200);

    Json switchedOff = fetched;
    switchedOff["enableAccessCode"] = false;
    for (const Json &copy : {fetched, switchedOff, fetched}) {
        SCOPED_TRACE(copy.dump());
        const Json saved = call(kAnn, QStringLiteral("/api/setFolvaneSharing"), copy);
        ASSERT_EQ(codeOf(saved), 200) << saved.dump();
        const Json record = saved["response"][0];
        ASSERT_EQ(record["sharedGroups"].size(), 1u) << record.dump();
        EXPECT_EQ(record["sharedGroups"][0]["groupId"], toStd(read));
        EXPECT_EQ(record["enableAccessCode"], false) << "a code for a gone group reaches nobody";
    }
    Json madeUp = fetched;
    madeUp["sharedGroups"].push_back(groupEntry(QStringLiteral("0A0A0A0A-0000-4000-8000-000000000000"), 1));
    EXPECT_EQ(codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"), madeUp)), 400);
    Json madeUpScope = fetched;
    madeUpScope["accessCodeSharableTo"] = "0A0A0A0A-0000-4000-8000-000000000000";
    EXPECT_EQ(codeOf(call(kAnn, QStringLiteral("/api/setFolvaneSharing"), madeUpScope)), 400);
}

// Two groups of one owner are told apart by their names in everything the
// server fills: the groups to share into, a book's sharing, the owner's
// list, a group message's receiver and the invitation mail.
TEST_F(ItemAccess, AWorkgroupGoesByItsName)
{
    const QString walk = group(QStringLiteral("Walk Team"), {{kRita, "accepted"}});
    const QString read = group(QStringLiteral("Readers"));
    const std::map<std::string, std::string> names{{toStd(walk), "Walk Team"}, {toStd(read), "Readers"}};
    auto namesIn = [&](const Json &groups) {
        for (const Json &g : groups)
            EXPECT_EQ(g["groupName"], names.at(g["groupId"].get<std::string>())) << g.dump();
        return groups.size();
    };
    EXPECT_EQ(namesIn(get(kAnn, QStringLiteral("/api/getSharingCandidateGroups"))["response"]), 2u);
    const Json saved = call(kAnn, QStringLiteral("/api/setFolvaneSharing"), sharing({groupEntry(walk, 1), groupEntry(read, 1)}));
    EXPECT_EQ(namesIn(saved["response"][0]["sharedGroups"]), 2u);
    EXPECT_EQ(namesIn(call(kAnn, QStringLiteral("/api/getFolvaneSharing"), Json{{"uuid", kBook}})["response"][0]["sharedGroups"]), 2u);
    EXPECT_EQ(namesIn(call(kAnn, QStringLiteral("/api/sortFolvane"))["response"][0]["sharedGroups"]), 2u);

    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/sendMessage"), Json{{"title", "Hi"}, {"content", "Walk at 9"}, {"receivers", {toStd(walk)}}})), 200);
    const Json received = call(kRita, QStringLiteral("/api/getReceivedMessage"))["response"];
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0]["receivers"][0]["groupName"], "Walk Team");

    ASSERT_EQ(codeOf(call(kAnn, QStringLiteral("/api/addManagedUser"), Json{{"workgroupId", toStd(read)}, {"userName", toStd(kSam)}})), 200);
    ASSERT_FALSE(mails.isEmpty());
    EXPECT_TRUE(mails.back().startsWith(kSam)) << mails.back().toStdString();
    EXPECT_TRUE(mails.back().contains(QStringLiteral("\"Readers\""))) << mails.back().toStdString();
}
