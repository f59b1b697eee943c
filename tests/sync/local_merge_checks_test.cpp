// A book merged without its server copy (what every section and item change
// does before its upload) queues the download of each of its files that is
// missing here, and only those; for a large book the disk is asked on a
// worker, and an item added while that runs is checked as well.

#include "sync/sync_env.h"

#include "base/file_presence.h"

#include <QFile>

namespace {

int storageGets(SyncEnv &env)
{
    int n = 0;
    for (const auto &r : env.server.requests())
        if (r.method == "GET" && r.path.startsWith("/storage/"))
            ++n;
    return n;
}

QString localPath(const AttachmentsPtr &item)
{
    return *BookFolderTree::filePath(*item->file->attachmentPath, *item->file->originalFileName);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(LocalMerge, OnlyTheMissingFilesAreDownloadedAndAnItemAddedMeanwhileToo)
{
    struct Case {
        const char *name;
        int items;
        bool addMeanwhile;
    };
    const Case cases[] = {
        {"small book, checked at once", 12, false},
        {"large book, checked on a worker", int(FilePresence::inlineChecks) + 40, false},
        {"large book, an item added while the worker checks", int(FilePresence::inlineChecks) + 40, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SyncEnv env;
        BookPtr book = env.makeBook("Many files", 10);
        book->download = true;
        SectionsPtr section = env.addSection(book, "S", 10);
        std::vector<AttachmentsPtr> items;
        for (int i = 0; i < c.items; ++i)
            items.push_back(env.addFile(book, section, QStringLiteral("f%1.bin").arg(i),
                                        QByteArray("server ") + QByteArray::number(i), 10, 0, true));
        env.serverPut(book);
        env.serverFiles(book);
        env.storeLocal(book);
        // Every third file is gone here; the others now differ from the
        // server's, so a needless download would show.
        QStringList gone;
        for (int i = 0; i < c.items; ++i) {
            if (i % 3 == 0) {
                QFile::remove(localPath(items[size_t(i)]));
                gone << localPath(items[size_t(i)]);
            } else {
                QFile f(localPath(items[size_t(i)]));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("local");
            }
        }

        BookPtr local = env.local(*book->id);
        AttachmentsPtr added;
        if (c.addMeanwhile) {
            FilePresence::setCheckHookForTests([&] {
                // Stored on the server, not here, and added to the loaded
                // book while its files are checked.
                added = env.addFile(local, local->sections->front(), QStringLiteral("late.bin"), "late", 10, 0, true);
                env.server.putBlob(FolvanexServer::storageKey(*added->file->attachmentPath, "late.bin"), "late on server");
                QFile::remove(localPath(added));
            });
        }
        env.server.clearRequests();
        runTask(env.sync().mergeBook(local, nullptr));
        FilePresence::setCheckHookForTests({});
        env.settle();

        const int expectedGets = int(gone.size()) + (c.addMeanwhile ? 1 : 0);
        EXPECT_EQ(storageGets(env), expectedGets);
        for (int i = 0; i < c.items; ++i) {
            const QByteArray now = readAll(localPath(items[size_t(i)]));
            if (i % 3 == 0)
                EXPECT_EQ(now, QByteArray("server ") + QByteArray::number(i)) << i;
            else
                EXPECT_EQ(now, QByteArray("local")) << i;
        }
        if (c.addMeanwhile) {
            ASSERT_TRUE(added);
            EXPECT_EQ(readAll(localPath(added)), QByteArray("late on server"));
        }
    }
}
