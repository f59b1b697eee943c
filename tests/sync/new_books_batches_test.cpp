// Books only the server has are written in batches that commit one after
// another while the next is built. Whichever batch fails, the books before it
// are stored whole, the failed one and those after it are not stored at all
// (nor their files fetched), the run keeps no fetch time, and the next run
// brings in the rest.

#include "sync/sync_env.h"

#include <cstdio>

namespace {

struct ServerOnlyBooks {
    std::vector<BookPtr> books; // in the order the server lists them
    std::vector<AttachmentsPtr> files;

    ServerOnlyBooks(SyncEnv &env, int count)
    {
        for (int i = 0; i < count; ++i) {
            BookPtr book = env.makeBook(QStringLiteral("Server book %1").arg(i), 10);
            SectionsPtr section = env.addSection(book, "S", 10);
            files.push_back(env.addFile(book, section, "f.txt", "content " + QByteArray::number(i), 10, 0, true));
            env.serverPut(book);
            env.serverFiles(book);
            // Made on another device: nothing of it is here yet.
            BookFolderTree::removeBookFolder(*book->id);
            books.push_back(book);
        }
    }

    // Whether the book's rows are all stored (true), none are (false); a
    // half-stored book fails the test.
    static bool storedWhole(SyncEnv &env, const BookPtr &book)
    {
        const QString id = *book->id;
        const int rows = env.queryLocal("SELECT COUNT(*) FROM Book WHERE id = ?", {id}).toInt()
            + env.queryLocal("SELECT COUNT(*) FROM Item WHERE uuid = ?", {id}).toInt()
            + env.queryLocal("SELECT COUNT(*) FROM Section WHERE bookId = ?", {id}).toInt()
            + env.queryLocal("SELECT COUNT(*) FROM Attachment WHERE bookId = ?", {id}).toInt()
            + env.queryLocal("SELECT COUNT(*) FROM File WHERE bookId = ?", {id}).toInt();
        EXPECT_TRUE(rows == 0 || rows == 5) << "book " << id.toStdString() << " half stored: " << rows << " rows";
        return rows == 5;
    }
};

bool downloaded(const AttachmentsPtr &item)
{
    return QFileInfo::exists(*BookFolderTree::filePath(*item->file->attachmentPath, *item->file->originalFileName));
}

} // namespace

TEST(SyncNewBookBatches, AFailedBatchStoresNothingOfItsBooksAndTheNextRunBringsThemIn)
{
    // Runs whose failing commit was one of the three batches (the others
    // fail a write of another step).
    int failedBatches = 0;
    for (int failing = 1;; ++failing) {
        SCOPED_TRACE("failing commit #" + std::to_string(failing));
        SyncEnv env;
        // A slice per book, a batch per two books (a section and an item each).
        env.sync().newBookSliceBooks = 1;
        env.sync().newBookCommitItems = 4;
        env.sync().newBookCommitItemsMost = 4;
        ServerOnlyBooks server(env, 6);

        int commits = 0;
        DbBatch::setCommitHookForTests([&commits, failing] {
            if (++commits == failing)
                throw std::runtime_error("injected commit failure");
        });
        runTask(env.sync().synchronizeWithServer());
        env.settle();
        DbBatch::setCommitHookForTests({});
        if (commits < failing) {
            EXPECT_EQ(failedBatches, 3) << "the six books should take three batches";
            std::printf("[          ] %d runs with a failing commit\n", failing - 1);
            break;
        }

        // The books stored are the first ones listed, each whole and with its
        // file fetched; the others are absent, their files not fetched.
        size_t stored = 0;
        while (stored < server.books.size() && ServerOnlyBooks::storedWhole(env, server.books[stored]))
            ++stored;
        for (size_t i = 0; i < server.books.size(); ++i) {
            if (i >= stored)
                EXPECT_FALSE(ServerOnlyBooks::storedWhole(env, server.books[i])) << "book " << i;
            EXPECT_EQ(downloaded(server.files[i]), i < stored) << "file of book " << i;
        }
        if (stored < server.books.size()) {
            ++failedBatches;
            EXPECT_EQ(stored % 2, 0u) << "a batch holds two books";
            EXPECT_FALSE(runTask(SQLIteService::getInstance().getLastFetch(env.userId)).has_value());
        }

        env.runSync();
        for (size_t i = 0; i < server.books.size(); ++i) {
            EXPECT_TRUE(ServerOnlyBooks::storedWhole(env, server.books[i])) << "book " << i;
            EXPECT_TRUE(downloaded(server.files[i])) << "file of book " << i;
        }
        EXPECT_TRUE(runTask(SQLIteService::getInstance().getLastFetch(env.userId)).has_value());
        if (::testing::Test::HasFailure())
            return;
    }
}
