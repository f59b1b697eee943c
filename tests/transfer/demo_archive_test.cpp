// What the demo of scripts/run offers: the seeded user exports each of their
// own books after the first synchronisation and imports it back.

#include "sync/sync_env.h"

#include "server/demo_seed.h"
#include "archives/import_util.h"

namespace {

TEST(DemoArchive, TheDemoUserExportsEveryOwnBookAndImportsItBack)
{
    TempHome home;
    TestCore core;
    FolvanexServer server;
    ASSERT_TRUE(server.start());
    // The server is already listening at this point, because the seed is given its base address.
    DemoSeed::fill(server, server.baseUrl(), home.path() + QStringLiteral("/demo-credentials.txt"));
    QString demoId;
    for (const FolvanexServer::User &user : server.users())
        if (user.userName == QLatin1String("ann@demo.folvanex.test"))
            demoId = user.userId;
    ASSERT_FALSE(demoId.isEmpty());
    signInClient(core, demoId, server.issueCookie(demoId), server.baseUrl());
    runTask(SynchronizationService::getInstance().synchronizeWithServer());
    // The file transfers are given time to end here, because the comparison below opens the books'
    // files on disk.
    settleTransfers(20000, 30);

    const QString out = home.path() + QStringLiteral("/out");
    QDir().mkpath(out);
    int own = 0;
    // The list is fetched once, before the first import, so the copies made in the loop are not
    // visited themselves.
    for (const BookPtr &book : runTask(SQLIteService::getInstance().getBookBeans())) {
        if (book->ownerId != demoId)
            continue;
        ++own;
        SCOPED_TRACE(book->title().toStdString());
        // The archive's name is chosen by the writer, so the new file is found by comparing the
        // folder before and after.
        const QStringList before = QDir(out).entryList(QDir::Files);
        ASSERT_TRUE(runTask(ImportUtil::exportFVXBook(book, out, book->title())));
        QString archive;
        for (const QString &name : QDir(out).entryList(QDir::Files))
            if (!before.contains(name))
                archive = QDir(out).filePath(name);
        const ImportResultPtr result = runTask(ImportUtil::importFVXBook(archive, QFileInfo(archive).fileName()));
        ASSERT_TRUE(result->isSuccess()) << result->message.value_or(QString()).toStdString();
        const BookPtr copy = runTask(SQLIteService::getInstance().getBookBean(*result->bookId));
        // Equal counts are required before the loops below use one index for both books.
        ASSERT_EQ(copy->sections->size(), book->sections->size());
        for (size_t s = 0; s < book->sections->size(); ++s) {
            const auto &was = book->sections->at(s)->attachments;
            const auto &now = copy->sections->at(s)->attachments;
            ASSERT_EQ(now.size(), was.size());
            for (size_t i = 0; i < was.size(); ++i) {
                if (!was[i]->file)
                    continue;
                // The original's name is used on both sides, so a copy stored under another name
                // fails to open.
                const QString name = *was[i]->file->originalFileName;
                QFile a(*BookFolderTree::filePath(*was[i]->file->attachmentPath, name));
                QFile b(*BookFolderTree::filePath(*now[i]->file->attachmentPath, name));
                // Both files must open, otherwise two failed reads would give equal empty contents
                // and pass.
                ASSERT_TRUE(a.open(QIODevice::ReadOnly)) << name.toStdString();
                ASSERT_TRUE(b.open(QIODevice::ReadOnly)) << name.toStdString();
                EXPECT_EQ(a.readAll(), b.readAll()) << name.toStdString();
            }
        }
    }
    // With no book of the user's own the loop would check nothing and still succeed.
    EXPECT_GE(own, 1);
    // Transfers started by the imports get time to end before the server, the core and the home
    // folder are destroyed, in that order.
    settleTransfers(20000, 30);
}

} // namespace
