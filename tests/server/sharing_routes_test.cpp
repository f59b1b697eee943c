// Sharing through the client's wrappers against the local server: by name,
// by workgroup and by access code, with the server's state behind each
// answer, and the failures a caller must tell apart from "not shared".

#include "sync/sync_env.h"

#include "net/records/sharing_book.h"
#include "server/demo_seed.h"

#include <algorithm>

namespace {

// Drives the sharing calls of ApiService against a local server and checks each one twice: by what
// the wrapper returns and by what the server's repository then grants. The calls act for whoever
// is signed in, so a test that needs another user's view switches the login first and switches
// back before asking as the owner again. The first four tests start from SyncEnv with Ann signed
// in and Bob as the other account. The last one builds its own server from the demo seed. A
// sharing request carries the whole sharing state of a book, so each one replaces what was set
// before.
ApiService &api() { return ApiService::_getInstance(); }

// Starts with nobody to share with and the access code off, so a test adds just the kind of
// sharing it is about. Sent unchanged, the result is the request that stops sharing.
SharingBook sharingFor(const QString &uuid)
{
    SharingBook book(QStringLiteral("ann@example.com"), {}, uuid);
    book.enableAccessCode = false;
    return book;
}

SharingUsers userEntry(const QString &name, qint64 permission)
{
    SharingUsers user;
    user.enabled = true;
    user.userName = name;
    user.permission = permission;
    return user;
}

} // namespace

TEST(SharingServer, ShareByNameThenStopSharing)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Shared", 10);
    env.serverPut(book);
    const QString uuid = *book->id;

    // A book that was never shared gives two separate answers: the call did not fail, and there is
    // no record. FailureIsNotNoSharing checks the opposite case.
    const auto never = runTask(api().getSharingBook(uuid));
    EXPECT_FALSE(never.failed);
    EXPECT_FALSE(never.book);

    SharingBook sharing = sharingFor(uuid);
    sharing.sharedUsers = {userEntry(QStringLiteral("bob@example.com"), 3)};
    ASSERT_TRUE(runTask(api().setFolvaneSharing(sharing)).ok());
    // The grant is read from the repository under Bob's user id, although the request named him by
    // user name. The server has resolved one to the other, and the 3 arrives unchanged.
    const auto *item = env.repo.item(uuid);
    EXPECT_EQ(env.repo.permissionOf(*item, env.otherId), 3);

    const auto fetched = runTask(api().getSharingBook(uuid));
    ASSERT_FALSE(fetched.failed);
    ASSERT_TRUE(fetched.book);
    ASSERT_EQ(fetched.book->sharedUsers.size(), 1u);
    EXPECT_EQ(fetched.book->sharedUsers[0].userName, QStringLiteral("bob@example.com"));
    EXPECT_EQ(fetched.book->sharedUsers[0].permission, 3);
    // The test set no title in the request, so this one comes from the stored book.
    EXPECT_EQ(fetched.book->title, QStringLiteral("Shared"));

    const auto owned = runTask(api().getSharingBooks());
    ASSERT_TRUE(owned);
    ASSERT_EQ(owned->size(), 1u);
    EXPECT_TRUE(owned->front().isShare());

    // Refusals change nothing: an unknown name, oneself, a book of another.
    SharingBook unknown = sharingFor(uuid);
    unknown.sharedUsers = {userEntry(QStringLiteral("nobody@example.com"), 1)};
    EXPECT_EQ(runTask(api().setFolvaneSharing(unknown)).code, 400);
    SharingBook self = sharingFor(uuid);
    self.sharedUsers = {userEntry(QStringLiteral("ann@example.com"), 1)};
    EXPECT_EQ(runTask(api().setFolvaneSharing(self)).code, 400);
    // Still 3 after two refused requests: a refused list does not replace the accepted one, not
    // even partly.
    EXPECT_EQ(env.repo.permissionOf(*env.repo.item(uuid), env.otherId), 3);

    // The empty request overwrites the list holding Bob, which takes his access away. The record
    // itself remains with no users in it, unlike the never shared book above, which had no record
    // at all.
    ASSERT_TRUE(runTask(api().setFolvaneSharing(sharingFor(uuid))).ok());
    EXPECT_FALSE(env.repo.visibleTo(*env.repo.item(uuid), env.otherId));
    EXPECT_TRUE(runTask(api().getSharingBook(uuid)).book->sharedUsers.empty());
}

TEST(SharingServer, FailureIsNotNoSharing)
{
    SyncEnv env;
    BookPtr book = env.makeBook("B", 10);
    env.serverPut(book);

    FolvanexServer::Fault down;
    down.status = 500;
    env.server.addFault(QStringLiteral("getFolvaneSharing"), down);
    EXPECT_TRUE(runTask(api().getSharingBook(*book->id)).failed);

    // The envelope reports success, but the permission is the text "6" where a number belongs.
    // Asked for one book, the wrapper must report this as a failure, since an empty result alone
    // would read as "not shared".
    FolvanexServer::Fault hostile;
    hostile.body = Json::parse(R"({"code": 200, "message": "success",
        "response": [{"uuid": "X", "sharedUsers": [{"username": "a", "permission": "6"}]}]})");
    env.server.addFault(QStringLiteral("getFolvaneSharing"), hostile);
    const auto read = runTask(api().getSharingBook(*book->id));
    EXPECT_TRUE(read.failed);
    EXPECT_FALSE(read.book);

    // For groups the failure shows as an empty optional, which a caller can tell from a list
    // without groups.
    env.server.addFault(QStringLiteral("getSharingCandidateGroups"), down);
    EXPECT_FALSE(runTask(api().getGroups()));
    // In a listing the unreadable record is left out and named.
    env.server.addFault(QStringLiteral("sortFolvane"), hostile);
    // The caller keeps a share in this list and reads it after the call. The listing still
    // succeeds: it holds no books, and the uuid "X" of the record left out is found here.
    auto skipped = std::make_shared<QStringList>();
    const auto listed = runTask(api().getSharingBooks(skipped));
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->empty());
    EXPECT_EQ(*skipped, QStringList{"X"});
    // When the whole request fails there is no list at all, unlike the empty list a skipped record
    // leaves.
    env.server.addFault(QStringLiteral("sortFolvane"), down);
    EXPECT_FALSE(runTask(api().getSharingBooks()));
    // Profile images have no failure signal: a 500 gives the same empty list as users without
    // images.
    env.server.addFault(QStringLiteral("getSharingProfileImage"), down);
    EXPECT_TRUE(runTask(api().getProfileImage({QStringLiteral("bob@example.com")})).empty());
}

TEST(SharingServer, AccessCodeHolderReceivesTheBook)
{
    SyncEnv env;
    BookPtr book = env.makeBook("By code", 10);
    env.serverPut(book);
    const QString uuid = *book->id;

    const auto code = runTask(api().getAccessCode());
    ASSERT_TRUE(code);
    SharingBook sharing = sharingFor(uuid);
    sharing.enableAccessCode = true;
    sharing.accessCode = *code;
    sharing.accessCodePermission = 5;
    // With "all" no workgroup membership is needed, so holding the code is enough. The demo seed
    // test below has a group id here instead.
    sharing.accessCodeSharableTo = QStringLiteral("all");
    ASSERT_TRUE(runTask(api().setFolvaneSharing(sharing)).ok());
    // Sharing by code alone opens the book to nobody until an account holds the code.
    EXPECT_FALSE(env.repo.visibleTo(*env.repo.item(uuid), env.otherId));

    // A code no book is shared by is kept but grants nothing.
    env.signInAs(env.otherId);
    // modifyUser works on the signed-in account, so the login has to be Bob's before his codes are
    // sent.
    UserBean bob;
    bob.userName = QStringLiteral("bob@example.com");
    bob.accessCodes = QStringList{QStringLiteral("GUESSED1")};
    ASSERT_TRUE(runTask(api().modifyUser(bob)));
    EXPECT_FALSE(env.repo.visibleTo(*env.repo.item(uuid), env.otherId));
    EXPECT_EQ(env.repo.permissionOf(*env.repo.item(uuid), env.otherId), 0);

    // The list is replaced, not extended: the guessed code is gone from the answer, and the real
    // one brings the permission 5 set on the book.
    bob.accessCodes = QStringList{*code};
    const auto changed = runTask(api().modifyUser(bob));
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->accessCodes, QStringList{*code});
    EXPECT_TRUE(env.repo.visibleTo(*env.repo.item(uuid), env.otherId));
    EXPECT_EQ(env.repo.permissionOf(*env.repo.item(uuid), env.otherId), 5);

    // Back to Ann, because the code list and the removal concern the codes issued to her.
    env.signInAs(env.userId);
    const auto codes = runTask(api().getAccessCodeList());
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].usedBy, QStringList{QStringLiteral("bob@example.com")});
    // This code is set on a book and held by Bob, so its removal is refused. The fresh code below
    // is neither and can go, which brings the list from two back to one.
    EXPECT_FALSE(runTask(api().removeAccessCode(*code)));

    const auto unused = runTask(api().getAccessCode());
    ASSERT_TRUE(unused);
    EXPECT_TRUE(runTask(api().removeAccessCode(*unused)));
    EXPECT_EQ(runTask(api().getAccessCodeList()).size(), 1u);

    const auto fetched = runTask(api().getSharingBook(uuid));
    ASSERT_TRUE(fetched.book);
    EXPECT_EQ(fetched.book->accessCode, *code);
    EXPECT_EQ(fetched.book->accessCodePermission, 5);
    EXPECT_EQ(fetched.book->accessCodeSharableTo, QStringLiteral("all"));
}

TEST(SharingServer, WorkgroupCandidatesShareWithJoinedMembers)
{
    SyncEnv env;
    const QString carl = env.server.addUser(QStringLiteral("carl@example.com"), QStringLiteral("pw"));
    env.server.editUser(QStringLiteral("bob@example.com"),
                        [](FolvanexServer::User &u) { u.profileImage = QStringLiteral("UElD"); });
    auto person = [](const char *name, const char *state) { return Json{{"userName", name}, {"state", state}}; };
    // Ann owns WG, where Bob has accepted and Carl is still invited. OTHER belongs to Carl and
    // does not name Ann, so it must not turn up among her candidates.
    env.server.putWorkgroup(Json{{"workgroupId", "WG"}, {"owner", person("ann@example.com", "accepted")},
                                 {"members", Json::array({person("bob@example.com", "accepted"),
                                                          person("carl@example.com", "inviting")})},
                                 {"sharedBooks", Json::array()}});
    env.server.putWorkgroup(Json{{"workgroupId", "OTHER"}, {"owner", person("carl@example.com", "accepted")},
                                 {"members", Json::array()}, {"sharedBooks", Json::array()}});
    BookPtr book = env.makeBook("Group book", 10);
    env.serverPut(book);

    const auto groups = runTask(api().getGroups());
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 1u);
    EXPECT_EQ(groups->front().groupId, QStringLiteral("WG"));
    EXPECT_TRUE(groups->front().isWorkgroup.value_or(false));

    SharingBook sharing = sharingFor(*book->id);
    // A candidate group can be sent back as a sharing entry once it has a permission.
    SharedGroups group = groups->front();
    group.permission = 3;
    sharing.sharedGroups = {group};
    ASSERT_TRUE(runTask(api().setFolvaneSharing(sharing)).ok());
    EXPECT_EQ(env.repo.permissionOf(*env.repo.item(*book->id), env.otherId), 3);
    EXPECT_FALSE(env.repo.visibleTo(*env.repo.item(*book->id), carl)); // only invited

    // OTHER exists on the server but names Ann neither as owner nor as member, and sharing with it
    // is refused.
    SharedGroups foreign;
    foreign.groupId = QStringLiteral("OTHER");
    sharing.sharedGroups = {foreign};
    EXPECT_EQ(runTask(api().setFolvaneSharing(sharing)).code, 400);

    // The search ignores case, and Ann is left out although her own address matches too.
    EXPECT_EQ(runTask(api().getSharingCandidates(QStringLiteral("EXAMPLE"))),
              (QStringList{QStringLiteral("bob@example.com"), QStringLiteral("carl@example.com")}));
    // Two names are asked for and one entry comes back: a name without an account is dropped, not
    // answered with an empty image. Match the answers by userName, not by position.
    const auto images = runTask(api().getProfileImage({QStringLiteral("bob@example.com"), QStringLiteral("who@x")}));
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].userName, QStringLiteral("bob@example.com"));
    EXPECT_EQ(images[0].profileImage, QStringLiteral("UElD"));
}

TEST(SharingServer, TheDemoSeedSharesByWorkgroupForAPeriodAndByAScopedCode)
{
    TempHome home;
    TestCore core;
    FolvanexServer server;
    ASSERT_TRUE(server.start());
    DemoSeed::fill(server, server.baseUrl(), home.path() + QStringLiteral("/credentials.txt"));
    // The seed's users are found by name, since issuing cookies and reading permissions both need
    // their ids.
    QString annId, bobId, carolId;
    for (const FolvanexServer::User &user : server.users()) {
        if (user.userName == QLatin1String("ann@demo.folvanex.test"))
            annId = user.userId;
        if (user.userName == QLatin1String("bob@demo.folvanex.test"))
            bobId = user.userId;
        if (user.userName == QLatin1String("carol@demo.folvanex.test"))
            carolId = user.userId;
    }
    connectClient(server.issueCookie(annId), server.baseUrl());
    const auto books = runTask(api().getSharingBooks());
    ASSERT_TRUE(books);
    // The books are told apart by how they are shared, not by their order in the listing. The
    // group case excludes books with a period because the timed book is shared through a group as
    // well and could otherwise take its place. A missing period flag counts as no period.
    std::optional<SharingBook> byCode, byGroup, timed;
    for (const SharingBook &book : *books) {
        if (book.hasAccessCode())
            byCode = book;
        if (!book.sharedGroups.empty() && !book.enableSharingDuration.value_or(false))
            byGroup = book;
        if (book.enableSharingDuration.value_or(false))
            timed = book;
    }
    ASSERT_TRUE(byCode);
    ASSERT_TRUE(byGroup);
    ASSERT_TRUE(timed);
    EXPECT_EQ(byCode->title, QStringLiteral("Recipes"));
    EXPECT_EQ(runTask(api().getAccessCodeList()).at(0).usedBy, QStringList{QStringLiteral("carol@demo.folvanex.test")});
    // The code reaches the members of Ann's workgroup: not Carol, who holds
    // it but only asked to join, and not Bob, a member without the code.
    const SyncRepository::Item &recipes = *server.repository().item(*byCode->uuid);
    // The scope of the code is the id of the same workgroup the other book is shared with. Holding
    // the code and being an accepted member are both required, so Carol and Bob each fail one
    // half.
    EXPECT_EQ(byCode->accessCodeSharableTo, byGroup->sharedGroups[0].groupId);
    EXPECT_FALSE(server.repository().visibleTo(recipes, carolId));
    EXPECT_FALSE(server.repository().visibleTo(recipes, bobId));
    EXPECT_TRUE(byGroup->sharedGroups[0].isWorkgroup.value_or(false));
    // The group's books reach Bob through the group alone, the timed one
    // while its period lasts.
    EXPECT_EQ(timed->title, QStringLiteral("Training"));
    for (const SharingBook *book : {&*byGroup, &*timed}) {
        const SyncRepository::Item &item = *server.repository().item(*book->uuid);
        // No permission is stored on the item for a single user, so the read access checked next
        // can only come from the group.
        EXPECT_TRUE(item.permissions.empty()) << book->title->toStdString();
        EXPECT_EQ(server.repository().permissionOf(item, bobId), SyncRepository::kRead) << book->title->toStdString();
    }
    // Bob administers Ann's workgroup: signed in as Bob it is one of his
    // Owned cards.
    connectClient(server.issueCookie(bobId), server.baseUrl());
    // The first argument asks for the members, and the false after it selects owned groups over
    // joined ones.
    const auto bobOwned = runTask(api().getManagedUserGroups(true, false, false, false));
    ASSERT_TRUE(bobOwned);
    EXPECT_TRUE(std::any_of(bobOwned->begin(), bobOwned->end(), [&](const ManagedUserGroup &g) {
        return g.workgroupId == byGroup->sharedGroups[0].groupId;
    }));
    // Only the server's clock moves, and nothing is shared anew. The timed book gave Bob read
    // access a moment ago and gives 0 now, so the period is weighed whenever a permission is asked
    // for. This comes last because the later time would affect every check after it.
    server.setClock([] { return QDateTime::currentDateTimeUtc().addDays(91); });
    EXPECT_EQ(server.repository().permissionOf(*server.repository().item(*timed->uuid), bobId), 0);
}
