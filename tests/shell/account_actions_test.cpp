/*
 * Drives sign-in, sign-out, account removal, feedback, upload and wallpaper against a test server,
 * then checks what is left in config(), in the store and on disk. start() comes before anything
 * that touches the server or the store. makeBook and storeBook give an account a book with both
 * database rows and a folder, so a deletion can be checked on both sides. Faults change or drop a
 * server reply, and request counts show what was sent. Where work may finish after a call has
 * returned, waitUntil polls for the outcome, while a fixed qWait gives time for something that
 * must not happen.
 */
#include "shell_fixture.h"

#include "books/book_folder_tree.h"
#include "sqlite/db_batch.h"
#include "books/book.h"
#include "books/sections.h"
#include "base/file_util.h"

#include <QDir>
#include <QFile>
#include <QUrlQuery>

namespace {

using AccountActions = ShellTest;

// Makes a book with a single section; storeBook is what puts it in the store. The user id goes in
// twice, as userId and as ownerId. The section takes its bookId from book->id, so the book has to
// be created first.
BookPtr makeBook(const QString &userId, const QString &title)
{
    Book::Args args;
    args.title = title;
    args.userId = userId;
    BookPtr book = Book::create(args);
    book->ownerId = userId;
    Sections::Args sectionArgs;
    sectionArgs.bookId = book->id;
    sectionArgs.title = QStringLiteral("S");
    book->sections = std::vector<SectionsPtr>{Sections::create(sectionArgs)};
    return book;
}

// Inserts the book, then its sections, and makes the book's folder so that a test can later see
// whether it was removed. The id, the section list and the folder path are dereferenced unchecked,
// so the book needs an id and sections, as makeBook gives it.
void storeBook(SQLIteService &store, const BookPtr &book)
{
    runTask(store.insertBook(book));
    for (const auto &s : *book->sections)
        runTask(store.insertSection(s));
    QDir().mkpath(*BookFolderTree::bookFolder(*book->id));
}

// Walks through the four results of signIn: 2 for a wrong password, 1 for an unverified account, 3
// for a password that must be changed, 0 for success. After 2 and 1 there must be no user in
// config(); after 0 the user, the coordinator's id and url and the time of the last call must all
// be set.
TEST_F(AccountActions, LoginCodes)
{
    start();
    const QString id = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    EXPECT_EQ(signIn(QStringLiteral("ann@example.com"), QStringLiteral("wrong")), 2);
    EXPECT_FALSE(config().user());

    // Unverified, and a forced password change that wins over it.
    Json unverified{{"userId", "u9"}, {"userName", "new@example.com"}, {"verified", false}};
    // This account was never added to the server. The faked reply has code 200, so the result
    // hangs on the fields of the user record alone.
    server.addFault(QStringLiteral("/api/login"), bodyFault(Json{{"code", 200}, {"response", Json::array({unverified})}}));
    EXPECT_EQ(signIn(QStringLiteral("new@example.com")), 1);
    EXPECT_FALSE(config().user());
    // The password is stored even though the sign-in ended with 1. It is polled for because the
    // write may finish after signIn returns.
    EXPECT_TRUE(waitUntil([&] { return runTask(store().getPassword(QStringLiteral("u9"))) == "pw"; }));
    // verified is still false in this record, so both conditions hold at once and the 3 shows
    // which takes precedence.
    unverified["pwNeedsChanged"] = true;
    server.addFault(QStringLiteral("/api/login"), bodyFault(Json{{"code", 200}, {"response", Json::array({unverified})}}));
    EXPECT_EQ(signIn(QStringLiteral("new@example.com")), 3);

    EXPECT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    ASSERT_TRUE(config().user());
    EXPECT_EQ(config().user()->userId, id);
    EXPECT_EQ(runTask(store().getCoordinatorUserId()), id);
    EXPECT_EQ(runTask(store().getCoordinatorUrl()), server.baseUrl());
    EXPECT_GT(runTask(store().getCoordinatorLastAPICall()), 0);
    // No wallpaper on the server: no file is left behind.
    EXPECT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/api/getWallpaper")) == 1; }));
    // The request has been seen, but a file could still be written after it; checked at once,
    // exists() might be false merely because it was too early.
    QTest::qWait(50);
    EXPECT_FALSE(QFile::exists(AccountLogic::backgroundPath(id)));
}

// A refusal with "may be deleted" concerns the account that was tried: a
// sign-in attempt for another account leaves the signed-in one alone, and
// the signed-in one is only signed out, its unsynced books kept.
TEST_F(AccountActions, MayBeDeletedActsOnlyOnTheRefusedAccount)
{
    start();
    const QString ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    server.addUser(QStringLiteral("bob@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    const BookPtr book = makeBook(ann, QStringLiteral("Unsynced"));
    // Status 1 marks the section as not yet uploaded, so losing the local book would lose its
    // content.
    book->sections->front()->status = 1;
    storeBook(store(), book);

    server.setUserDeleted(QStringLiteral("bob@example.com"), true);
    EXPECT_EQ(signIn(QStringLiteral("bob@example.com")), 2);
    // Leaves time for a wrong sign-out of Ann to show itself.
    QTest::qWait(50);
    ASSERT_TRUE(config().user());
    EXPECT_EQ(config().user()->userId, ann);

    server.setUserDeleted(QStringLiteral("ann@example.com"), true);
    // A copy, because the refusal empties config().user() while the task may still be using the
    // object it was given.
    UserBean renew = *config().user();
    EXPECT_FALSE(runTask(GlobalConfig::refreshUser(renew)));
    EXPECT_TRUE(waitUntil([&] { return !config().user(); }));
    EXPECT_EQ(runTask(store().getBookBeans(ann)).size(), 1u);
    EXPECT_TRUE(QDir(*BookFolderTree::bookFolder(*book->id)).exists());
    // getUser throws an AppError for a record that is gone, as the removal tests show, so not
    // throwing proves that Ann is still stored.
    EXPECT_NO_THROW(runTask(store().getUser(ann)));
}

// Tries the removal three times: with an error reply, with no reply and with a normal one. The
// first two must leave the book in the store; the third must take the sign-in, the user record,
// the folder and the book rows, and ask for a new sign-in.
TEST_F(AccountActions, RemoveAccountDeletesOnlyAfterTheServerConfirms)
{
    start();
    const QString ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    const BookPtr book = makeBook(ann, QStringLiteral("Mine"));
    storeBook(store(), book);

    server.addFault(QStringLiteral("/api/deleteUser"), bodyFault(Json{{"code", 500}, {"message", "Failed"}}));
    EXPECT_FALSE(runTask(account().removeAccount()));
    // The fault only replaced the reply: the server had deleted the account
    // (and ended its session). Undone, so that only the answer is under test.
    server.setUserDeleted(QStringLiteral("ann@example.com"), false);
    EXPECT_TRUE(config().user());
    EXPECT_EQ(runTask(store().getBookBeans(ann)).size(), 1u);
    EXPECT_EQ(runTask(store().getCoordinatorUserId()), ann);

    // Without a reply the client cannot know what the server did, so this must count as
    // unconfirmed, just like the error.
    server.addFault(QStringLiteral("/api/deleteUser"), dropFault());
    EXPECT_FALSE(runTask(account().removeAccount()));
    EXPECT_EQ(runTask(store().getBookBeans(ann)).size(), 1u);

    EXPECT_TRUE(runTask(account().removeAccount()));
    EXPECT_FALSE(config().user());
    EXPECT_THROW(runTask(store().getUser(ann)), AppError);
    EXPECT_FALSE(QDir(*BookFolderTree::bookFolder(*book->id)).exists());
    // The book rows may go after removeAccount has returned, hence the wait; the user record and
    // the folder are expected to be gone at once.
    EXPECT_TRUE(waitUntil([&] { return runTask(store().getBookBeans(ann)).empty(); }));
    EXPECT_TRUE(waitUntil([&] { return !ui.logins.empty(); }));
}

// Secure storage that refuses to let the cookie and the password go, once
// the server has removed the account (or at a sign-out): the rest is done
// all the same, and the user is told that the saved sign-in stayed.
TEST_F(AccountActions, FailingSecureStorageStillRemovesEverythingElseAndSaysSo)
{
    start();
    QStringList toasts;
    // Receiver of the connection below. It is declared after toasts and so destroyed first, which
    // disconnects the lambda before the list it writes to is gone.
    QObject toastContext;
    QObject::connect(LoadingManager::instance(), &LoadingManager::errorToast, &toastContext,
                     [&toasts](const QString &m, int) { toasts << m; });
    const QString ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    const BookPtr book = makeBook(ann, QStringLiteral("Mine"));
    storeBook(store(), book);

    // Switched on only after the sign-in, so that there are saved secrets which then cannot be
    // deleted.
    secrets->failing = true;
    EXPECT_TRUE(runTask(account().removeAccount()));
    EXPECT_FALSE(config().user());
    EXPECT_THROW(runTask(store().getUser(ann)), AppError);
    EXPECT_TRUE(runTask(store().getCoordinatorUserId()).isEmpty());
    EXPECT_FALSE(QDir(*BookFolderTree::bookFolder(*book->id)).exists());
    EXPECT_TRUE(waitUntil([&] { return runTask(store().getBookBeans(ann)).empty(); }));
    // One toast in all, although both the cookie and the password stay behind.
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_TRUE(toasts[0].contains(QStringLiteral("could not be deleted"))) << toasts[0].toStdString();

    // Storage has to work again for Bob's sign-in, so that his sign-out also starts with saved
    // secrets. The toasts are cleared below so that the last count is the sign-out's own.
    secrets->failing = false;
    server.addUser(QStringLiteral("bob@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("bob@example.com")), 0);
    secrets->failing = true;
    toasts.clear();
    runTask(account().logout());
    EXPECT_FALSE(config().user());
    EXPECT_TRUE(runTask(store().getCoordinatorUserId()).isEmpty());
    EXPECT_EQ(toasts.size(), 1);
}

// deleteUser gets a user who is not the signed-in one. The books of other-1 must go while Ann's
// book, record and password stay, which would fail if the deletion went by the signed-in id
// instead of the one passed.
TEST_F(AccountActions, DeleteUserOfAnotherAccountKeepsTheSignedInOne)
{
    start();
    const QString ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    const BookPtr mine = makeBook(ann, QStringLiteral("Mine"));
    storeBook(store(), mine);
    UserBean other;
    other.userId = QStringLiteral("other-1");
    other.userName = QStringLiteral("old@example.com");
    // This user exists only in the local store; the server has no such account.
    runTask(store().insertUser(other));
    const BookPtr theirs = makeBook(QStringLiteral("other-1"), QStringLiteral("Theirs"));
    storeBook(store(), theirs);

    runTask(account().deleteUser(other));
    EXPECT_TRUE(waitUntil([&] { return runTask(store().getBookBeans(QStringLiteral("other-1"))).empty(); }));
    EXPECT_EQ(runTask(store().getBookBeans(ann)).size(), 1u);
    EXPECT_NO_THROW(runTask(store().getUser(ann)));
    EXPECT_EQ(runTask(store().getPassword(ann)), "pw");
}

// Signing out clears the coordinator's user id and the user in config(), but the user record must
// still be found, unlike after removeAccount.
TEST_F(AccountActions, LogoutKeepsTheAccountOnTheMachine)
{
    start();
    const QString ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    runTask(account().logout()); // nobody signed in: nothing
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/logout")), 0);
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    // Drops the earlier entries, so that the size of 1 below counts only the dialog this sign-out
    // brings up.
    ui.logins.clear();
    ui.loginOpen = false; // the dialog closes itself after a sign-in
    runTask(account().logout());
    EXPECT_FALSE(config().user());
    EXPECT_TRUE(runTask(store().getCoordinatorUserId()).isEmpty());
    EXPECT_NO_THROW(runTask(store().getUser(ann)));
    EXPECT_TRUE(waitUntil([&] { return ui.logins.size() == 1; }));
    // A second refresh while the sign-in dialog is open opens no second one.
    runTask(config().getGlobal().refreshAndCheck());
    EXPECT_EQ(ui.logins.size(), 1u);
}

// The comment contains & and =, which separate fields in a form. Unencoded, "a&subject=x=1 ü"
// would split at the & and give three fields, with subject twice; encoded, there are two, subject
// and comments.
TEST_F(AccountActions, FeedbackCommentIsOneEncodedField)
{
    start();
    EXPECT_TRUE(runTask(account().feedback(QStringLiteral("a&subject=x=1 ü"))));
    const auto request = server.lastRequest(QStringLiteral("/tapi/feedback"));
    ASSERT_TRUE(request);
    const QString body = fromStd(request->json()["body"].get<std::string>());
    const QUrlQuery form(body);
    EXPECT_EQ(form.queryItems().size(), 2);
    EXPECT_EQ(form.queryItemValue(QStringLiteral("comments"), QUrl::FullyDecoded), QStringLiteral("a&subject=x=1 ü"));
    // Also fixes the order of the fields, and that the spaces in the subject are sent as they are.
    EXPECT_TRUE(body.startsWith("subject=Folvane X/Windows User Feedback&comments="));
    // An empty second argument appears as 0 in the brackets.
    EXPECT_TRUE(AccountLogic::feedbackUserAgent("1.0", "").startsWith("Folvane X 1.0 (0)/"));
}

TEST_F(AccountActions, UpdateBooksGoesThroughTheUploadRun)
{
    start();
    const QString ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    const BookPtr book = makeBook(ann, QStringLiteral("Bookmarked"));
    storeBook(store(), book);
    // The base revision is put only in this Item row, not in the book, so finding 4 in the request
    // shows that the upload read it from the store.
    ResponseBookDBBean item;
    item.uuid = book->id;
    item.userId = ann;
    item.baseRevision = 4;
    DbBatch batch = runTask(store().getBatch());
    batch.insert(QStringLiteral("Item"), item.toDBJson(), ConflictAlgorithm::Replace);
    runTask(batch.commit());

    // A refused upload leaves the sections marked for the next run.
    server.addFault(QStringLiteral("/api/uploadRepositoryItem"), dropFault());
    runTask(logic().updateBooks({book}));
    // At least one rather than exactly one, since a dropped request may be sent again.
    ASSERT_GE(server.requestCount(QStringLiteral("/api/uploadRepositoryItem")), 1);
    const Json sent = server.lastRequest(QStringLiteral("/api/uploadRepositoryItem"))->json();
    EXPECT_NE(sent.dump().find("\"baseRevision\":4"), std::string::npos) << sent.dump();
    // Read back from the store, because the book in memory would not show what the next run will
    // find.
    EXPECT_EQ(runTask(store().getBookBean(*book->id))->sections->front()->status, 1);
}

} // namespace

namespace {

// An expired login met by a request is renewed once with the stored password
// and the request repeated; a renewal that fails is not retried.
TEST_F(AccountActions, ExpiredLoginRenewedSilentlyOnce)
{
    start();
    server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    UserBean change;
    change.userName = QStringLiteral("ann@example.com");
    change.firstName = QStringLiteral("Anne");
    // Taken after the sign-in, so that only renewals add to it.
    const int logins = server.requestCount(QStringLiteral("/api/login"));

    server.expireSessions();
    EXPECT_TRUE(runTask(api().modifyUser(change)));
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/login")), logins + 1);

    server.expireSessions();
    // Only the local copy changes; the server still expects pw, so the coming renewal is refused.
    runTask(store().setPassword(QStringLiteral("changed elsewhere"), *config().user()->userId));
    EXPECT_FALSE(runTask(api().modifyUser(change)));
    // One login for the renewal that worked and one for the attempt that failed; a retry would
    // have made it logins + 3.
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/login")), logins + 2);
}

} // namespace

namespace {

// backgroundPath builds a file path from a user id, so an id that is empty or climbs out of its
// folder must give an empty path, while user-1 gives /user-1/background.png below the support
// folder. After that, a picture is sent up and fetched back.
TEST_F(AccountActions, WallpaperFileOnlyInsideTheAccountsFolder)
{
    EXPECT_TRUE(AccountLogic::backgroundPath(QStringLiteral("..")).isEmpty());
    EXPECT_TRUE(AccountLogic::backgroundPath(QStringLiteral("a/../../x")).isEmpty());
    EXPECT_TRUE(AccountLogic::backgroundPath(QString()).isEmpty());
    EXPECT_EQ(AccountLogic::backgroundPath(QStringLiteral("user-1")),
              FileUtil::appSupportPath + QStringLiteral("/user-1/background.png"));

    start();
    const QString ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    runTask(api().uploadBackground(std::nullopt));
    // Nine bytes: \x89, the three letters PNG, a space and the word fake. This is no complete
    // image, so the comparison at the end shows that the bytes pass through unaltered.
    const QByteArray picture("\x89PNG fake", 9);
    const QString source = home.path() + QStringLiteral("/wall.png");
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(picture);
    // Closed before the upload, so that the buffered bytes are in the file when it is read by its
    // path.
    f.close();
    runTask(account().uploadBackground(source));
    runTask(account().downloadBackground());
    QFile stored(AccountLogic::backgroundPath(ann));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), picture);
}

} // namespace
