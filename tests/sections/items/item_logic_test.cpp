// The item page's model and logic without widgets: selection and the edit
// bar, the order invariant after every change, adding, dropping, renaming,
// deleting and exporting, against a real books.db and the loopback server.

#include "sections/section_env.h"

#include <QDir>

namespace {
// A published book whose first section holds headlines and files as given
// ("h" a headline, "f" a file), opened on the item page.
struct ItemPage {
    // Must stay declared before `model`, whose initializer reads `env.sections`; members are
    // initialized in declaration order.
    SectionEnv &env;
    BookPtr book;
    SectionsPtr section;
    ItemModel model{env.sections};
    EditBottomModel bar;

    // `layout` gives one entry per character. The number in a name is the entry's position, shared
    // by both kinds: "fhf" makes F0, H1, F2, and "hffhf" makes H0, F1, F2, H3, F4.
    ItemPage(SectionEnv &env, const QString &layout, int permission = 15) : env(env)
    {
        BookPtr b = env.makeBook("Items", 10);
        SectionsPtr s = env.addSection(b, "Section", 10);
        int n = 0;
        for (QChar c : layout) {
            if (c == 'h')
                env.addHeadline(b, s, QStringLiteral("H%1").arg(n++), 10);
            else {
                // The position is also written into the content, so no two files of a page hold
                // the same bytes.
                env.addFile(b, s, QStringLiteral("F%1.pdf").arg(n), QByteArray("%PDF-") + QByteArray::number(n), 10);
                ++n;
            }
        }
        // From here on the fixture uses the book that `publish` returns, not the one built above,
        // so the permission and the section are set and taken there.
        book = env.publish(b);
        book->permission = permission;
        section = book->sections->front();
        env.openSection(section);
        model.setBottomModel(&bar);
    }
    ItemLogic &logic() { return model.logic(); }
    // Asks the host each time, because a reload after an upload replaces the book object.
    // `section` and `book` keep pointing at the objects opened first, which lets a test compare
    // old and new.
    SectionsPtr current() { return env.host().section(); }
    QStringList names()
    {
        QStringList out;
        for (const auto &item : current()->attachments) {
            QString name = item->file ? item->file->title.value_or(QString()) : item->headline->headlineTitle.value_or(QString());
            if (name.endsWith(QStringLiteral(".pdf"))) // fixture files are titled with their name
                name.chop(4);
            // A deleted entry stays in the list with status -1; the mark makes both its presence
            // and its place visible in the expected lists.
            if (item->status == -1)
                name += QStringLiteral("(x)");
            out << name;
        }
        return out;
    }
};
} // namespace

// Each case changes the permission, the export flag and the number of selected files, then reads
// the bar that `select` has updated.
TEST(ItemLogic, EditBarFlagsAndSelectAll)
{
    SectionEnv env;
    ItemPage page(env, "hffhf");
    auto &logic = page.logic();
    logic.edit();
    const auto files = page.model.shownFiles();
    ASSERT_EQ(files.size(), 3u);

    struct Case {
        int permission;
        bool canExport;
        int selected;
        bool del, copy, edit, exp, info;
    };
    // Two selected files leave only delete and copy on. The second and third cases differ in
    // `canExport` alone, and only the export flag follows it. With permission 1 a single selected
    // file offers nothing but info.
    for (const Case &c : {Case{3, true, 2, true, true, false, false, false}, Case{7, true, 1, true, true, true, true, true},
                          Case{7, false, 1, true, true, true, false, true}, Case{1, true, 1, false, false, false, false, true}}) {
        page.book->permission = c.permission;
        page.book->isCanExport = c.canExport;
        // Without this the files of the previous case would still be selected: the first case
        // leaves two, the second expects one. Each case then selects at least one file, so the
        // flags are computed under the new permission.
        page.model.selection.clear();
        for (int i = 0; i < c.selected; ++i)
            runTask(logic.select(files[i]));
        SCOPED_TRACE(testing::Message() << "permission " << c.permission << " selected " << c.selected);
        EXPECT_EQ(page.bar.delete_, c.del);
        EXPECT_EQ(page.bar.copy, c.copy);
        EXPECT_EQ(page.bar.edit, c.edit);
        EXPECT_EQ(page.bar.export_, c.exp);
        EXPECT_EQ(page.bar.info, c.info);
    }
    // Headlines are never selected; select-all takes the three files.
    page.model.selection.clear();
    // Entry 0 is the headline H0, the first "h" of the layout.
    runTask(logic.select(page.section->attachments[0]));
    EXPECT_TRUE(page.model.selection.empty());
    logic.selectAll();
    EXPECT_EQ(page.model.selection.size(), 3u);
    EXPECT_TRUE(page.model.getAppBarModel().allSelected);
    // `selectAll` is a toggle: called with everything selected, it empties the selection.
    logic.selectAll();
    EXPECT_TRUE(page.model.selection.empty());
}

// The order is checked twice: on the list in memory right after the change, and on the section
// reloaded once the upload is through.
TEST(ItemLogic, AddHeadlineAtTheTopRenumbersAndUploads)
{
    SectionEnv env;
    ItemPage page(env, "fff");
    page.logic().edit();
    // Forgets the requests made while the page was set up, so the count of one below belongs to
    // the added headline.
    env.server.clearRequests();
    Headline::Args args;
    args.bookId = page.book->id;
    args.sectionId = page.section->id;
    args.headlineTitle = QStringLiteral("Top");
    runTask(page.logic().addHeadline(Headline::create(args), 0));
    EXPECT_EQ(page.names(), QStringList({"Top", "F0", "F1", "F2"}));
    // Adding ends edit mode and leaves nothing selected.
    EXPECT_TRUE(page.model.isNormal());
    EXPECT_TRUE(page.model.selection.empty());
    env.expectItemOrder(page.current());
    env.settle();
    // The reload is recognised by object identity: the loaded book is no longer the one the page
    // was opened with. Only then does `current()` give the reloaded section.
    ASSERT_TRUE(waitUntil([&] { return env.loaded(*page.book->id) != page.book; }));
    EXPECT_EQ(env.server.requestCount("/api/uploadRepositoryItem"), 1);
    env.expectItemOrder(page.current());
    env.expectBothSidesAgree();
}

// Two stages: a delete whose upload is refused, then moves around the hidden entry, whose upload
// is accepted and finally removes it from the list.
TEST(ItemLogic, DeleteKeepsTheEntryInPlaceAndReorderAroundItKeepsIt)
{
    SectionEnv env;
    ItemPage page(env, "ffff");
    // A copy of the record, so its path and file name stay available for the checks whatever
    // happens to the list entry.
    const File gone = *page.section->attachments[1]->file;
    const QString key = FolvanexServer::storageKey(*gone.attachmentPath, *gone.originalFileName);
    ASSERT_TRUE(env.server.blob(key).has_value());
    // The server refuses the upload: its book still lists the file, so the
    // file must still be there.
    env.server.addFault("/api/uploadRepositoryItem", failing(500, 1000));
    runTask(page.logic().delete_({page.section->attachments[1]}));
    EXPECT_EQ(page.names(), QStringList({"F0", "F1(x)", "F2", "F3"}));
    env.expectItemOrder(page.section);
    // The local folder goes at once, while the stored file on the server waits for an accepted
    // upload. That is why the blob is still there below and no content deletion was requested.
    EXPECT_FALSE(QDir(*BookFolderTree::fileFolder(*gone.attachmentPath)).exists());
    env.settle();
    EXPECT_TRUE(env.server.blob(key).has_value());
    EXPECT_EQ(env.server.requestCount("/api/deleteRepositoryContent"), 0);
    // From here uploads are accepted again, which the reorder at the end needs.
    env.server.clearFaults();

    // Reordering the shown items moves around the hidden one, which keeps
    // its place.
    ItemModel &model = page.model;
    model.logic().reorder();
    // Indexes count shown entries only, and the target is the index after the move. Shown index 2
    // is F3, although F3 is at position 3 of the whole list.
    model.logic().moveItem(2, 0); // shown: F0 F2 F3 -> F3 F0 F2
    EXPECT_EQ(page.names(), QStringList({"F3", "F0", "F1(x)", "F2"}));
    model.logic().moveItem(0, 2); // to the end: after the last shown entry
    EXPECT_EQ(page.names(), QStringList({"F0", "F1(x)", "F2", "F3"}));
    // Repeats the first move, so the order that gets saved is F3 F0 F1(x) F2 and differs from the
    // stored one.
    model.logic().moveItem(2, 0);
    // The failed upload above has already reloaded the book once: wait for
    // the reload that follows this change's upload.
    const BookPtr beforeReorder = env.loaded(*page.book->id);
    model.logic().reorderDone();
    env.settle();
    ASSERT_TRUE(waitUntil([&] { return env.loaded(*page.book->id) != beforeReorder; }));
    env.expectItemOrder(page.current());
    EXPECT_EQ(page.names(), QStringList({"F3", "F0", "F2"})); // reloaded after the upload was accepted
    env.expectBothSidesAgree();
}

// The item page uploads the book it holds in memory, where a deleted item
// stays (status -1) until the server has taken the book without it. The
// uploaded book must leave it out: once the server accepts that upload the
// item's stored file is deleted, and a book still listing the item would
// name a file that exists nowhere, for good.
TEST(ItemLogic, ADeletedItemLeavesTheUploadedBookWhateverTheServerAnswers)
{
    enum class Answer { Accepted, Refused, Conflict };
    struct Case {
        const char *name;
        Answer answer;
    };
    for (const Case &c : {Case{"accepted", Answer::Accepted}, Case{"refused: read-only now", Answer::Refused},
                          Case{"conflict: changed on the server meanwhile", Answer::Conflict}}) {
        SCOPED_TRACE(c.name);
        // A new environment for each answer, so rights, server book and toast count start afresh.
        SectionEnv env;
        // Bob's book, shared with Ann for editing.
        BookPtr book = env.makeBook("Shared", 10, env.otherId);
        SectionsPtr section = env.addSection(book, "Section", 10);
        AttachmentsPtr gone = env.addFile(book, section, "gone.pdf", "%PDF-gone", 10);
        AttachmentsPtr kept = env.addFile(book, section, "kept.pdf", "%PDF-kept", 10);
        env.shareFromOther(book);
        // The page works on books read back from the local database, so the objects built above
        // are not the ones that are open.
        env.host().ownBooks = env.localBooks();
        env.host().ownBookId = book->id;
        env.openSection(section);
        const BookPtr open = env.host().book();
        const QString key = FolvanexServer::storageKey(*gone->file->attachmentPath, *gone->file->originalFileName);
        ASSERT_TRUE(env.server.blob(key).has_value());

        QString bobs; // a section Bob added on the server meanwhile
        if (c.answer == Answer::Refused) {
            // The right is lowered on the server only after Ann has the book, so her page still
            // lets her delete and the refusal comes with the upload.
            env.repo.share(*book->id, env.userId, SyncRepository::kRead);
        } else if (c.answer == Answer::Conflict) {
            // Bob's change is made on a fresh copy of the server's book and stored under his id.
            // Ann's open book knows nothing of it, which makes her upload a conflict.
            BookPtr server = Book::fromJson(env.repo.book(*book->id));
            bobs = *env.addSection(server, "From Bob", 50)->id;
            env.serverPut(server, env.otherId);
        }
        ItemModel model(env.sections);
        const auto &items = env.host().section()->attachments;
        // Matched by id, since the open section holds its own entry objects and `gone` belongs to
        // the book built above.
        const auto target = std::find_if(items.begin(), items.end(), [&](const AttachmentsPtr &a) { return a->id == gone->id; });
        ASSERT_NE(target, items.end());
        runTask(model.logic().delete_({*target}));
        env.settle();
        // In all three cases the open book is replaced in the end, so this wait serves the refusal
        // as well as the accepted uploads.
        ASSERT_TRUE(waitUntil([&] { return env.host().book() != open; }));

        const Json onServer = env.repo.book(*book->id);
        EXPECT_TRUE(SyncEnv::lists(onServer, *kept->id));
        if (c.answer == Answer::Refused) {
            // The server's book stands, with its file; the item is back here.
            EXPECT_EQ(env.plainToasts, 1); // "Uneditable"
            EXPECT_TRUE(SyncEnv::lists(onServer, *gone->id));
            EXPECT_TRUE(env.server.blob(key).has_value());
            // Status 0 shows that the local row lost its deletion mark.
            EXPECT_EQ(env.queryLocal("SELECT status FROM Attachment WHERE id = ?", {*gone->id}).toInt(), 0);
            // The checks below hold only where the server took the book without the item.
            continue;
        }
        EXPECT_FALSE(SyncEnv::lists(onServer, *gone->id));
        // The stored file is deleted after the upload is accepted, so its absence is waited for
        // rather than expected at once.
        EXPECT_TRUE(waitUntil([&] { return !env.server.blob(key).has_value(); }));
        EXPECT_EQ(env.queryLocal("SELECT COUNT(*) FROM Attachment WHERE id = ?", {*gone->id}).toInt(), 0);
        if (c.answer == Answer::Conflict) {
            // Resolving the conflict must keep both changes: Ann's deletion, checked above, and
            // Bob's new section.
            EXPECT_TRUE(SyncEnv::lists(onServer, bobs));
        }
        env.expectBothSidesAgree();
    }
}

// Moves change the list in memory straight away; cancelling has to bring back the order from
// before `reorder`.
TEST(ItemLogic, ReorderCancelRestoresTheStoredOrder)
{
    SectionEnv env;
    ItemPage page(env, "fhf");
    page.logic().reorder();
    // F0 goes from index 0 to the last place, past the headline, which counts as a shown entry
    // like a file.
    page.logic().moveItem(0, 2);
    EXPECT_EQ(page.names(), QStringList({"H1", "F2", "F0"}));
    page.logic().reorderCancel();
    EXPECT_EQ(page.names(), QStringList({"F0", "H1", "F2"}));
    env.expectItemOrder(page.section);
}

TEST(ItemLogic, DroppedFilesGoToTheEndWithoutUploadAndUnknownOnesAreReported)
{
    SectionEnv env;
    ItemPage page(env, "fh");
    const QString pdf = env.outsideFile("drop/Report.v2.pdf", "%PDF-report");
    const QString other = env.outsideFile("drop/archive.zzqx", "zz");
    env.server.clearRequests();
    // Each dropped file is a path with an optional size. The call returns the paths it did not
    // add, here the one with the unknown extension.
    const QStringList skipped = runTask(page.logic().onDragDone({{pdf, 1234}, {other, std::nullopt}}));
    EXPECT_EQ(skipped, QStringList({other}));
    EXPECT_EQ(page.names(), QStringList({"F0", "H1", "Report.v2"}));
    const auto &added = page.section->attachments.back()->file;
    EXPECT_EQ(added->originalFileName, "Report.v2.pdf");
    // The size shown is the one passed with the drop: the file itself has 11 bytes, not 1234.
    EXPECT_EQ(added->fileSize, FormatUtil::getSizeFormat(1234));
    // `value_or(true)` makes an unset flag fail too: the record must say outright that it is not
    // uploaded.
    EXPECT_FALSE(added->isUploaded.value_or(true));
    EXPECT_EQ(page.section->attachments.back()->status, 1);
    EXPECT_EQ(SyncEnv::readLocal(*added), QByteArray("%PDF-report"));
    env.expectItemOrder(page.section);
    env.settle();
    EXPECT_EQ(env.server.requestCount("/api/getUploadRepositoryContentUrl"), 0);
}

TEST(ItemLogic, ImportedFilesAreAddedOnlyOnceCopiedAndThenUploaded)
{
    SectionEnv env;
    ItemPage page(env, "ff");
    // A folder whose name is the picked file's name plus more: the source is
    // the picked path as a whole.
    const QString decoy = env.outsideFile("d/a.pdf", "%PDF-decoy");
    const QString picked = env.outsideFile("d/a.pdf.old/a.pdf", "%PDF-picked");
    (void)decoy;
    const QString missing = env.home.path() + "/outside/none.pdf";
    // The position is the place in the list for the picked file: 1 puts it between F0 and F1. The
    // missing file is reported back and leaves no entry.
    const QStringList skipped = runTask(page.logic().importFiles({picked, missing}, 1));
    EXPECT_EQ(skipped, QStringList({missing}));
    EXPECT_EQ(page.names(), QStringList({"F0", "a", "F1"}));
    const FilePtr file = page.section->attachments[1]->file;
    EXPECT_EQ(SyncEnv::readLocal(*file), QByteArray("%PDF-picked"));
    env.expectItemOrder(page.section);
    env.settle();
    // `file` is the record already in the list; the finished upload sets the flag on that same
    // object.
    ASSERT_TRUE(waitUntil([&] { return file->isUploaded.value_or(false); }));
    EXPECT_EQ(env.server.blob(FolvanexServer::storageKey(*file->attachmentPath, *file->originalFileName)),
              QByteArray("%PDF-picked"));

    // A file record whose content is not in place is refused.
    File::Args args;
    args.bookId = page.book->id;
    args.sectionId = page.section->id;
    args.originalFileName = QStringLiteral("ghost.pdf");
    FilePtr ghost = File::create(args);
    // The path is filled in, so the record names a proper place and only the content is lacking
    // there.
    ghost->attachmentPath = *BookFolderTree::attachmentPath(*page.book->id, *page.section->id, *ghost->id);
    EXPECT_FALSE(runTask(page.logic().addFile(ghost, 0)));
}

TEST(ItemLogic, RenameAndHeadlineEditStampTheSectionAndBook)
{
    SectionEnv env;
    ItemPage page(env, "fh");
    const QString before = page.section->updateTime.value_or(QString());
    page.section->attachments[0]->file->title = QStringLiteral("Renamed");
    runTask(page.logic().saveAttach(page.section->attachments[0]));
    EXPECT_NE(page.section->updateTime, before);
    // Saving an entry gives the section and its book the same new time.
    EXPECT_EQ(page.book->updateTime, page.section->updateTime);
    EXPECT_EQ(runTask(SQLIteService::getInstance().getFileFromId(*page.section->attachments[0]->id))->title, "Renamed");

    HeadlinePtr headline = page.section->attachments[1]->headline;
    headline->headlineTitle = QStringLiteral("New headline");
    runTask(page.logic().editHeadline(headline));
    EXPECT_EQ(runTask(SQLIteService::getInstance().getHeadlineFromId(*headline->id))->headlineTitle, "New headline");
    env.settle();
    ASSERT_TRUE(waitUntil([&] { return env.loaded(*page.book->id) != page.book; }));
    env.expectBothSidesAgree();
}

TEST(ItemLogic, ExportCopiesUnderFreeSafeNames)
{
    SectionEnv env;
    ItemPage page(env, "ff");
    const QString folder = env.home.path() + "/export";
    QDir().mkpath(folder);
    {
        // The inner block closes the file, so its bytes are on disk before the export looks at the
        // folder.
        QFile taken(folder + "/F0.pdf");
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("keep me");
    }
    // An empty answer means that no folder was chosen; the export then returns this text instead
    // of a path.
    env.host().chooseFolder = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    EXPECT_EQ(runTask(page.logic().export_()), "Wrong Path");

    env.host().chooseFolder = [folder]() -> QCoro::Task<std::optional<QString>> { co_return folder; };
    page.logic().edit();
    page.logic().selectAll();
    EXPECT_EQ(runTask(page.logic().export_()), folder);
    QFile kept(folder + "/F0.pdf");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    // F0.pdf is taken, so the export goes to the next free number. The folder ends up with three
    // files: the old F0.pdf, F0(1).pdf and F1.pdf.
    EXPECT_TRUE(QFileInfo::exists(folder + "/F0(1).pdf"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/F1.pdf"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 3); // no temporary file left

    // A file whose content is gone is named, not counted as saved.
    for (const auto &item : page.model.section()->attachments) {
        if (item->file && item->file->originalFileName == QStringLiteral("F1.pdf")) {
            ASSERT_TRUE(QFile::remove(*BookFolderTree::filePath(*item->file->attachmentPath, "F1.pdf")));
        }
    }
    ASSERT_EQ(page.model.selection.size(), 2u); // still both selected
    EXPECT_EQ(runTask(page.logic().export_()), QStringLiteral("Could not export: F1.pdf"));
    // One failure does not stop the rest: F0 is exported again, now as (2), because F0.pdf and
    // F0(1).pdf both exist.
    EXPECT_TRUE(QFileInfo::exists(folder + "/F0(2).pdf"));
}

TEST(ItemLogic, ExportNeverWritesThroughALinkOfTheName)
{
    SectionEnv env;
    ItemPage page(env, "f");
    const QString folder = env.home.path() + "/export";
    const QString outside = env.home.path() + "/outside";
    QDir().mkpath(folder);
    QDir().mkpath(outside);
    // The link's target does not exist, so `QFileInfo::exists` on the link says false. A check by
    // that alone would take the name as free, and writing to it would create the file outside the
    // folder.
    ASSERT_TRUE(QFile::link(outside + "/landed.pdf", folder + "/F0.pdf"));
    env.host().chooseFolder = [folder]() -> QCoro::Task<std::optional<QString>> { co_return folder; };
    page.logic().edit();
    page.logic().selectAll();
    EXPECT_EQ(runTask(page.logic().export_()), folder);
    EXPECT_TRUE(QFileInfo(folder + "/F0(1).pdf").isFile());
    EXPECT_FALSE(QFileInfo::exists(outside + "/landed.pdf"));
    EXPECT_TRUE(QFileInfo(folder + "/F0.pdf").isSymLink());
}

TEST(ItemLogic, PageClosesWhenTheBookGoes)
{
    SectionEnv env;
    ItemPage page(env, "f");
    // Set up before the refresh, so that the single close request is counted.
    QSignalSpy closing(&page.model, &ItemModel::closeRequested);
    env.host().ownBooks.clear();
    page.model.refresh();
    // With the book gone, `book()` and `section()` still return objects with these titles, so
    // callers can read them without a null check.
    EXPECT_EQ(page.model.book()->title(), "Invalid Book");
    EXPECT_EQ(page.model.section()->title, "Invalid Section");
    EXPECT_EQ(closing.count(), 1);
}
