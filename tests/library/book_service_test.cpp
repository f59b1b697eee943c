// The book operations without any screen: against a real books.db, folder
// tree and the loopback server, each with a failure half way through.

#include "sync/sync_env.h"
#include "support/book_files.h"

#include "library/book_service.h"
#include "sqlite/db_batch.h"

#include "base/file_copy_job.h"
#include "base/path_safety.h"
#include "l10n/app_localizations.h"

#include <QDir>
#include <QLocale>
#include <QThread>

#include <atomic>
#include <stdexcept>
#include <QTemporaryDir>

namespace {

BookPtr bookWithFiles(SyncEnv &env, const QString &title, int files)
{
    BookPtr book = env.makeBook(title, 1);
    SectionsPtr section = env.addSection(book, QStringLiteral("S"), 1);
    for (int i = 0; i < files; ++i)
        env.addFile(book, section, QStringLiteral("f%1.txt").arg(i), "content " + QByteArray::number(i), 1);
    env.storeLocal(book);
    return book;
}

qsizetype bookFolders(const QString &anyBookId)
{
    const QString parent = QFileInfo(*BookFolderTree::bookFolder(anyBookId)).absolutePath();
    return QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}
} // namespace

// A new book is stored first in the manual order; a known one is stored over
// its row, and its cover counts as changed only when its time moved.
TEST(BookService, StoreTellsWhetherTheCoverChanged)
{
    SyncEnv env;
    BookPtr book = env.makeBook(QStringLiteral("Atlas"), 1);
    book->coverUpdateTime = SyncEnv::t(1);
    EXPECT_TRUE(runTask(BookService::store(book, true)));
    ASSERT_TRUE(env.local(*book->id));
    EXPECT_EQ(env.local(*book->id)->manualOrder, 0);

    book->setTitle(QStringLiteral("Renamed"));
    EXPECT_FALSE(runTask(BookService::store(book, false)));
    EXPECT_EQ(env.local(*book->id)->title(), QStringLiteral("Renamed"));
    book->coverUpdateTime = SyncEnv::t(5);
    EXPECT_TRUE(runTask(BookService::store(book, false)));
    EXPECT_EQ(env.local(*book->id)->coverUpdateTime, SyncEnv::t(5));
}

// A book sent against its base revision lands on the server; one whose
// sending fails stays stored here and goes with the next synchronisation.
TEST(BookService, SendAndAFailedSendThatTheNextRunRedoes)
{
    SyncEnv env;
    BookPtr book = env.makeBook(QStringLiteral("Atlas"), 1);
    runTask(BookService::store(book, true));
    runTask(BookService::send(book, true));
    env.settle();
    ASSERT_FALSE(env.repo.book(*book->id).is_null());
    EXPECT_EQ(env.repo.book(*book->id)["title"], "Atlas");

    book->setTitle(QStringLiteral("Renamed"));
    book->updateTime = SyncEnv::t(20);
    runTask(BookService::store(book, false));
    FolvanexServer::Fault drop;
    drop.drop = true;
    drop.times = 100;
    env.server.addFault(QStringLiteral("/api/uploadRepositoryItem"), drop);
    runTask(BookService::send(book, false));
    env.settle();
    env.server.clearFaults();
    EXPECT_EQ(env.repo.book(*book->id)["title"], "Atlas");
    EXPECT_EQ(env.local(*book->id)->title(), QStringLiteral("Renamed"));
    env.runSync();
    EXPECT_EQ(env.repo.book(*book->id)["title"], "Renamed");
}

// A deletion goes against the revision the local copy is based on, so the
// server takes it; its folder goes before anything is awaited. A deletion the
// server never heard of is sent again by the next synchronisation, which
// finds the item marked deleted, and the book does not come back.
TEST(BookService, RemoveDeletesOnBothSidesAndALostRequestIsRedone)
{
    SyncEnv env;
    BookPtr keep = bookWithFiles(env, QStringLiteral("Keep"), 1);
    BookPtr gone = bookWithFiles(env, QStringLiteral("Gone"), 1);
    BookPtr lost = bookWithFiles(env, QStringLiteral("Lost"), 1);
    env.runSync();
    ASSERT_GT(env.repo.item(*gone->id)->baseRevision, 0);

    const QString folder = *BookFolderTree::bookFolder(*gone->id);
    QCoro::Task<> removal = BookService::remove(env.local(*gone->id));
    EXPECT_FALSE(QDir(folder).exists());
    runTask(std::move(removal));
    env.settle();
    EXPECT_TRUE(env.repo.item(*gone->id)->deleted);
    EXPECT_EQ(env.local(*gone->id), nullptr);

    FolvanexServer::Fault drop;
    drop.drop = true;
    drop.times = 100;
    env.server.addFault(QStringLiteral("/api/uploadRepositoryItem"), drop);
    runTask(BookService::remove(env.local(*lost->id)));
    env.settle();
    env.server.clearFaults();
    EXPECT_FALSE(env.repo.item(*lost->id)->deleted);
    EXPECT_EQ(env.local(*lost->id), nullptr);
    env.runSync();
    EXPECT_TRUE(env.repo.item(*lost->id)->deleted);
    EXPECT_FALSE(env.repo.item(*keep->id)->deleted);
    QStringList ids;
    for (const BookPtr &book : env.localBooks())
        ids << *book->id;
    EXPECT_EQ(ids, QStringList{*keep->id});
}

// A duplicate copies the files with progress before anything is stored: a
// file copy that fails half way, or another account signing in while the
// files are copied, leaves no folder and no row; a whole copy is stored and
// sent with its files.
TEST(BookService, DuplicateStoresOnlyAWholeCopyOfTheAccountItBeganFor)
{
    SyncEnv env;
    BookPtr atlas = bookWithFiles(env, QStringLiteral("Atlas"), 3);
    env.runSync();
    const qsizetype foldersBefore = bookFolders(*atlas->id);

    int copied = 0;
    FileCopyJob::setFaultForTest([&](const FileCopy &) { return ++copied == 2; });
    const BookService::Duplicate failed = runTask(BookService::duplicate(*atlas->id, {}));
    FileCopyJob::setFaultForTest({});
    EXPECT_FALSE(failed.copy);
    EXPECT_TRUE(failed.error.contains(QStringLiteral("Cannot write file"))) << failed.error.toStdString();
    EXPECT_EQ(env.localBooks().size(), 1u);
    EXPECT_EQ(bookFolders(*atlas->id), foldersBefore);

    // The files are held on their worker until the other account has
    // signed in.
    std::atomic<bool> copying{false}, switched{false};
    FileCopyJob::setFaultForTest([&](const FileCopy &) {
        copying = true;
        while (!switched)
            QThread::msleep(1);
        return false;
    });
    QCoro::Task<BookService::Duplicate> running = BookService::duplicate(*atlas->id, {});
    ASSERT_TRUE(waitUntil([&] { return copying.load(); }));
    const std::optional<QString> previous = CurrentUser::signedInId();
    env.core.userId = QStringLiteral("someone-else");
    switched = true;
    const BookService::Duplicate otherAccount = runTask(std::move(running));
    FileCopyJob::setFaultForTest({});
    env.core.userId = previous;
    EXPECT_FALSE(otherAccount.copy);
    EXPECT_TRUE(otherAccount.error.isEmpty());
    EXPECT_EQ(env.localBooks().size(), 1u);
    EXPECT_EQ(bookFolders(*atlas->id), foldersBefore);

    QList<qint64> done;
    const BookService::Duplicate made =
        runTask(BookService::duplicate(*atlas->id, [&](qint64 bytes, qint64) { done << bytes; }));
    env.settle();
    ASSERT_TRUE(made.copy);
    EXPECT_FALSE(done.isEmpty());
    EXPECT_EQ(made.copy->title(), QStringLiteral("Copy OfAtlas"));
    const BookPtr stored = env.local(*made.copy->id);
    ASSERT_TRUE(stored);
    ASSERT_FALSE(env.repo.book(*stored->id).is_null());
    const auto files = filesOf(stored);
    ASSERT_EQ(files.size(), 3u);
    for (const FilePtr &file : files) {
        EXPECT_NE(file->attachmentPath, filesOf(atlas).front()->attachmentPath);
        const auto blob = env.server.blob(FolvanexServer::storageKey(*file->attachmentPath, *file->originalFileName));
        ASSERT_TRUE(blob.has_value());
        QFile local(placeOf(file));
        ASSERT_TRUE(local.open(QIODevice::ReadOnly));
        EXPECT_EQ(*blob, local.readAll());
    }
    // A book not stored here has nothing to copy.
    EXPECT_FALSE(runTask(BookService::duplicate(FormatUtil::getUUID(), {})).copy);
}

// The archive leaves out the sections deleted here without touching the
// book; a book that may not be exported and a writer that fails leave nothing
// in the folder.
TEST(BookService, ExportWritesACopyWithoutDeletedSectionsAndOnlyWhenAllowed)
{
    SyncEnv env;
    BookPtr book = env.makeBook(QStringLiteral("Atlas"), 1);
    env.addSection(book, QStringLiteral("Kept"), 1);
    env.addSection(book, QStringLiteral("Deleted"), 2, -1);
    env.storeLocal(book);
    const BookPtr stored = env.local(*book->id);
    ASSERT_EQ(stored->sections->size(), 2u);
    QTemporaryDir dir;
    QStringList archived;
    bool writerFails = false;
    BookService::ArchiveWriter write = [&](BookPtr written, QString path) -> QCoro::Task<bool> {
        archived.clear();
        for (const auto &section : *written->sections)
            archived << section->title.value_or(QString());
        QFile f(path);
        const bool opened = f.open(QIODevice::WriteOnly) && f.write("archive") > 0;
        co_return opened && !writerFails;
    };

    const QString path = runTask(BookService::exportBook(stored, dir.path(), write));
    EXPECT_EQ(path, dir.filePath(QStringLiteral("Atlas.fvx")));
    EXPECT_EQ(archived, QStringList{QStringLiteral("Kept")});
    ASSERT_EQ(stored->sections->size(), 2u);
    EXPECT_EQ(stored->sections->back()->status, -1);

    struct Case {
        const char *what;
        bool canExport;
        int permission;
        bool fails;
    };
    for (const Case &c : {Case{"export off", false, 15, false}, Case{"no read permission", true, 11, false},
                          Case{"writer fails", true, 15, true}}) {
        stored->isCanExport = c.canExport;
        stored->permission = c.permission;
        writerFails = c.fails;
        EXPECT_TRUE(runTask(BookService::exportBook(stored, dir.path(), write)).isEmpty()) << c.what;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Atlas.fvx")})
            << c.what;
    }
}

TEST(BookService, CopyTitleInBothLanguages)
{
    EXPECT_EQ(BookService::copyTitle(QStringLiteral("Atlas")), QStringLiteral("Copy OfAtlas"));
    L10n::load(QLocale(QLocale::Japanese));
    EXPECT_EQ(BookService::copyTitle(QStringLiteral("Atlas")), QStringLiteral("Atlasのコピー"));
    L10n::load(QLocale(QStringLiteral("en")));
}

TEST(BookService, ExportFileNamesStayInsideTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    QFile taken(folder + QStringLiteral("/Atlas.fvx"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("Notes"), QStringLiteral("Notes.fvx")},
        {QStringLiteral("Atlas"), QStringLiteral("Atlas(1).fvx")},
        {QString(), QStringLiteral("Untitled.fvx")},
        {QStringLiteral("   "), QStringLiteral("Untitled.fvx")},
        {QStringLiteral(".."), QStringLiteral("Untitled.fvx")},
        {QStringLiteral("../../etc/passwd"), QStringLiteral("_.._etc_passwd.fvx")},
        {QStringLiteral("a/b\\c:d"), QStringLiteral("a_b_c_d.fvx")},
        {QStringLiteral(".hidden"), QStringLiteral("hidden.fvx")},
        {QStringLiteral("line\nbreak"), QStringLiteral("line_break.fvx")},
    };
    for (const auto &[title, name] : cases) {
        const QString path = BookService::exportPath(folder, title, QStringLiteral(".fvx"));
        EXPECT_EQ(path, QDir(folder).filePath(name)) << title.toStdString();
        EXPECT_TRUE(PathSafety::isInside(folder, path));
    }
    // Long titles are cut on whole characters, within the file system's
    // 255 bytes even once "(n)" is added.
    const QString book = QStringLiteral("\U0001F4DA");
    const std::vector<std::pair<QString, QString>> longTitles = {
        {QString(119, QLatin1Char('a')) + book + QStringLiteral("tail"), QString(119, QLatin1Char('a'))},
        {QString(130, QLatin1Char('b')), QString(120, QLatin1Char('b'))},
        {QString(100, QChar(0x65E5)), QString(81, QChar(0x65E5))},
    };
    for (const auto &[title, stem] : longTitles) {
        const QString name = QFileInfo(BookService::exportPath(folder, title, QStringLiteral(".fvx"))).fileName();
        EXPECT_EQ(name, stem + QStringLiteral(".fvx"));
        EXPECT_LE((stem + QStringLiteral("(1000).fvx")).toUtf8().size(), 255);
    }
}

// An account that goes takes its books off this machine whole: every row
// under them, their index rows and their folders, while another account's
// books stay as they were. A commit that fails leaves each book's rows and
// folder together.
TEST(BookService, RemovingAnAccountsBooksLeavesTheOtherAccountsWhole)
{
    SyncEnv env;
    BookPtr mine = bookWithFiles(env, QStringLiteral("Mine"), 2);
    BookPtr theirs = env.makeBook(QStringLiteral("Theirs"), 1);
    theirs->userId = env.otherId;
    env.addFile(theirs, env.addSection(theirs, QStringLiteral("S"), 1), QStringLiteral("t.txt"), "theirs", 1);
    env.storeLocal(theirs);
    for (const BookPtr &book : {mine, theirs})
        env.execLocal(QStringLiteral("INSERT INTO Item (uuid, userId, deleted, baseRevision) VALUES (?, ?, 0, 1)"),
                      {*book->id, *book->userId});
    auto rows = [&](const QString &table, const BookPtr &book) {
        const QString column = table == QLatin1String("Book") ? QStringLiteral("id")
                               : table == QLatin1String("Item") ? QStringLiteral("uuid")
                                                                : QStringLiteral("bookId");
        return env.queryLocal(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ?").arg(table, column), {*book->id})
            .toInt();
    };
    const QStringList tables = {QStringLiteral("Book"), QStringLiteral("Section"), QStringLiteral("Attachment"),
                                QStringLiteral("File"), QStringLiteral("Item")};
    auto folder = [](const BookPtr &book) { return QDir(*BookFolderTree::bookFolder(*book->id)); };

    DbBatch::setCommitHookForTests([] { throw std::runtime_error("injected commit failure"); });
    EXPECT_ANY_THROW(runTask(BookService::removeAccountBooks(env.userId)));
    DbBatch::setCommitHookForTests({});
    EXPECT_EQ(rows(QStringLiteral("File"), mine), 2);
    EXPECT_EQ(rows(QStringLiteral("Item"), mine), 1);
    EXPECT_TRUE(folder(mine).exists());

    runTask(BookService::removeAccountBooks(env.userId));
    for (const QString &table : tables) {
        EXPECT_EQ(rows(table, mine), 0) << table.toStdString();
        EXPECT_GT(rows(table, theirs), 0) << table.toStdString();
    }
    EXPECT_FALSE(folder(mine).exists());
    EXPECT_TRUE(folder(theirs).exists());
    EXPECT_EQ(env.local(*theirs->id)->sections->front()->attachments.size(), 1u);
}
