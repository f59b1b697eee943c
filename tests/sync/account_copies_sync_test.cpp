// Two accounts synchronising on one computer, books shared between them:
// each lists exactly its own books and those shared with it, whatever the
// other synchronised, and an edit one of them has not sent yet is neither
// overwritten by the other's synchronisation nor sent in the other's name.

#include "sync_env.h"

namespace {

QStringList titles(SyncEnv &env)
{
    QStringList out;
    for (const BookPtr &book : env.localBooks())
        out << book->title();
    out.sort();
    return out;
}

// Both accounts' rows in the store, as their sign-ins left them.
void storeBothUsers(SyncEnv &env)
{
    for (const QString &id : {env.userId, env.otherId}) {
        UserBean row;
        row.userId = id;
        row.userName = env.server.user(id)->userName;
        runTask(SQLIteService::getInstance().insertUser(row));
    }
}

// Bob's "Shared Notes" (one section, "Ideas", with a headline) on the
// server, shared with Ann for reading and editing.
BookPtr bobSharesNotesWithAnn(SyncEnv &env)
{
    const QString bob = env.otherId;
    BookPtr shared = env.makeBook("Shared Notes", 10, bob);
    shared->userId = bob;
    SectionsPtr ideas = env.addSection(shared, "Ideas", 10);
    env.addHeadline(shared, ideas, "First idea", 10);
    env.serverPut(shared, bob);
    env.repo.share(*shared->id, env.userId, SyncRepository::kRead | SyncRepository::kEdit);
    return shared;
}

// Bob's section "Bob's plan", added to the book here and not sent.
SectionsPtr addUnsentPlan(const QString &bookId)
{
    Sections::Args args;
    args.bookId = bookId;
    args.title = QStringLiteral("Bob's plan");
    args.createTime = SyncEnv::t(50);
    args.updateTime = SyncEnv::t(50);
    SectionsPtr plan = Sections::create(args);
    plan->reorderUpdateTime = SyncEnv::t(50);
    plan->status = 1;
    plan->manualOrder = 1;
    runTask(SQLIteService::getInstance().insertSection(plan));
    return plan;
}

QStringList sectionTitles(const BookPtr &book)
{
    QStringList out;
    if (book)
        for (const auto &section : *book->sections)
            out << section->title.value_or(QString());
    return out;
}

TEST(SyncAccounts, EachAccountKeepsItsBooksAndItsUnsentEditGoesUpUnderItself)
{
    SyncEnv env;
    const QString ann = env.userId;
    const QString bob = env.otherId;
    storeBothUsers(env);
    // Bob's book shared with Ann for editing, Bob's own, Ann's own.
    BookPtr shared = bobSharesNotesWithAnn(env);
    BookPtr bobsOwn = env.makeBook("Bob Only", 10, bob);
    bobsOwn->userId = bob;
    env.serverPut(bobsOwn, bob);
    BookPtr annsOwn = env.makeBook("Ann Only", 10);
    env.serverPut(annsOwn);
    const QString id = *shared->id;
    const QStringList bobsBooks{"Bob Only", "Shared Notes"};
    const QStringList annsBooks{"Ann Only", "Shared Notes"};

    // Bob synchronises on this computer, then Ann.
    env.switchTo(bob);
    env.runSync();
    EXPECT_EQ(titles(env), bobsBooks);
    env.switchTo(ann);
    env.runSync();
    EXPECT_EQ(titles(env), annsBooks);

    // Bob signs in again: his books and the shared one, whole.
    env.switchTo(bob);
    EXPECT_EQ(titles(env), bobsBooks);
    EXPECT_EQ(sectionTitles(env.local(id)), QStringList({"Ideas"}));

    // He edits the shared book and adds a section, without synchronising.
    auto &store = SQLIteService::getInstance();
    BookPtr edited = env.local(id);
    ASSERT_TRUE(edited);
    edited->setTitle(QStringLiteral("Shared Notes, edited by Bob"));
    edited->updateTime = SyncEnv::t(50);
    runTask(store.updateBook(edited));
    SectionsPtr plan = addUnsentPlan(id);

    // Ann signs in and synchronises: the server's copy, nothing of Bob's
    // edit, and nothing of it sent.
    env.switchTo(ann);
    env.runSync();
    EXPECT_EQ(titles(env), annsBooks);
    EXPECT_EQ(sectionTitles(env.local(id)), QStringList({"Ideas"}));
    EXPECT_EQ(env.repo.book(id)["title"], "Shared Notes");
    EXPECT_FALSE(SyncEnv::lists(env.repo.book(id), *plan->id));

    // Bob comes back: his edit is there and goes up in his session.
    const QByteArray bobsCookie = env.switchTo(bob);
    EXPECT_EQ(titles(env), QStringList({"Bob Only", "Shared Notes, edited by Bob"}));
    const qsizetype uploadsBefore = env.server.requests("/api/uploadRepositoryItem").size();
    env.runSync();
    EXPECT_EQ(env.repo.book(id)["title"], "Shared Notes, edited by Bob");
    EXPECT_TRUE(SyncEnv::lists(env.repo.book(id), *plan->id));
    const auto uploads = env.server.requests("/api/uploadRepositoryItem");
    bool sentByBob = false;
    for (qsizetype i = uploadsBefore; i < uploads.size(); ++i)
        if (uploads[i].body.contains("edited by Bob"))
            sentByBob = uploads[i].header("Cookie").contains(bobsCookie.mid(bobsCookie.indexOf('=') + 1));
    EXPECT_TRUE(sentByBob);

    // And Ann gets it from the server, in a copy of her own.
    env.switchTo(ann);
    env.runSync();
    EXPECT_EQ(titles(env), QStringList({"Ann Only", "Shared Notes, edited by Bob"}));
    EXPECT_EQ(sectionTitles(env.local(id)), QStringList({"Ideas", "Bob's plan"}));
    EXPECT_EQ(env.queryLocal("SELECT count(*) FROM Item WHERE uuid = ?", {id}).toInt(), 2);
    env.expectBothSidesAgree();
}


TEST(SyncAccounts, AFirstSynchronisationParksTheOtherAccountsLiveCopyWithEveryRowOfIt)
{
    // Books new to an account are written without the store's foreign-key
    // checks; one that another account holds live here is not new to the
    // store: its rows go to that account's parked copy, the ones only that
    // copy has included, and none stays in the first account's book.
    SyncEnv env;
    const QString ann = env.userId;
    const QString bob = env.otherId;
    storeBothUsers(env);
    BookPtr shared = bobSharesNotesWithAnn(env);
    const QString id = *shared->id;

    env.switchTo(bob);
    env.runSync();
    // Bob adds a section and does not synchronise.
    addUnsentPlan(id);

    // Ann's first synchronisation: the book is new to her.
    env.switchTo(ann);
    env.runSync();
    EXPECT_EQ(sectionTitles(env.local(id)), QStringList({"Ideas"}));
    EXPECT_EQ(env.queryLocal("SELECT count(*) FROM Section WHERE bookId = ?", {id}).toInt(), 1);
    EXPECT_EQ(env.queryLocal("SELECT count(*) FROM pragma_foreign_key_check").toInt(), 0);

    // Bob's copy comes back whole.
    env.switchTo(bob);
    EXPECT_EQ(sectionTitles(env.local(id)), QStringList({"Ideas", "Bob's plan"}));
}
} // namespace
