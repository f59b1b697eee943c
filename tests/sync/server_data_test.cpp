// What the server sends is data, not a command: paths, ids and times in a
// server book may be wrong or hostile, and must harm nothing but that book.

#include "sync/sync_env.h"

#include <QDir>

namespace {

// A local book of the user with a section and a file item that have never
// reached the server (the user's unsent work).
struct UnsentWork {
    BookPtr book;
    SectionsPtr section;
    AttachmentsPtr file;
    AttachmentsPtr headline;

    explicit UnsentWork(SyncEnv &env)
    {
        book = env.makeBook("Unsent work", 10);
        section = env.addSection(book, "Unsent section", 10, 1);
        file = env.addFile(book, section, "draft.txt", "the only copy", 10, 1);
        headline = env.addHeadline(book, section, "Unsent headline", 10, 1);
        book->isCanSync = false; // stays local: only the server's other books touch it
        env.storeLocal(book);
    }

    void expectIntact(SyncEnv &env) const
    {
        BookPtr local = env.local(*book->id);
        ASSERT_TRUE(local);
        ASSERT_EQ(local->sections->size(), 1u);
        EXPECT_EQ(local->sections->front()->id, section->id);
        EXPECT_EQ(local->sections->front()->title, "Unsent section");
        ASSERT_EQ(local->sections->front()->attachments.size(), 2u);
        EXPECT_EQ(SyncEnv::readLocal(*file->file), QByteArray("the only copy"));
        const QDir folder(*BookFolderTree::fileFolder(*file->file->attachmentPath));
        EXPECT_EQ(folder.entryList(QDir::Files), QStringList{QStringLiteral("draft.txt")});
    }
};

} // namespace

// A server item whose attachmentPath names another book's file folder: its
// download and, once the server drops the item, its removal happen in the
// item's own folder.
TEST(ServerData, AServerPathNeverLeadsIntoAnotherBooksFolder)
{
    SyncEnv env;
    UnsentWork work(env);
    BookPtr remote = env.makeBook("Remote", 20);
    SectionsPtr s = env.addSection(remote, "S", 20);
    AttachmentsPtr item = env.addFile(remote, s, "intruder.txt", "intruder", 20, 0, true);
    BookFolderTree::removeBookFolder(*remote->id);
    item->file->attachmentPath = work.file->file->attachmentPath;
    env.server.putBlob(FolvanexServer::storageKey(*item->file->attachmentPath, "intruder.txt"), "intruder");
    env.serverPut(remote);
    env.runSync();
    work.expectIntact(env);

    remote->sections->front()->attachments.clear();
    remote->sections->front()->updateTime = SyncEnv::t(60);
    remote->updateTime = SyncEnv::t(60);
    env.serverPut(remote);
    env.runSync();
    work.expectIntact(env);
    EXPECT_TRUE(env.local(*remote->id)->sections->front()->attachments.empty());
}

// Server sections or items whose ids are those of another local book's
// rows: the server's book is refused (and logged), the local rows stay where
// they are; the other server books of the run go in as usual.
TEST(ServerData, IdsOfAnotherLocalBooksRowsAreRefusedForThatBook)
{
    for (bool sectionClash : {true, false}) {
        SCOPED_TRACE(sectionClash ? "section id" : "item id");
        SyncEnv env;
        UnsentWork work(env);
        BookPtr existing = env.makeBook("Existing", 10);
        SectionsPtr es = env.addSection(existing, "Existing section", 10);
        env.storeLocal(existing);
        env.runSync();

        BookPtr clashing;
        if (sectionClash) {
            // A book new to this machine claims the unsent section's id.
            clashing = env.makeBook("Clashing", 30);
            SectionsPtr s = env.addSection(clashing, "Intruder", 30);
            s->id = work.section->id;
        } else {
            // A change of a known book brings an item with the unsent item's id.
            clashing = Book::fromJson(env.repo.book(*existing->id));
            AttachmentsPtr h = env.addHeadline(clashing, clashing->sections->front(), "Intruder", 30);
            h->id = work.headline->id;
            h->headline->id = work.headline->id;
            clashing->sections->front()->updateTime = SyncEnv::t(30);
            clashing->updateTime = SyncEnv::t(30);
        }
        env.serverPut(clashing);
        BookPtr innocent = env.makeBook("Innocent", 30);
        env.serverPut(innocent);
        QTest::qWait(5); // the run's listing time lies after these changes
        env.runSync();

        work.expectIntact(env);
        EXPECT_NE(env.local(*innocent->id), nullptr);
        if (sectionClash) {
            EXPECT_EQ(env.local(*clashing->id), nullptr);
        } else {
            BookPtr local = env.local(*existing->id);
            EXPECT_EQ(local->sections->front()->attachments.size(), 0u);
            EXPECT_EQ(local->sections->front()->id, es->id);
        }
        EXPECT_TRUE(SyncEnv::logText().contains(*clashing->id));

        // Once the local rows are gone the next run is sent the refused copy
        // again and takes it, though the server did not change it since.
        env.execLocal("DELETE FROM Book WHERE id = ?", {*work.book->id});
        env.runSync();
        if (sectionClash) {
            ASSERT_NE(env.local(*clashing->id), nullptr);
            EXPECT_EQ(env.local(*clashing->id)->sections->front()->id, work.section->id);
        } else {
            EXPECT_EQ(env.local(*existing->id)->sections->front()->attachments.size(), 1u);
        }
    }
}

// A server book with a time that cannot be read: that book is left as it
// was and logged; the run goes on with the others and ends normally, now
// and in later runs.
TEST(ServerData, AnUnreadableTimeInOneServerBookStaysWithThatBook)
{
    SyncEnv env;
    BookPtr good = env.makeBook("Good", 10);
    env.addSection(good, "S", 10);
    BookPtr bad = env.makeBook("Bad", 10);
    env.addSection(bad, "S", 10);
    env.storeLocal(good);
    env.storeLocal(bad);
    env.runSync();

    BookPtr goodServer = Book::fromJson(env.repo.book(*good->id));
    goodServer->setTitle(QStringLiteral("Good, renamed"));
    goodServer->updateTime = SyncEnv::t(60);
    env.serverPut(goodServer);
    BookPtr badServer = Book::fromJson(env.repo.book(*bad->id));
    badServer->setTitle(QStringLiteral("Bad, renamed"));
    badServer->updateTime = SyncEnv::t(60);
    badServer->sections->front()->updateTime = QStringLiteral("yesterday at noon");
    env.serverPut(badServer);
    BookPtr added = env.makeBook("Added", 60);
    env.serverPut(added);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        env.runSync();
        EXPECT_EQ(env.local(*good->id)->title(), "Good, renamed");
        EXPECT_EQ(env.local(*bad->id)->title(), "Bad");
        EXPECT_NE(env.local(*added->id), nullptr);
    }
    EXPECT_TRUE(SyncEnv::logText().contains(*bad->id));
}
