// The hidden consistency check of the information dialog against the
// loopback server's stored files: what counts as a difference, what Fix
// does with each kind of difference, and a listing that fails.

#include "booklist/info_env.h"

#include "app/booklist/info_dialog.h"
#include "library/info_consistency_check.h"
#include "app/booklist/info_dialog_state.h"
#include "server/repository_listing.h"

#include <QPushButton>

namespace {
using Repair = InfoConsistencyCheck::Repair;

// A book of two sections with one file each, on both sides, every record
// keeping the digest of its content.
BookPtr publishedBook(InfoEnv &env)
{
    // The loops below give every file record the digest of the bytes now on disk, so any
    // difference a check reports later comes from what the test itself changed.
    BookPtr book = env.publish(env.bookWithSections("Checked", 2));
    env.settle();
    for (const SectionsPtr &section : *book->sections)
        for (const AttachmentsPtr &item : section->attachments) {
            // The digest goes into the File object the test holds and, through setFileMd5, into
            // the stored row, so both carry the same value.
            item->file->md5 = InfoEnv::md5(SyncEnv::readLocal(*item->file));
            runTask(SQLIteService::getInstance().setFileMd5(*item->id, *item->file->md5));
        }
    // Requests made while publishing leave the log here, so the counts a test reads later start
    // from zero.
    env.server.clearRequests();
    return book;
}

// A section index that is out of range throws through at(), but front() needs a section with at
// least one item; publishedBook gives each section exactly one.
FilePtr fileOf(const BookPtr &book, int section)
{
    return book->sections->at(size_t(section))->attachments.front()->file;
}

// Starts a check and waits until the state leaves checking. Should the wait end without that,
// checking itself is returned and fails the caller's comparison; an unset state comes back as 0.
int checkedState(InfoDialogState &state)
{
    state.checkNow();
    waitUntil([&] { return state.checkState != InfoDialogState::checking; });
    return state.checkState.value_or(0);
}
} // namespace

TEST(RepositoryListing, KeysFilesByTheirFolderWithTheItemsOwnFileFirst)
{
    const QString folder = QStringLiteral("B_book/S_section/F_file/");
    // The last key belongs to another book, so asking for B must give three entries from these
    // four keys.
    const QStringList keys{folder + "Deck.pdf", folder + "Deck.pptx", QStringLiteral("B/Cover.png"),
                           QStringLiteral("C_book/S_section/G_file/a.txt")};
    // The callback answers each key with the key itself, so the quoted etag of an entry tells
    // which file it was taken from.
    const Json list = repositoryListing(keys, QStringLiteral("B"), [](const QString &key) { return key.toUtf8(); });
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]["filePath"], "B/");
    // Both Deck files share one folder and so one filePath. The pptx has to come before the pdf
    // although its key is later in the input.
    EXPECT_EQ(list[1]["filePath"], folder.toStdString());
    EXPECT_EQ(list[1]["etag"], "\"" + (folder + "Deck.pptx").toStdString() + "\""); // not its rendition
    EXPECT_EQ(list[2]["fileName"], "Deck.pdf");
}

TEST(ConsistencyCheck, FindsEachKindOfDifferenceAndFixRepairsItTheSafeWay)
{
    struct Case {
        const char *name;
        // Changes one side of the first file; answers what each side must
        // hold after Fix.
        std::function<void(InfoEnv &, BookPtr &)> change;
        // Whether the local bytes still hash to the record's md5 when the check runs.
        bool localMatchesRecord;
        // Whether the listing still has an etag for the file; false only where the case deletes it
        // from the server.
        bool onServer;
        int permission;
        Repair repair;
    };
    // The lambdas capture this by reference, so it has to be declared before the cases and outlive
    // them.
    const QByteArray broken("bytes that went wrong");
    const std::vector<Case> cases{
        {"local copy differs from its record: the server's comes down",
         [&](InfoEnv &, BookPtr &book) { InfoEnv::writeFile(*fileOf(book, 0), broken); }, false, true, 15,
         Repair::download},
        {"server copy differs, local matches its record: it goes up",
         [&](InfoEnv &env, BookPtr &book) {
             const File &f = *fileOf(book, 0);
             // Writes into the server's store directly instead of uploading, so the local copy and
             // its record still agree with each other.
             env.server.putBlob(FolvanexServer::storageKey(*f.attachmentPath, *f.originalFileName), broken);
         },
         true, true, 15, Repair::upload},
        {"server lacks the file, local matches its record: it goes up",
         [&](InfoEnv &env, BookPtr &book) {
             runTask(ApiService::_getInstance().deleteFile(
                 SynchronizationService::getAttachementUploadFilePath(*fileOf(book, 0)), env.userId));
         },
         true, false, 15, Repair::upload},
        {"server copy differs in a book the user may only read: the server's comes down",
         [&](InfoEnv &env, BookPtr &book) {
             const File &f = *fileOf(book, 0);
             env.server.putBlob(FolvanexServer::storageKey(*f.attachmentPath, *f.originalFileName), broken);
         },
         true, true, 1, Repair::download},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own environment, so what one repair leaves behind cannot influence
        // the next.
        InfoEnv env;
        BookPtr book = publishedBook(env);
        book->permission = c.permission;
        const FilePtr file = fileOf(book, 0);
        // Read before the change, because these are the bytes an upload has to bring back on the
        // server.
        const QByteArray original = SyncEnv::readLocal(*file);
        c.change(env, book);

        InfoDialogState state(book);
        ASSERT_EQ(checkedState(state), InfoDialogState::differences);
        ASSERT_EQ(state.corruptedFiles.size(), 1u); // the second file matches
        const auto &finding = state.corruptedFiles.front();
        // This compares pointers: the finding refers to the book's own File object, not to an
        // equal copy of it.
        EXPECT_EQ(finding.item->file, file);
        EXPECT_EQ(finding.localMatchesRecord, c.localMatchesRecord);
        EXPECT_EQ(finding.serverEtag.has_value(), c.onServer);

        // Despite its name this runs whichever repair a finding needs, downloads included. The
        // state and lastRepairs are read straight after it without a wait, so both must be set
        // before it returns, while the bytes may still be on their way.
        state.uploadFiles();
        EXPECT_EQ(state.checkState, InfoDialogState::repaired);
        EXPECT_EQ(state.lastRepairs, std::vector<Repair>{c.repair});
        EXPECT_TRUE(waitUntil([&] { return SyncEnv::readLocal(*file) == env.serverBytes(*file); }));
        // Agreement may be reached while other work is still queued; settling first makes the
        // comparison below hold for the final bytes.
        env.settle();
        const QByteArray local = SyncEnv::readLocal(*file);
        const QByteArray stored = env.serverBytes(*file);
        EXPECT_EQ(local, stored); // both sides agree again
        if (c.repair == Repair::upload) {
            EXPECT_EQ(stored, original);
        } else {
            // A download takes whatever the server holds. With permission 15 only the local copy
            // was damaged (15 & 2 is 2), so the original returns; with permission 1 the server's
            // was (1 & 2 is 0), so the broken bytes arrive.
            EXPECT_EQ(local, c.permission & 2 ? original : broken);
        }
        // A second check finds nothing.
        EXPECT_EQ(checkedState(state), InfoDialogState::noDifferences);
    }
}

TEST(ConsistencyCheck, AFileNoSideCanVouchForIsLeftAlone)
{
    // The local copy differs from its record and the server has none: there
    // is nothing trustworthy to restore, so Fix sends nothing anywhere.
    InfoEnv env;
    BookPtr book = publishedBook(env);
    const FilePtr file = fileOf(book, 1);
    runTask(ApiService::_getInstance().deleteFile(SynchronizationService::getAttachementUploadFilePath(*file), env.userId));
    InfoEnv::writeFile(*file, "damaged");
    InfoDialogState state(book);
    ASSERT_EQ(checkedState(state), InfoDialogState::differences);
    // Cleared after the check, so the request count below covers Fix alone.
    env.server.clearRequests();
    state.uploadFiles();
    // Anything Fix had queued has run by now; without this a count of zero could simply be read
    // too early.
    env.settle();
    // A finding that gets no repair still has its entry in the list, as Repair::none.
    EXPECT_EQ(state.lastRepairs, std::vector<Repair>{Repair::none});
    EXPECT_EQ(env.server.requestCount("/api/getUploadRepositoryContentUrl"), 0);
    EXPECT_EQ(SyncEnv::readLocal(*file), "damaged");
}

TEST(ConsistencyCheck, ARestoreThatCannotCompleteKeepsTheLocalCopy)
{
    struct Case {
        const char *name;
        std::function<void(InfoEnv &, const File &)> fail;
    };
    const std::vector<Case> cases{
        {"no download address", [](InfoEnv &env, const File &) {
             FolvanexServer::Fault fault = failing(500);
             // Several failures are queued so that a repeated request fails too.
             fault.times = 5;
             env.server.addFault("/api/getDownloadRepositoryContentUrl", fault);
         }},
        {"the server's copy changed since the listing", [](InfoEnv &env, const File &f) {
             // The etag passed to the restore was computed before this, so the server now holds
             // bytes that the etag does not describe, and they must not replace the local file.
             env.server.putBlob(FolvanexServer::storageKey(*f.attachmentPath, *f.originalFileName), "newer");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InfoEnv env;
        BookPtr book = publishedBook(env);
        const FilePtr file = fileOf(book, 0);
        // The etag as a listing carries it, the digest in quotes. It is taken before the local
        // damage, while the local bytes still equal the server's.
        const QString etag = QLatin1Char('"') + InfoEnv::md5(SyncEnv::readLocal(*file)) + QLatin1Char('"');
        InfoEnv::writeFile(*file, "local damage");
        c.fail(env, *file);
        EXPECT_FALSE(runTask(InfoConsistencyCheck::restoreFromServer(file, etag, env.userId)));
        EXPECT_EQ(SyncEnv::readLocal(*file), "local damage");
        const QString folder = *BookFolderTree::fileFolder(*file->attachmentPath);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{*file->originalFileName}); // nothing left beside it
    }
}

TEST(ConsistencyCheck, AFailedListingIsAFailedCheckThatChangesNothing)
{
    for (const bool drop : {false, true}) {
        SCOPED_TRACE(drop ? "dropped" : "status 500");
        InfoEnv env;
        BookPtr book = publishedBook(env);
        const QByteArray before = env.serverBytes(*fileOf(book, 0));
        FolvanexServer::Fault fault = drop ? dropping() : failing(500);
        fault.times = 5; // past any retry of the HTTP layer
        env.server.addFault("/api/listRepositoryContents", fault);
        InfoDialog dialog(book);
        // The flag stands in for the ten taps and is set before initList, so the rows are built
        // with it on.
        dialog.state().showConsistencyCheck = true;
        dialog.initList();
        dialog.checkNowButton()->click();
        ASSERT_TRUE(waitUntil([&] { return dialog.state().checkState != InfoDialogState::checking; }));
        EXPECT_EQ(dialog.state().checkState, InfoDialogState::failed);
        EXPECT_TRUE(dialog.state().corruptedFiles.empty());
        EXPECT_TRUE(dialog.fixButton()->isHidden());
        EXPECT_FALSE(dialog.checkNowButton()->isHidden()); // it can be tried again
        EXPECT_EQ(dialog.checkStatusText(), InfoDialogState::checkText(InfoDialogState::failed));
        env.settle();
        EXPECT_EQ(env.server.requestCount("/api/getUploadRepositoryContentUrl"), 0);
        EXPECT_EQ(env.serverBytes(*fileOf(book, 0)), before);

        // Once the server answers again the same check succeeds.
        env.server.clearFaults();
        // The same state object is used again, so a failed check must not block or colour the next
        // one.
        EXPECT_EQ(checkedState(dialog.state()), InfoDialogState::noDifferences);
    }
}

TEST(ConsistencyCheck, OnlyABookIsCheckedOtherKindsDoNotHangInChecking)
{
    InfoEnv env;
    BookPtr book = env.bookWithSections("Kinds", 1);
    auto question = std::make_shared<PublishedQuestionBook>();
    question->id = FormatUtil::getUUID();
    const std::vector<InfoObject> objects{book->sections->front(), book->sections->front()->attachments.front(),
                                          question};
    for (const InfoObject &object : objects) {
        InfoDialogState state(object);
        SCOPED_TRACE(dataTypeText(state.data.type).toStdString());
        // These kinds need a final state of their own; left in checking, they would keep
        // checkedState waiting.
        EXPECT_EQ(checkedState(state), InfoDialogState::notApplicable);
    }
    EXPECT_EQ(env.server.requestCount("/api/listRepositoryContents"), 0);
}

TEST(ConsistencyCheck, TheDialogRevealsTheCheckAfterTenTapsAndRunsItsRow)
{
    InfoEnv env;
    BookPtr book = publishedBook(env);
    InfoEnv::writeFile(*fileOf(book, 1), "changed here");
    // The task ends only when the dialog closes, so it is started here and its result looked at
    // later; waiting for it now would never reach the clicks below.
    auto result = startTask(InfoDialog::openBook(book));
    auto *dialog = env.waitForDialog<InfoDialog>();
    ASSERT_NE(dialog, nullptr);
    QApplication::processEvents();
    EXPECT_FALSE(dialog->checkBlock()->isVisible());
    // Clicks in direct succession stay within the gap of 1000 that the tap counter allows.
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(dialog->preview(), Qt::LeftButton);
    EXPECT_TRUE(dialog->checkBlock()->isVisible());
    EXPECT_EQ(dialog->checkStatusText(), QString());

    dialog->checkNowButton()->click();
    // Read without waiting, so the click itself must switch the text and hide the button before
    // any answer arrives.
    EXPECT_EQ(dialog->checkStatusText(), "Checking");
    EXPECT_TRUE(dialog->checkNowButton()->isHidden());
    ASSERT_TRUE(waitUntil([&] { return dialog->fixButton()->isVisible(); }));
    EXPECT_EQ(dialog->checkStatusText(), "Found some several corrupted files");
    dialog->checkCancelButton()->click();
    EXPECT_EQ(dialog->state().checkState, InfoDialogState::cancelled);
    EXPECT_FALSE(dialog->checkNowButton()->isHidden());

    // Cancelling dropped the offer to fix, so a new check has to find the difference again.
    dialog->checkNowButton()->click();
    ASSERT_TRUE(waitUntil([&] { return dialog->fixButton()->isVisible(); }));
    dialog->fixButton()->click();
    EXPECT_EQ(dialog->checkStatusText(), "Some section is recovered");
    // The text already says recovered while the download may still be running, so the bytes are
    // waited for separately.
    EXPECT_TRUE(waitUntil([&] { return SyncEnv::readLocal(*fileOf(book, 1)) == env.serverBytes(*fileOf(book, 1)); }));
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return result->done; }));
}
