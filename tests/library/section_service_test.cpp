// The section operations without any screen: against a real books.db, folder
// tree and the loopback server, each with a failure half way through.

#include "sync/sync_env.h"

#include "library/book_service.h"
#include "library/section_service.h"

#include "base/file_copy_job.h"
#include "books/map_view.h"
#include "sqlite/db_batch.h"

#include <QDir>
#include <QTemporaryDir>

#include <stdexcept>

namespace {
QStringList titles(const std::vector<SectionsPtr> &sections)
{
    QStringList out;
    for (const auto &s : sections)
        out << s->title.value_or(QString());
    return out;
}

// The stored sections of a book in manual order, deleted ones left out.
QStringList storedTitles(SyncEnv &env, const QString &id)
{
    std::vector<SectionsPtr> sections = *env.local(id)->sections;
    std::erase_if(sections, [](const SectionsPtr &s) { return s->status < 0; });
    std::stable_sort(sections.begin(), sections.end(), [](const SectionsPtr &a, const SectionsPtr &b) {
        return a->manualOrder.value_or(0) < b->manualOrder.value_or(0);
    });
    return titles(sections);
}

qsizetype sectionFolders(const QString &bookId)
{
    return QDir(*BookFolderTree::bookFolder(bookId)).entryList({QStringLiteral("*_section")}, QDir::Dirs).size();
}

// A stored book with sections "A", "B", "C" of one file each, in that order.
BookPtr threeSections(SyncEnv &env, const QString &title)
{
    BookPtr book = env.makeBook(title, 1);
    int order = 0;
    for (const char *name : {"A", "B", "C"}) {
        SectionsPtr s = env.addSection(book, QString::fromLatin1(name), 1);
        s->manualOrder = order++;
        env.addFile(book, s, QStringLiteral("%1.txt").arg(QString::fromLatin1(name)), QByteArray(name), 1);
    }
    env.storeLocal(book);
    return env.local(*book->id);
}

struct CommitFails {
    CommitFails() { DbBatch::setCommitHookForTests([] { throw std::runtime_error("injected commit failure"); }); }
    ~CommitFails() { DbBatch::setCommitHookForTests({}); }
};
} // namespace

// A new section goes in at its order, pushing the others down; a known one
// is stored over its row. A commit that fails stores nothing of either.
TEST(SectionService, SaveNewAndKnownSectionsAndAFailedCommit)
{
    SyncEnv env;
    BookPtr book = threeSections(env, QStringLiteral("Book"));
    Sections::Args args;
    args.title = QStringLiteral("New");
    SectionsPtr fresh = Sections::create(args);
    fresh->manualOrder = 1;
    EXPECT_TRUE(runTask(SectionService::save(book, fresh, false)));
    EXPECT_EQ(storedTitles(env, *book->id), (QStringList{"A", "New", "B", "C"}));
    EXPECT_EQ(env.local(*book->id)->reorderUpdateTime, book->reorderUpdateTime);

    fresh->title = QStringLiteral("Renamed");
    {
        CommitFails failing;
        EXPECT_THROW(runTask(SectionService::save(book, fresh, true)), std::runtime_error);
    }
    EXPECT_EQ(storedTitles(env, *book->id), (QStringList{"A", "New", "B", "C"}));
    EXPECT_TRUE(runTask(SectionService::save(book, fresh, true)));
    EXPECT_EQ(storedTitles(env, *book->id), (QStringList{"A", "Renamed", "B", "C"}));

    // Not wanted any more once the batch is there: nothing stored.
    Sections::Args lateArgs;
    lateArgs.title = QStringLiteral("Late");
    SectionsPtr late = Sections::create(lateArgs);
    EXPECT_FALSE(runTask(SectionService::save(book, late, false, [] { return false; })));
    EXPECT_EQ(storedTitles(env, *book->id).size(), 4);
}

// Deleted sections are marked in their rows and lose their map areas; their
// folders go only once the rows say so.
TEST(SectionService, RemoveTakesTheFoldersOnlyAfterTheRows)
{
    SyncEnv env;
    BookPtr book = threeSections(env, QStringLiteral("Book"));
    const SectionsPtr b = (*book->sections)[1];
    ASSERT_EQ(sectionFolders(*book->id), 3);
    {
        CommitFails failing;
        EXPECT_THROW(runTask(SectionService::remove(book, {b})), std::runtime_error);
    }
    EXPECT_EQ(sectionFolders(*book->id), 3);
    EXPECT_EQ(storedTitles(env, *book->id), (QStringList{"A", "B", "C"}));

    MapViewConfig map;
    map.items.emplace_back(AreaItem(), *b->id);
    book->mapView = map;
    EXPECT_TRUE(runTask(SectionService::remove(book, {b})));
    EXPECT_EQ(sectionFolders(*book->id), 2);
    EXPECT_EQ(storedTitles(env, *book->id), (QStringList{"A", "C"}));
    EXPECT_TRUE(book->mapView->items.empty());
    QString error;
    const auto stored = MapViewService::load(*book, &error);
    ASSERT_TRUE(stored) << error.toStdString();
    EXPECT_TRUE(stored->items.empty());
}

// A copy lands right after its source in the same book and on top of
// another; its files are copied and queued for upload. A file copy that
// fails half way, a commit that fails, another account signing in and a
// caller that goes away each leave both books, their rows, lists and
// folders as they were.
TEST(SectionService, CopyIsWholeOrNothing)
{
    SyncEnv env;
    BookPtr source = threeSections(env, QStringLiteral("Source"));
    BookPtr other = threeSections(env, QStringLiteral("Other"));
    const SectionsPtr a = (*source->sections)[0];
    auto request = [&](bool wanted = true) {
        SectionService::CopyRequest r;
        r.current = source;
        r.sections = {a};
        r.targets = {source, other};
        r.wanted = [wanted] { return wanted; };
        return r;
    };
    auto unchanged = [&](const char *what) {
        EXPECT_EQ(storedTitles(env, *source->id), (QStringList{"A", "B", "C"})) << what;
        EXPECT_EQ(storedTitles(env, *other->id), (QStringList{"A", "B", "C"})) << what;
        EXPECT_EQ(titles(*source->sections), (QStringList{"A", "B", "C"})) << what;
        EXPECT_EQ(titles(*other->sections), (QStringList{"A", "B", "C"})) << what;
        EXPECT_EQ(sectionFolders(*source->id), 3) << what;
        EXPECT_EQ(sectionFolders(*other->id), 3) << what;
    };

    int copied = 0;
    FileCopyJob::setFaultForTest([&](const FileCopy &) { return ++copied == 2; });
    const SectionService::CopyResult failed = runTask(SectionService::copy(request()));
    FileCopyJob::setFaultForTest({});
    EXPECT_EQ(titles(failed.failed), QStringList{"A"});
    unchanged("file copy fails");

    {
        CommitFails failing;
        EXPECT_THROW(runTask(SectionService::copy(request())), std::runtime_error);
    }
    unchanged("commit fails");

    const SectionService::CopyResult notWanted = runTask(SectionService::copy(request(false)));
    EXPECT_FALSE(notWanted.intoCurrent);
    unchanged("not wanted");

    // The account changes as the files are being copied.
    const std::optional<QString> previous = CurrentUser::signedInId();
    SectionService::CopyRequest switching = request();
    switching.progress = [&](qint64, qint64) {
        env.core.userId = QStringLiteral("someone-else");
    };
    const SectionService::CopyResult otherAccount = runTask(SectionService::copy(std::move(switching)));
    env.core.userId = previous;
    EXPECT_FALSE(otherAccount.intoCurrent);
    EXPECT_TRUE(otherAccount.otherBooks.isEmpty());
    unchanged("another account");

    QList<qint64> progress;
    SectionService::CopyRequest whole = request();
    whole.progress = [&](qint64 done, qint64) { progress << done; };
    const SectionService::CopyResult made = runTask(SectionService::copy(std::move(whole)));
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_TRUE(made.intoCurrent);
    EXPECT_EQ(made.otherBooks, QStringList{*other->id});
    EXPECT_EQ(made.present.size(), 1u);
    EXPECT_EQ(storedTitles(env, *source->id), (QStringList{"A", "Copy OfA", "B", "C"}));
    EXPECT_EQ(storedTitles(env, *other->id), (QStringList{"A", "A", "B", "C"}));
    EXPECT_EQ(titles(*source->sections), (QStringList{"A", "Copy OfA", "B", "C"}));
    EXPECT_EQ(sectionFolders(*other->id), 4);
    runTask(BookService::sendStored({*source->id, *other->id}));
    env.settle();
    EXPECT_EQ(env.repo.book(*other->id)["sections"].size(), 4u);
    for (const auto &item : (*other->sections)[0]->attachments)
        EXPECT_TRUE(env.server.blob(FolvanexServer::storageKey(*item->file->attachmentPath, *item->file->originalFileName))
                        .has_value());
}

// Sections with a live file that is not on this machine are not copied.
TEST(SectionService, SectionsWithoutTheirFilesAreNotCopied)
{
    SyncEnv env;
    BookPtr book = threeSections(env, QStringLiteral("Book"));
    const SectionsPtr a = (*book->sections)[0];
    const SectionsPtr b = (*book->sections)[1];
    const FilePtr missing = b->attachments.front()->file;
    ASSERT_TRUE(QFile::remove(*BookFolderTree::filePath(*missing->attachmentPath, *missing->originalFileName)));
    SectionService::CopyRequest request;
    request.current = book;
    request.sections = {a, b};
    request.targets = {book};
    const SectionService::CopyResult result = runTask(SectionService::copy(std::move(request)));
    EXPECT_EQ(titles(result.notLocal), QStringList{"B"});
    EXPECT_EQ(storedTitles(env, *book->id), (QStringList{"A", "Copy OfA", "B", "C"}));
}

// What the server's listing says of one book, each outcome in turn.
TEST(BookService, RefreshTellsWhatTheServerHolds)
{
    SyncEnv env;
    BookPtr book = env.makeBook(QStringLiteral("Atlas"), 1);
    env.storeLocal(book);
    env.runSync();
    BookPtr local = env.local(*book->id);

    FolvanexServer::Fault drop;
    drop.drop = true;
    drop.times = 100;
    env.server.addFault(QStringLiteral("/api/"), drop);
    EXPECT_EQ(runTask(BookService::refresh(local)).outcome, BookService::Refresh::Outcome::unreachable);
    env.server.clearFaults();

    EXPECT_EQ(runTask(BookService::refresh(local)).outcome, BookService::Refresh::Outcome::unchanged);

    BookPtr changed = env.makeBook(QStringLiteral("Changed there"), 5);
    changed->id = book->id;
    env.serverPut(changed);
    const BookService::Refresh refreshed = runTask(BookService::refresh(local));
    EXPECT_EQ(refreshed.outcome, BookService::Refresh::Outcome::changed);
    ASSERT_TRUE(refreshed.server);
    EXPECT_EQ(refreshed.server->title(), QStringLiteral("Changed there"));

    env.repo.item(*book->id)->deleted = true;
    EXPECT_EQ(runTask(BookService::refresh(local)).outcome, BookService::Refresh::Outcome::gone);
}

// A search finds the sections not deleted here, each with the items a tile
// previews: those not deleted here, a file item with its file. One that is
// no longer wanted on the way answers nothing.
TEST(SectionService, SearchGivesTheLiveItemsWithTheirFiles)
{
    SyncEnv env;
    BookPtr book = env.makeBook(QStringLiteral("Atlas"), 1);
    SectionsPtr found = env.addSection(book, QStringLiteral("Harbour walk"), 1);
    const AttachmentsPtr live = env.addFile(book, found, QStringLiteral("map.txt"), "map", 1);
    env.addFile(book, found, QStringLiteral("old.txt"), "old", 1, -1);
    const AttachmentsPtr note = env.addHeadline(book, found, QStringLiteral("Pier"), 1);
    env.addSection(book, QStringLiteral("Harbour gone"), 1, -1);
    env.addSection(book, QStringLiteral("Market"), 1);
    env.storeLocal(book);

    const std::vector<SectionsPtr> sections = runTask(SectionService::search(QStringLiteral("harbour")));
    ASSERT_EQ(titles(sections), QStringList{QStringLiteral("Harbour walk")});
    QStringList items;
    for (const AttachmentsPtr &item : sections.front()->attachments)
        items << *item->id;
    EXPECT_EQ(items, (QStringList{*live->id, *note->id}));
    const FilePtr file = sections.front()->attachments.front()->file;
    ASSERT_TRUE(file);
    EXPECT_EQ(file->originalFileName, QStringLiteral("map.txt"));

    EXPECT_TRUE(runTask(SectionService::search(QStringLiteral("harbour"), [] { return false; })).empty());
}
