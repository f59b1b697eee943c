// The section page's model and logic without widgets: listing, order,
// selection and the edit bar, geometry, and the write operations against a
// real books.db, folder tree and the loopback server.

#include "sections/section_env.h"
#include "library/section_service.h"

#include "app/sections/section_page.h"
#include "books/map_view.h"
#include "sync/queue_manager.h"
#include "sync/synchronization_service.h"
#include "net/transfer_queue.h"
#include "account/current_user.h"
#include "base/file_copy_job.h"
#include "base/file_presence.h"
#include "sqlite/db_batch.h"
#include "base/async.h"
#include <QSemaphore>
#include <QThread>
#include <atomic>

#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QDirIterator>

namespace {
SectionsPtr byTitle(const BookPtr &book, const QString &title)
{
    for (const auto &s : *book->sections)
        if (s->title == title)
            return s;
    return nullptr;
}

std::vector<int> storedSectionOrders(const QString &bookId, const QStringList &titlesInOrder)
{
    BookPtr stored = runTask(SQLIteService::getInstance().getBookBean(bookId));
    std::vector<int> out;
    for (const QString &title : titlesInOrder)
        out.push_back(byTitle(stored, title) ? byTitle(stored, title)->manualOrder.value_or(-1) : -99);
    return out;
}
// Holds every file copy on its worker until `release` is set; `copying`
// says one has begun.
void holdFileCopies(std::atomic<bool> &copying, std::atomic<bool> &release)
{
    FileCopyJob::setFaultForTest([&copying, &release](const FileCopy &) {
        copying = true;
        while (!release)
            QThread::msleep(1);
        return false;
    });
}
// A reload of the book, as the end of an earlier change's upload asks for.
QCoro::Task<> reloadThen(std::shared_ptr<SectionHost> host, QString id, std::atomic<bool> *done)
{
    co_await host->reloadBook(id);
    *done = true;
}
} // namespace

TEST(SectionList, SortKeysDirectionAndEditModeKeepOrder)
{
    SectionEnv env;
    BookPtr book = env.makeBook("Sorted", 10);
    env.addSection(book, "b", 30);
    env.addSection(book, "C", 20);
    env.addSection(book, "a", 10);
    env.publish(book);
    SectionModel model(env.sections);
    auto &logic = model.logic();

    logic.setList();
    EXPECT_EQ(SectionEnv::titles(model.shownSections), QStringList({"b", "C", "a"}));
    logic.sort("SectionName");
    logic.setList();
    EXPECT_EQ(SectionEnv::titles(model.shownSections), QStringList({"C", "a", "b"})); // code units: upper first
    logic.sort("SectionName");
    logic.setList();
    EXPECT_EQ(SectionEnv::titles(model.shownSections), QStringList({"b", "a", "C"}));
    logic.sort("SectionCreation"); // another key starts ascending again
    logic.setList();
    EXPECT_EQ(SectionEnv::titles(model.shownSections), QStringList({"a", "C", "b"}));

    // In edit mode a changed key does not move anything.
    logic.edit();
    model.sections()[0]->createTime = SyncEnv::t(99);
    logic.setList();
    EXPECT_EQ(SectionEnv::titles(model.shownSections), QStringList({"a", "C", "b"}));
    logic.save();
    logic.setList();
    EXPECT_EQ(SectionEnv::titles(model.shownSections), QStringList({"C", "b", "a"}));
}

TEST(SectionList, DeletedSectionsAreNotListedNorSelectedAndBlockAllSelected)
{
    SectionEnv env;
    BookPtr book = env.makeBook("With deleted", 10);
    env.addSection(book, "kept 1", 10);
    env.addSection(book, "gone", 11, -1);
    env.addSection(book, "kept 2", 12);
    env.storeLocal(book);
    env.host().ownBooks = env.localBooks();
    env.host().ownBookId = book->id;
    SectionModel model(env.sections);
    EditBottomModel bar;
    model.setBottomModel(&bar);
    auto &logic = model.logic();
    logic.setList();
    EXPECT_EQ(SectionEnv::titles(model.shownSections), QStringList({"kept 1", "kept 2"}));
    logic.edit();
    logic.selectAll();
    EXPECT_EQ(model.selection.size(), 2u);
    EXPECT_FALSE(model.getAppBarModel().allSelected);
    logic.selectAll(); // still not "all": the selection stays
    EXPECT_EQ(model.selection.size(), 2u);
}

TEST(SectionList, EditBarFlagsFollowSelectionAndPermission)
{
    SectionEnv env;
    BookPtr book = env.makeBook("Perm", 10);
    SectionsPtr a = env.addSection(book, "a", 10);
    SectionsPtr b = env.addSection(book, "b", 11);
    env.storeLocal(book);
    env.host().ownBooks = {book};
    env.host().ownBookId = book->id;
    SectionModel model(env.sections);
    EditBottomModel bar;
    model.setBottomModel(&bar);
    auto &logic = model.logic();
    logic.edit();

    struct Case {
        int permission;
        bool canExport;
        int selected;
        bool del, copy, edit, exp, info;
    };
    const Case cases[] = {
        {3, true, 1, true, true, true, false, true},
        {3, true, 2, true, true, false, false, false},
        {7, true, 1, true, true, true, true, true},
        {7, false, 1, true, true, true, false, true},
        {1, true, 1, false, false, false, false, true},
        {15, true, 0, false, false, false, false, false},
    };
    for (const Case &c : cases) {
        book->permission = c.permission;
        book->isCanExport = c.canExport;
        model.selection.clear();
        if (c.selected >= 1)
            model.selection.push_back(a);
        if (c.selected >= 2)
            model.selection.push_back(b);
        logic.setSelect();
        SCOPED_TRACE(testing::Message() << "permission " << c.permission << " selected " << c.selected);
        EXPECT_EQ(bar.delete_, c.del);
        EXPECT_EQ(bar.copy, c.copy);
        EXPECT_EQ(bar.edit, c.edit);
        EXPECT_EQ(bar.export_, c.exp);
        EXPECT_EQ(bar.info, c.info);
        EXPECT_FALSE(bar.canShare);
    }
}

TEST(SectionList, GridGeometryAndSizeSteps)
{
    SectionEnv env;
    BookPtr book = env.makeBook("Geometry", 10);
    env.storeLocal(book);
    env.host().ownBooks = {book};
    env.host().ownBookId = book->id;
    SectionModel model(env.sections);
    auto &logic = model.logic();
    struct Case {
        double width;
        double tile;
        int columns;
        int divisions;
    };
    for (const Case &c : {Case{1000, 360, 2, 3}, Case{300, 240, 1, 1}, Case{250, 218, 1, 1}}) {
        model.sectionSize = 3;
        logic.resize(c.width);
        EXPECT_EQ(model.itemWidth, c.tile) << c.width;
        EXPECT_EQ(model.columns, c.columns) << c.width;
        EXPECT_EQ(model.divisions, c.divisions) << c.width;
    }
    logic.setSectionSize(-1);
    EXPECT_EQ(model.sectionSize, 0);
    logic.setSectionSize(7);
    EXPECT_EQ(model.sectionSize, 3);
    logic.setSectionSize(1);
    logic.save();
    EXPECT_EQ(env.host().settings().sectionSize, 1);
    EXPECT_TRUE(waitUntil([] {
        const auto row = runTask(SQLIteService::getInstance().getConfig("sectionSize"));
        return row && row->value == QStringLiteral("1");
    }));
}

TEST(SectionList, ReorderDoneWritesPositionsAndCancelRestores)
{
    SectionEnv env;
    BookPtr book = env.publish(env.bookWithSections("Reorder", 3));
    SectionModel model(env.sections);
    auto &logic = model.logic();
    logic.setList();
    logic.reorder();
    logic.moveSection(2, 0);
    EXPECT_EQ(SectionEnv::titles(model.sections()), QStringList({"S2", "S0", "S1"}));
    logic.reorderCancel();
    logic.setList();
    EXPECT_EQ(SectionEnv::titles(model.sections()), QStringList({"S0", "S1", "S2"}));

    logic.reorder();
    logic.moveSection(2, 0);
    env.server.clearRequests();
    logic.reorderDone();
    EXPECT_TRUE(waitUntil([&] { return storedSectionOrders(*book->id, {"S2", "S0", "S1"}) == std::vector<int>{0, 1, 2}; }));
    env.settle();
    // The upload carried the new order to the server.
    EXPECT_EQ(env.server.requestCount("/api/uploadRepositoryItem"), 1);
    env.expectBothSidesAgree();
}

TEST(SectionOps, SavingNewAndExistingSections)
{
    SectionEnv env;
    BookPtr book = env.publish(env.bookWithSections("Save", 2));
    SectionModel model(env.sections);
    QSignalSpy changed(&model, &SectionModel::changed);
    auto &logic = model.logic();
    logic.setList();

    // Existing: updated in place; only its tile redraws.
    SectionsPtr s0 = byTitle(book, "S0");
    int redraws = 0;
    model.controllerFor(s0)->state = [&] { ++redraws; };
    s0->title = QStringLiteral("S0 renamed");
    changed.clear();
    runTask(logic.saveSection(s0));
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(s0->status, 0);

    // New: at the top, changed, orders shifted in the rows.
    Sections::Args args;
    args.bookId = book->id;
    args.title = QStringLiteral("New");
    SectionsPtr fresh = Sections::create(args);
    runTask(logic.saveSection(fresh));
    EXPECT_EQ(model.sections().front(), fresh);
    EXPECT_EQ(fresh->status, 1);
    EXPECT_EQ(storedSectionOrders(*book->id, {"New", "S0 renamed", "S1"}), (std::vector<int>{0, 1, 2}));
    env.settle();
    EXPECT_TRUE(waitUntil([&] { return env.loaded(*book->id) != book; })); // reloaded from the database
    env.expectBothSidesAgree();
}

TEST(SectionOps, ABigBookReadOffTheLoopNeverPutsBackAnOlderRead)
{
    SectionEnv env;
    BookPtr book = env.makeBook(QStringLiteral("Big"), 10);
    SectionsPtr section = env.addSection(book, QStringLiteral("Before"), 10);
    for (size_t i = 0; i < SectionHost::offLoopItems; ++i)
        env.addHeadline(book, section, QStringLiteral("H%1").arg(i), 10);
    env.storeLocal(book);
    const QString id = *book->id;
    env.host().ownBooks = {runTask(SQLIteService::getInstance().getBookBean(id))};
    DbBatch rename = runTask(SQLIteService::getInstance().getBatch());
    rename.execute(QStringLiteral("UPDATE Section SET title = 'After' WHERE id = ?"), {*section->id});
    const auto loadedTitle = [&] { return env.host().ownBooks.front()->sections->front()->title; };

    // A big book is read on a worker; its read ends while the loop waits,
    // before the rename.
    QCoro::Task<> older = env.host().reloadBook(id);
    QThread::msleep(300);
    rename.commitNow();
    // The rename is read back at once, on the loop (the loaded copy is
    // small by now).
    BookPtr small = std::make_shared<Book>(*env.host().ownBooks.front());
    small->sections = std::vector<SectionsPtr>();
    env.host().ownBooks = {small};
    runTask(env.host().reloadBook(id));
    ASSERT_EQ(loadedTitle(), QStringLiteral("After"));
    // The older read, handed back later, is dropped.
    runTask(std::move(older));
    EXPECT_EQ(loadedTitle(), QStringLiteral("After"));
    EXPECT_EQ(env.host().ownBooks.front()->sections->front()->attachments.size(), SectionHost::offLoopItems);

    // Read alone off the loop, the big book comes back whole.
    const BookPtr before = runTask(SQLIteService::getInstance().getBookBean(id));
    env.host().ownBooks = {before};
    runTask(env.host().reloadBook(id));
    EXPECT_NE(env.host().ownBooks.front(), before);
    EXPECT_EQ(env.host().ownBooks.front()->sections->front()->attachments.size(), SectionHost::offLoopItems);
}

TEST(SectionOps, SaveSectionsPutsThemOnTopTheLastFirst)
{
    SectionEnv env;
    BookPtr book = env.publish(env.bookWithSections("Many", 1));
    SectionModel model(env.sections);
    std::vector<SectionsPtr> fresh;
    for (const char *title : {"A", "B", "C"}) {
        Sections::Args args;
        args.bookId = book->id;
        args.title = QString::fromUtf8(title);
        fresh.push_back(Sections::create(args));
    }
    env.server.clearRequests();
    runTask(model.logic().saveSections(fresh));
    model.logic().setList();
    EXPECT_EQ(SectionEnv::titles(model.shownSections), QStringList({"C", "B", "A", "S0"}));
    EXPECT_EQ(storedSectionOrders(*book->id, {"C", "B", "A", "S0"}), (std::vector<int>{0, 1, 2, 3}));
    for (const auto &s : fresh)
        EXPECT_EQ(s->status, 1);
    env.settle();
    EXPECT_EQ(env.server.requestCount("/api/uploadRepositoryItem"), 1);
    env.expectBothSidesAgree();
}

TEST(SectionOps, ThreeDroppedFilesGiveThreeServerFilesInOneUploadRun)
{
    SectionEnv env;
    BookPtr book = env.publish(env.bookWithSections("Drop", 1));
    SectionModel model(env.sections);
    SectionsPtr target = byTitle(book, "S0");
    std::vector<DroppedFile> drops;
    for (int i = 0; i < 3; ++i)
        drops.push_back({env.outsideFile(QStringLiteral("d%1/note%1.txt").arg(i), QByteArray("text ") + QByteArray::number(i)),
                         std::nullopt});
    env.server.clearRequests();
    const QStringList skipped = runTask(model.logic().dragFiles(target, drops));
    EXPECT_TRUE(skipped.isEmpty());
    ASSERT_EQ(target->attachments.size(), 4u);
    for (int i = 1; i < 4; ++i) {
        const auto &file = target->attachments[i]->file;
        // The name is the path's last component, not the whole path.
        EXPECT_EQ(file->originalFileName, QStringLiteral("note%1.txt").arg(i - 1));
        EXPECT_EQ(file->title, QStringLiteral("note%1").arg(i - 1));
        EXPECT_EQ(target->attachments[i]->manualOrder, i);
    }
    env.settle();
    EXPECT_EQ(env.server.requestCount("/api/uploadRepositoryItem"), 1);
    env.expectBothSidesAgree();
    env.expectItemOrder(byTitle(env.local(*book->id), "S0"));
}

TEST(SectionOps, DroppedFilesThatCannotBeAddedAreReportedAndLeaveNothing)
{
    SectionEnv env;
    BookPtr book = env.publish(env.bookWithSections("Skip", 1));
    SectionModel model(env.sections);
    SectionsPtr target = byTitle(book, "S0");
    const QString good = env.outsideFile("ok.pdf", "%PDF-ok");
    const QString unknown = env.outsideFile("data.zzqx", "??");
    const QString missing = env.home.path() + "/outside/missing.pdf";
    const QString folder = env.home.path() + "/outside/a.pdf"; // a folder named like a file
    QDir().mkpath(folder);
    const QStringList skipped =
        runTask(model.logic().dragFiles(target, {{good, std::nullopt}, {unknown, std::nullopt}, {missing, std::nullopt},
                                                 {folder, std::nullopt}}));
    EXPECT_EQ(skipped, QStringList({unknown, missing, folder}));
    ASSERT_EQ(target->attachments.size(), 2u);
    EXPECT_EQ(target->attachments[1]->file->originalFileName, "ok.pdf");
    ASSERT_EQ(env.errorToasts.size(), 1);
    EXPECT_TRUE(env.errorToasts[0].contains("missing.pdf"));
    // No file folder was left behind for the skipped ones.
    const auto sectionFolder = BookFolderTree::sectionFolder(*book->id, *target->id);
    EXPECT_EQ(QDir(*sectionFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}

TEST(SectionOps, CopyIntoTheSameBookAndIntoAnother)
{
    SectionEnv env;
    BookPtr other = env.bookWithSections("Other", 1, 5);
    env.storeLocal(other);
    BookPtr book = env.publish(env.bookWithSections("Copy", 6));
    BookPtr otherLoaded = env.loaded(*other->id);
    SectionModel model(env.sections);
    auto &logic = model.logic();
    logic.setList();
    model.selection = {byTitle(book, "S5"), byTitle(book, "S2")};
    runTask(logic.copy({book}));
    logic.setList();
    EXPECT_EQ(SectionEnv::titles(model.shownSections),
              QStringList({"S0", "S1", "S2", "Copy OfS2", "S3", "S4", "S5", "Copy OfS5"}));
    env.settle();
    ASSERT_TRUE(waitUntil([&] { return env.loaded(*book->id) != book; }));
    BookPtr stored = env.local(*book->id);
    std::vector<SectionsPtr> storedList = *stored->sections;
    EXPECT_EQ(SectionEnv::titles(storedList), QStringList({"S0", "S1", "S2", "Copy OfS2", "S3", "S4", "S5", "Copy OfS5"}));

    // Into another book: on top, sources' order, titles unchanged.
    model.selection = {byTitle(env.loaded(*book->id), "S5"), byTitle(env.loaded(*book->id), "S2")};
    runTask(logic.copy({otherLoaded}));
    env.settle();
    ASSERT_TRUE(waitUntil([&] {
        BookPtr o = env.local(*other->id);
        return o && o->sections->size() == 3;
    }));
    BookPtr otherStored = env.local(*other->id);
    EXPECT_EQ(SectionEnv::titles(*otherStored->sections), QStringList({"S2", "S5", "S0"}));
    env.settle();
    env.expectBothSidesAgree();
}

// The files of a section copy are copied on a worker before anything is
// stored: a copy that fails there says so and leaves no section, no row and
// no folder in either book; one that succeeds reported its progress.
TEST(SectionOps, ACopyThatFailsOnTheWorkerLeavesNothingHalfMade)
{
    SectionEnv env;
    BookPtr other = env.bookWithSections("Other", 1, 5);
    env.storeLocal(other);
    BookPtr book = env.publish(env.bookWithSections("Copy", 3));
    BookPtr otherLoaded = env.loaded(*other->id);
    SectionModel model(env.sections);
    auto &logic = model.logic();
    logic.setList();
    auto sectionFolders = [](const BookPtr &b) {
        return QDir(*BookFolderTree::bookFolder(*b->id)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    const qsizetype foldersBefore = sectionFolders(book);
    const qsizetype otherFoldersBefore = sectionFolders(otherLoaded);
    QStringList statuses;
    QObject::connect(LoadingManager::instance(), &LoadingManager::overlayShown, &model,
                     [&](const QString &status) { statuses << status; });

    model.selection = {byTitle(book, "S2"), byTitle(book, "S0")};
    int copied = 0;
    FileCopyJob::setFaultForTest([&](const FileCopy &) { return ++copied == 3; });
    LoadingManager::show();
    runTask(logic.copy({book, otherLoaded}));
    LoadingManager::dismiss();
    FileCopyJob::setFaultForTest({});
    logic.setList();
    EXPECT_EQ(SectionEnv::titles(model.shownSections), QStringList({"S0", "S1", "S2"}));
    EXPECT_EQ(otherLoaded->sections->size(), 1u);
    EXPECT_EQ(sectionFolders(book), foldersBefore);
    EXPECT_EQ(sectionFolders(otherLoaded), otherFoldersBefore);
    EXPECT_EQ(env.local(*book->id)->sections->size(), 3u);
    EXPECT_EQ(env.local(*other->id)->sections->size(), 1u);

    LoadingManager::show();
    runTask(logic.copy({book}));
    LoadingManager::dismiss();
    logic.setList();
    EXPECT_EQ(SectionEnv::titles(model.shownSections), QStringList({"S0", "Copy OfS0", "S1", "S2", "Copy OfS2"}));
    EXPECT_TRUE(statuses.contains(QStringLiteral("Copying… 100%"))) << statuses.join(" | ").toStdString();
    for (const auto &section : model.shownSections)
        for (const auto &item : section->attachments)
            EXPECT_TRUE(QFileInfo(*BookFolderTree::filePath(*item->file->attachmentPath, *item->file->originalFileName)).isFile());
    env.settle();
}

// Stored orders with gaps (a deleted section's row is gone once the server
// took the book): the copy still lands right after its source.
TEST(SectionOps, ACopyLandsAfterItsSourceWhenTheStoredOrdersHaveGaps)
{
    SectionEnv env;
    BookPtr book = env.publish(env.bookWithSections("Gaps", 5));
    SectionModel model(env.sections);
    model.logic().setList();
    runTask(model.logic().delete_({byTitle(book, "S1")}));
    env.settle();
    ASSERT_TRUE(waitUntil([&] { return env.local(*book->id)->sections->size() == 4; }));
    ASSERT_EQ(storedSectionOrders(*book->id, {"S0", "S2", "S3", "S4"}), std::vector<int>({0, 2, 3, 4}));

    BookPtr current = env.host().book();
    model.logic().setList();
    model.selection = {byTitle(current, "S3")};
    runTask(model.logic().copy({current}));
    model.logic().setList();
    EXPECT_EQ(SectionEnv::titles(model.shownSections), QStringList({"S0", "S2", "S3", "Copy OfS3", "S4"}));
    EXPECT_EQ(SectionEnv::titles(*env.local(*book->id)->sections),
              QStringList({"S0", "S2", "S3", "Copy OfS3", "S4"}));
    env.settle();
    env.expectBothSidesAgree();
}

// The end of an earlier change's upload reloads the book while a copy into
// it is copying its files: the page, the book in memory and the server all
// end up with the copy (the reload waits for the copy and reads it).
TEST(SectionOps, ABookReloadedWhileACopyIsUnderWayKeepsTheCopy)
{
    SectionEnv env;
    BookPtr book = env.publish(env.bookWithSections("Reloaded", 3));
    SectionModel model(env.sections);
    model.logic().setList();
    model.selection = {byTitle(env.host().book(), "S1")};

    std::atomic<bool> copying{false}, reloaded{false}, reloadStarted{false};
    holdFileCopies(copying, reloaded);
    QTimer poll;
    poll.callOnTimeout([&] {
        if (!copying || reloadStarted)
            return;
        reloadStarted = true;
        fireAndForget(reloadThen(env.sections, *book->id, &reloaded));
    });
    poll.start(1);
    runTask(model.logic().copy({env.host().book()}));
    poll.stop();
    FileCopyJob::setFaultForTest({});
    ASSERT_TRUE(reloadStarted);

    const QStringList expected({"S0", "S1", "Copy OfS1", "S2"});
    model.logic().setList();
    EXPECT_EQ(SectionEnv::titles(model.shownSections), expected);
    EXPECT_EQ(SectionEnv::titles(*env.host().book()->sections), expected);
    env.settle();
    EXPECT_EQ(SectionEnv::titles(*env.host().book()->sections), expected);
    EXPECT_EQ(SectionEnv::titles(*env.local(*book->id)->sections), expected);
    env.expectBothSidesAgree();
}

// A section whose files are not on this machine is not copied (its copy
// would hold items whose content exists nowhere), and the user is told; the
// others are copied.
TEST(SectionOps, SectionsWhoseFilesAreNotHereAreNotCopied)
{
    SectionEnv env;
    BookPtr other = env.makeBook("Other", 5);
    env.storeLocal(other);
    BookPtr book = env.publish(env.bookWithSections("Remote", 3));
    const File absent = *byTitle(book, "S1")->attachments.front()->file;
    QFile::remove(*BookFolderTree::filePath(*absent.attachmentPath, *absent.originalFileName));
    SectionModel model(env.sections);
    model.logic().setList();
    model.selection = {byTitle(book, "S1"), byTitle(book, "S2")};
    runTask(model.logic().copy({book, env.loaded(*other->id)}));
    ASSERT_EQ(env.errorToasts.size(), 1);
    EXPECT_EQ(env.errorToasts[0], "Not copied, the files are not downloaded: S1");
    env.settle();
    ASSERT_TRUE(waitUntil([&] { return env.local(*other->id)->sections->size() == 1; }));
    EXPECT_EQ(SectionEnv::titles(*env.local(*book->id)->sections), QStringList({"S0", "S1", "S2", "Copy OfS2"}));
    EXPECT_EQ(SectionEnv::titles(*env.local(*other->id)->sections), QStringList({"S2"}));

    // Nothing left to copy: nothing is written. (The merge after the copy
    // fetched the missing file again; it is gone once more.)
    QFile::remove(*BookFolderTree::filePath(*absent.attachmentPath, *absent.originalFileName));
    model.selection = {byTitle(env.host().book(), "S1")};
    runTask(model.logic().copy({env.host().book()}));
    EXPECT_EQ(env.errorToasts.size(), 2);
    EXPECT_EQ(env.local(*book->id)->sections->size(), 4u);
}

// The files of a large section are checked on a worker before it is
// copied: a missing one still keeps the section from being copied, and a
// page that closes meanwhile copies nothing.
TEST(SectionOps, ALargeSectionIsCheckedOffTheLoopBeforeItsCopy)
{
    struct Case {
        const char *name;
        bool oneMissing;
        bool closeMeanwhile;
        int sectionsAfter;
    };
    const Case cases[] = {
        {"every file here: copied", false, false, 2},
        {"one file missing: not copied, and said", true, false, 1},
        {"page closed while the files are checked: nothing copied", false, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SectionEnv env;
        BookPtr book = env.makeBook("Many", 10);
        SectionsPtr big = env.addSection(book, "Big", 10);
        for (int i = 0; i < int(FilePresence::inlineChecks) + 20; ++i)
            env.addFile(book, big, QStringLiteral("f%1.pdf").arg(i), QByteArray("%PDF-") + QByteArray::number(i), 10);
        book = env.publish(book);
        if (c.oneMissing) {
            const File last = *byTitle(book, "Big")->attachments.back()->file;
            QFile::remove(*BookFolderTree::filePath(*last.attachmentPath, *last.originalFileName));
        }
        auto model = std::make_unique<SectionModel>(env.sections);
        model->logic().setList();
        model->selection = {byTitle(book, "Big")};
        if (c.closeMeanwhile)
            FilePresence::setCheckHookForTests([&] { model.reset(); });
        QCoro::Task<> running = model->logic().copy({book});
        runTask(std::move(running));
        FilePresence::setCheckHookForTests({});
        env.settle();
        EXPECT_EQ(env.local(*book->id)->sections->size(), size_t(c.sectionsAfter));
        EXPECT_EQ(env.errorToasts, c.oneMissing ? QStringList{"Not copied, the files are not downloaded: Big"}
                                                 : QStringList{});
        if (c.sectionsAfter == 1) {
            // No copied folder was left next to the section's own.
            const QDir sections(QFileInfo(*BookFolderTree::sectionFolder(*book->id, *big->id)).absolutePath());
            EXPECT_EQ(sections.entryList({QStringLiteral("*_section")}, QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
        }
    }
}

// The uploads of a large copy are queued a slice per turn of the loop, all
// before the book's own upload; a change of the signed-in user meanwhile
// stops them (the queues were cleared for the new account).
TEST(SectionOps, ALargeCopyQueuesItsUploadsInTurnsAndStopsForAnotherUser)
{
    for (const bool otherUser : {false, true}) {
        SCOPED_TRACE(otherUser ? "another user signs in meanwhile" : "all queued");
        SectionEnv env;
        BookPtr book = env.makeBook("Many", 10);
        SectionsPtr big = env.addSection(book, "Big", 10);
        const int files = int(SectionService::uploadsPerTurn) * 2 + 5;
        for (int i = 0; i < files; ++i)
            env.addFile(book, big, QStringLiteral("f%1.pdf").arg(i), QByteArray("%PDF-") + QByteArray::number(i), 10);
        book = env.publish(book);
        auto model = std::make_unique<SectionModel>(env.sections);
        model->logic().setList();
        model->selection = {byTitle(book, "Big")};
        auto *queue = TransferQueue::_getInstance();
        const auto queued = [&] { return queue->waitingUploads.size() + queue->runningUploads.size(); };
        // Watches every turn while the copy runs; in the second case the
        // user switches once the first slice is queued.
        qsizetype afterSwitch = -1;
        const std::optional<QString> previous = CurrentUser::signedInId();
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (otherUser && afterSwitch < 0 && queued() > 0) {
                env.core.userId = QStringLiteral("someone-else");
                QueueManager::instance().clearAllQueues();
                afterSwitch = queued();
            }
        });
        watch.start();
        runTask(model->logic().copy({book}));
        watch.stop();
        if (otherUser) {
            // Nothing of the previous account was queued after the switch.
            EXPECT_EQ(afterSwitch, 0);
            EXPECT_EQ(queued(), 0);
            env.core.userId = previous;
        } else {
            // Every copied file reaches the server.
            env.settle();
            ASSERT_TRUE(waitUntil([&] {
                const BookPtr stored = env.local(*book->id);
                if (!stored || stored->sections->size() != 2)
                    return false;
                for (const auto &section : *stored->sections)
                    for (const auto &item : section->attachments)
                        if (!item->file || !item->file->isUploaded.value_or(false))
                            return false;
                return true;
            }, 30000));
        }
        QueueManager::instance().clearAllQueues();
    }
}

namespace {
// A published book "Many" with a section "Big" of 15 files, and a section
// page's model with that section selected, for the copy's tests.
struct BigSectionSelected {
    BookPtr book;
    SectionsPtr big;
    std::unique_ptr<SectionModel> model;
};

BigSectionSelected bigSectionSelected(SectionEnv &env)
{
    BookPtr book = env.makeBook("Many", 10);
    SectionsPtr big = env.addSection(book, "Big", 10);
    for (int i = 0; i < 15; ++i)
        env.addFile(book, big, QStringLiteral("f%1.pdf").arg(i), QByteArray("%PDF-") + QByteArray::number(i), 10);
    book = env.publish(book);
    env.settle();
    auto model = std::make_unique<SectionModel>(env.sections);
    model->logic().setList();
    model->selection = {byTitle(book, "Big")};
    return {book, big, std::move(model)};
}
} // namespace

// The rows of a large copy are written on the store's writer, off the loop.
// A failure there removes the copied files and leaves the book's rows and
// lists as they were; another account signing in while they are written
// leaves the rows (the previous account's book) but sends nothing of them
// under the new account: no file upload, no book upload.
TEST(SectionOps, ACopyWrittenOffTheLoopFailsWholeAndSendsNothingForAnotherUser)
{
    DbBatchWriter::setThresholdForTests(20);
    for (const bool fail : {true, false}) {
        SCOPED_TRACE(fail ? "the rows cannot be written" : "another account signs in meanwhile");
        SectionEnv env;
        auto [book, big, model] = bigSectionSelected(env);
        auto *queue = TransferQueue::_getInstance();
        const auto queued = [&] { return queue->waitingUploads.size() + queue->runningUploads.size(); };

        QSemaphore entered, proceed;
        std::atomic<bool> offLoop = false;
        DbBatch::setCommitHookForTests([&] {
            offLoop = QThread::currentThread() != qApp->thread();
            if (fail)
                throw std::runtime_error("disk full");
            entered.release();
            proceed.acquire();
        });
        QCoro::Task<> running = model->logic().copy({book});
        const std::optional<QString> previous = CurrentUser::signedInId();
        if (fail) {
            EXPECT_ANY_THROW(runTask(std::move(running)));
        } else {
            ASSERT_TRUE(waitUntil([&] { return entered.available() > 0; }));
            env.core.userId = QStringLiteral("someone-else");
            QueueManager::instance().clearAllQueues();
            proceed.release();
            runTask(std::move(running));
            EXPECT_EQ(queued(), 0);
            QTest::qWait(50);
            EXPECT_EQ(queued(), 0);
            env.core.userId = previous;
        }
        DbBatch::setCommitHookForTests({});
        EXPECT_TRUE(offLoop);
        env.settle();

        const QDir sections(QFileInfo(*BookFolderTree::sectionFolder(*book->id, *big->id)).absolutePath());
        const auto folders = sections.entryList({QStringLiteral("*_section")}, QDir::Dirs | QDir::NoDotAndDotDot);
        const Json onServer = env.repo.book(*book->id);
        EXPECT_EQ(onServer["sections"].size(), 1u);
        if (fail) {
            model->logic().setList();
            EXPECT_EQ(SectionEnv::titles(model->shownSections), QStringList({"Big"}));
            EXPECT_EQ(env.local(*book->id)->sections->size(), 1u);
            EXPECT_EQ(folders.size(), 1);
        } else {
            EXPECT_EQ(env.local(*book->id)->sections->size(), 2u);
            EXPECT_EQ(folders.size(), 2);
        }
        QueueManager::instance().clearAllQueues();
    }
    DbBatchWriter::setThresholdForTests(0);
}

// Another account signing in while the files of a copy are copied: the copy
// is the previous account's, so nothing is stored, no copied folder stays and
// nothing is sent.
TEST(SectionOps, AnotherAccountSigningInWhileTheFilesAreCopiedStoresNothing)
{
    SectionEnv env;
    auto [book, big, model] = bigSectionSelected(env);
    auto *queue = TransferQueue::_getInstance();

    // The files are copied on a worker, held there until the other account
    // has signed in (15 small files would otherwise be copied before the
    // switch could happen).
    std::atomic<bool> copying{false}, switched{false};
    holdFileCopies(copying, switched);
    QCoro::Task<> running = model->logic().copy({book});
    ASSERT_TRUE(waitUntil([&] { return copying.load(); }));
    const std::optional<QString> previous = CurrentUser::signedInId();
    env.core.userId = QStringLiteral("someone-else");
    QueueManager::instance().clearAllQueues();
    switched = true;
    runTask(std::move(running));
    FileCopyJob::setFaultForTest({});
    QTest::qWait(50);
    EXPECT_EQ(queue->waitingUploads.size() + queue->runningUploads.size(), 0);
    env.core.userId = previous;
    env.settle();

    EXPECT_EQ(env.local(*book->id)->sections->size(), 1u);
    const QDir sections(QFileInfo(*BookFolderTree::sectionFolder(*book->id, *big->id)).absolutePath());
    EXPECT_EQ(sections.entryList({QStringLiteral("*_section")}, QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    EXPECT_EQ(env.repo.book(*book->id)["sections"].size(), 1u);
}

// A file that cannot be written on disk half way through a copy: no copy
// stays anywhere (rows, lists in memory, folders), the user is told, and the
// busy overlay goes at once.
TEST(SectionOps, ACopyThatFailsOnDiskChangesNothingAndEndsTheOverlay)
{
    SectionEnv env;
    BookPtr other = env.makeBook("Blocked", 5);
    env.storeLocal(other);
    BookPtr book = env.publish(env.bookWithSections("Source", 2));
    // The other book's folder is taken by a plain file: its copy cannot be
    // written, after the copy into this book already was.
    const QString blocked = *BookFolderTree::bookFolder(*other->id);
    BookFolderTree::removeBookFolder(*other->id);
    QFile plain(blocked);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    env.host().sectionDialogs.copyDialog = [&env, &other](QString) -> QCoro::Task<std::vector<BookPtr>> {
        co_return std::vector<BookPtr>{env.host().book(), env.loaded(*other->id)};
    };
    SectionModel model(env.sections);
    SectionPage page(&model);
    model.logic().setList();
    model.logic().edit();
    model.selection = {byTitle(book, "S1")};
    runTask(page.onAction(2));

    EXPECT_EQ(LoadingManager::count(), 0);
    EXPECT_FALSE(LoadingManager::safetyTimerActive());
    ASSERT_EQ(env.errorToasts.size(), 1);
    EXPECT_EQ(env.errorToasts[0], "Could not copy: S1");
    EXPECT_TRUE(model.isNormal());
    EXPECT_EQ(SectionEnv::titles(*env.host().book()->sections), QStringList({"S0", "S1"}));
    EXPECT_EQ(env.local(*book->id)->sections->size(), 2u);
    EXPECT_EQ(env.local(*other->id)->sections->size(), 0u);
    EXPECT_EQ(QDir(*BookFolderTree::bookFolder(*book->id)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}

// Files deleted with their section or item go only once the rows that mark
// them deleted are written: a failed commit leaves every file with its row.
TEST(SectionOps, DeletedFilesStayWhenTheDeletionIsNotWritten)
{
    for (const bool wholeSection : {true, false}) {
        SCOPED_TRACE(wholeSection ? "section page" : "item page");
        SectionEnv env;
        BookPtr book = env.publish(env.bookWithSections("Keep", 2));
        SectionsPtr section = byTitle(book, "S0");
        const File file = *section->attachments.front()->file;
        const QString local = *BookFolderTree::filePath(*file.attachmentPath, *file.originalFileName);
        SectionModel sections(env.sections);
        sections.logic().setList();
        env.openSection(section);
        ItemModel items(env.sections);
        DbBatch::setCommitHookForTests([] { throw std::runtime_error("disk full"); });
        if (wholeSection)
            EXPECT_ANY_THROW(runTask(sections.logic().delete_({section})));
        else
            EXPECT_ANY_THROW(runTask(items.logic().delete_({section->attachments.front()})));
        DbBatch::setCommitHookForTests({});
        EXPECT_TRUE(QFileInfo(local).isFile());
        EXPECT_EQ(env.queryLocal("SELECT status FROM Attachment WHERE id = ?", {*file.id}).toInt(), 0);
        EXPECT_EQ(env.queryLocal("SELECT status FROM Section WHERE id = ?", {*section->id}).toInt(), 0);

        // Written, the files go.
        if (wholeSection)
            runTask(sections.logic().delete_({section}));
        else
            runTask(items.logic().delete_({section->attachments.front()}));
        EXPECT_FALSE(QFileInfo(local).exists());
    }
}

// The page closes while picked or dropped files are still being copied into
// the book: nothing will write their rows, so no copy may stay in the folder
// tree without one.
TEST(SectionOps, CopiesForAPageThatClosedAreNotLeftBehind)
{
    using Start = std::function<QCoro::Task<>(std::shared_ptr<SectionHost>, const SectionsPtr &, const QString &)>;
    struct Case {
        const char *name;
        Start start; // starts the copy, closes the page and waits for the end
    };
    const Case cases[] = {
        {"dropped on a section tile",
         [](std::shared_ptr<SectionHost> host, const SectionsPtr &section, const QString &path) -> QCoro::Task<> {
             auto model = std::make_unique<SectionModel>(host);
             std::vector<DroppedFile> files{{path, std::nullopt}};
             QCoro::Task<QStringList> running = model->logic().dragFiles(section, files);
             model.reset();
             co_await std::move(running);
         }},
        {"photo added from the page's menu",
         [](std::shared_ptr<SectionHost> host, const SectionsPtr &, const QString &) -> QCoro::Task<> {
             SectionModel model(host);
             auto page = std::make_unique<SectionPage>(&model);
             QCoro::Task<> running = page->onMenuItemTap(QStringLiteral("photos"));
             page.reset();
             co_await std::move(running);
         }},
        {"imported on the item page",
         [](std::shared_ptr<SectionHost> host, const SectionsPtr &, const QString &path) -> QCoro::Task<> {
             auto model = std::make_unique<ItemModel>(host);
             QCoro::Task<QStringList> running = model->logic().importFiles({path}, 0);
             model.reset();
             co_await std::move(running);
         }},
        {"dropped on the item page",
         [](std::shared_ptr<SectionHost> host, const SectionsPtr &, const QString &path) -> QCoro::Task<> {
             auto model = std::make_unique<ItemModel>(host);
             std::vector<DroppedFile> files{{path, std::nullopt}};
             QCoro::Task<QStringList> running = model->logic().onDragDone(files);
             model.reset();
             co_await std::move(running);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SectionEnv env;
        BookPtr book = env.publish(env.bookWithSections("Closing", 1));
        SectionsPtr section = book->sections->front();
        env.openSection(section);
        const QString path = env.outsideFile("picked/late.pdf", QByteArray(256 * 1024, 'x'));
        env.host().sectionDialogs.pickMedia = [path]() -> QCoro::Task<std::optional<QString>> { co_return path; };
        runTask(c.start(env.sections, section, path));
        env.settle();
        QDirIterator copies(*BookFolderTree::bookFolder(*book->id), {QStringLiteral("late.pdf")}, QDir::Files,
                            QDirIterator::Subdirectories);
        EXPECT_FALSE(copies.hasNext()) << copies.next().toStdString();
        EXPECT_EQ(env.queryLocal("SELECT COUNT(*) FROM File WHERE bookId = ?", {*book->id}).toInt(), 1);
    }
}

TEST(SectionOps, DeleteMarksSectionsAndRemovesOnlyTheirMapAreas)
{
    SectionEnv env;
    BookPtr book = env.publish(env.bookWithSections("Delete", 3));
    SectionsPtr s0 = byTitle(book, "S0");
    SectionsPtr s1 = byTitle(book, "S1");
    MapViewConfig map;
    ItemLocation::Args where;
    where.centerX = 0.5;
    where.centerY = 0.5;
    where.width = 0.2;
    where.height = 0.2;
    map.items.push_back(MapViewItem(AreaItem(false, ItemLocation(where)), *s0->id));
    map.updateTime = SyncEnv::t(1);
    book->mapView = map;
    ASSERT_TRUE(MapViewService::saveSync(*book, map));

    SectionModel model(env.sections);
    model.logic().setList();
    // A section without areas leaves the map file alone.
    runTask(model.logic().delete_({s1}));
    EXPECT_EQ(MapViewService::load(*book)->items.size(), 1u);
    EXPECT_EQ(MapViewService::load(*book)->updateTime, SyncEnv::t(1));

    env.settle();
    BookPtr current = env.host().book();
    runTask(model.logic().delete_({byTitle(current, "S0")}));
    EXPECT_EQ(MapViewService::load(*current)->items.size(), 0u);
    EXPECT_FALSE(QDir(*BookFolderTree::sectionFolder(*book->id, *s0->id)).exists());
    model.logic().setList();
    EXPECT_EQ(SectionEnv::titles(model.shownSections), QStringList({"S2"}));
    env.settle();
    ASSERT_TRUE(waitUntil([&] { return env.local(*book->id)->sections->size() == 1; }));
    env.expectBothSidesAgree();
}

TEST(SectionOps, RefreshFromTheServer)
{
    SectionEnv env;
    BookPtr book = env.publish(env.bookWithSections("Refresh", 1));
    SectionModel model(env.sections);
    QSignalSpy closing(&model, &SectionModel::closeRequested);

    // No answer from the server is not "book gone": everything stays.
    env.server.addFault("/api/downloadRepositoryItem", failing(500));
    runTask(model.logic().sync());
    EXPECT_EQ(env.loaded(*book->id), book);
    EXPECT_EQ(closing.count(), 0);
    EXPECT_EQ(env.errorToasts.size(), 1);
    EXPECT_EQ(LoadingManager::count(), 0);

    env.server.addFault("/api/downloadRepositoryItem", dropping());
    runTask(model.logic().sync());
    EXPECT_EQ(env.loaded(*book->id), book);
    EXPECT_EQ(closing.count(), 0);

    // The server has a newer revision: the book is merged with it.
    Json changed = book->toJson();
    changed["title"] = "Renamed on the server";
    changed["updateTime"] = SyncEnv::t(500).toStdString();
    env.repo.putBook(env.userId, changed);
    runTask(model.logic().sync());
    env.settle();
    ASSERT_TRUE(waitUntil([&] { return env.host().book() && env.host().book()->title() == "Renamed on the server"; }));
    EXPECT_EQ(env.local(*book->id)->title(), "Renamed on the server");

    // A successful answer without the book: gone from the loaded books (not
    // from the database), and the page closes once.
    env.repo.deleteItem(*book->id);
    runTask(model.logic().sync());
    EXPECT_EQ(env.loaded(*book->id), nullptr);
    EXPECT_NE(env.local(*book->id), nullptr);
    QTest::qWait(10);
    model.refresh();
    model.book();
    EXPECT_EQ(closing.count(), 1);
    EXPECT_EQ(model.book()->title(), "Invalid Book");
    EXPECT_EQ(LoadingManager::count(), 0);
}

TEST(SectionOps, UneditableUploadShowsTheNoticeAndReloads)
{
    SectionEnv env;
    BookPtr shared = env.bookWithSections("Shared", 1);
    shared->ownerId = env.otherId;
    env.serverPut(shared, env.otherId);
    env.serverFiles(shared);
    env.repo.share(*shared->id, env.userId, 3);
    env.runSync();
    env.host().ownBooks = env.localBooks();
    env.host().ownBookId = shared->id;
    env.repo.share(*shared->id, env.userId, SyncRepository::kRead);

    SectionModel model(env.sections);
    BookPtr book = env.host().book();
    ASSERT_NE(book, nullptr);
    SectionsPtr s0 = book->sections->front();
    s0->title = QStringLiteral("Edited without the right");
    runTask(model.logic().saveSection(s0));
    env.settle();
    ASSERT_TRUE(waitUntil([&] { return env.plainToasts == 1; }));
    ASSERT_TRUE(waitUntil([&] { return env.loaded(*book->id) != book; }));
    EXPECT_EQ(env.plainToasts, 1);
}

// Export names the folder only when every archive was written.
TEST(SectionOps, ExportReportsWhatWasNotWritten)
{
    SectionEnv env;
    BookPtr book = env.publish(env.bookWithSections("Export", 2));
    SectionModel model(env.sections);
    auto &logic = model.logic();
    logic.setList();
    const std::vector<SectionsPtr> both{byTitle(book, "S0"), byTitle(book, "S1")};
    int chooserAsked = 0;
    env.host().chooseFolder = [&]() -> QCoro::Task<std::optional<QString>> {
        ++chooserAsked;
        co_return std::optional<QString>(QStringLiteral("/chosen"));
    };

    // No archive writer: nothing is asked, nothing claimed.
    env.host().exportSection = nullptr;
    EXPECT_EQ(runTask(logic.export_(both)), QString());
    EXPECT_EQ(chooserAsked, 0);

    // One archive fails (one by refusal, then by throwing): it is named.
    for (const bool throws : {false, true}) {
        env.host().exportSection = [throws](SectionsPtr s, QString, QString title) -> QCoro::Task<bool> {
            if (title == QLatin1String("S1")) {
                if (throws)
                    throw std::runtime_error("disk full");
                co_return false;
            }
            co_return s != nullptr;
        };
        EXPECT_EQ(runTask(logic.export_(both)), QStringLiteral("Could not export: S1"));
    }

    // All written: the folder.
    env.host().exportSection = [](SectionsPtr, QString, QString) -> QCoro::Task<bool> { co_return true; };
    EXPECT_EQ(runTask(logic.export_(both)), QStringLiteral("/chosen"));
    env.host().exportSection = nullptr;
    env.host().chooseFolder = nullptr;
}
