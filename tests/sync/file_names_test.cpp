// Files of any name travel: a synchronisation sends files whose names hold
// "%", "+", "#", "?", an escaped-looking sequence and non-ASCII letters
// through the server's signed URLs and they are stored under their own
// names; a computer that does not hold a book yet brings such files down
// whole.

#include "sync/sync_env.h"

#include <QCryptographicHash>

namespace {

// One shared list, built on the first call, so both directions are tested with the same names.
const QStringList &oddNames()
{
    // Decoding a name once too often would change it: "My%20File.pdf" would become "My File.pdf",
    // "a%2Fb.pdf" would gain a path separator, and "100%25.pdf" would become "100%.pdf". "%zz" is
    // no valid escape at all.
    static const QStringList names{QStringLiteral("My%20File.pdf"), QStringLiteral("a%2Fb.pdf"),
                                   QStringLiteral("100%25.pdf"),    QStringLiteral("%zz.pdf"),
                                   QStringLiteral("a+b #1?.txt"),   QStringLiteral("議事録 Übersicht é.txt")};
    return names;
}

// The content follows from the name, so two files swapped or stored under each other's key show up
// as a mismatch.
QByteArray contentOf(const QString &name) { return "content of " + name.toUtf8(); }

} // namespace

TEST(SyncFileNames, FilesOfAnyNameReachTheServerUnderTheirOwnNames)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Names", 10);
    SectionsPtr s = env.addSection(book, "S", 10, 1);
    for (const QString &name : oddNames())
        env.addFile(book, s, name, contentOf(name), 10, 1);
    env.storeLocal(book);
    env.runSync();
    const BookPtr local = env.local(*book->id);
    // Without this count a lost item would go unnoticed, since the loop checks only the items that
    // are there.
    ASSERT_EQ(local->sections->front()->attachments.size(), size_t(oddNames().size()));
    for (const auto &item : local->sections->front()->attachments) {
        const QString name = *item->file->originalFileName;
        // The key is built from the unescaped name; a blob missing under it compares unequal and
        // fails too.
        EXPECT_EQ(env.server.blob(FolvanexServer::storageKey(*item->file->attachmentPath, name)), contentOf(name))
            << name.toStdString();
        EXPECT_TRUE(item->file->isUploaded.value_or(false)) << name.toStdString();
    }
    env.expectBothSidesAgree();
}

TEST(SyncFileNames, FilesOfAnyNameComeDownToAnotherComputer)
{
    SyncEnv env;
    BookPtr book = env.makeBook("Remote names", 10);
    SectionsPtr s = env.addSection(book, "S", 10);
    for (const QString &name : oddNames())
        env.addFile(book, s, name, contentOf(name), 10, 0, true);
    env.serverPut(book);
    env.serverFiles(book);
    // Clears the local copies, so the bytes read at the end must have come from the server.
    BookFolderTree::removeBookFolder(*book->id);
    env.runSync();
    // Downloads may still be going on when the run returns, so the book is loaded afresh until
    // each item has an md5. An empty item list would also pass here; the count below catches that.
    ASSERT_TRUE(waitUntil([&] {
        const BookPtr local = env.local(*book->id);
        if (!local || local->sections->empty())
            return false;
        for (const auto &item : local->sections->front()->attachments)
            if (!item->file->md5)
                return false;
        return true;
    }, 20000));
    const BookPtr local = env.local(*book->id);
    ASSERT_EQ(local->sections->front()->attachments.size(), size_t(oddNames().size()));
    for (const auto &item : local->sections->front()->attachments) {
        const QString name = *item->file->originalFileName;
        EXPECT_EQ(*item->file->md5, QCryptographicHash::hash(contentOf(name), QCryptographicHash::Md5).toHex())
            << name.toStdString();
        EXPECT_EQ(SyncEnv::readLocal(*item->file), contentOf(name)) << name.toStdString();
    }
}
