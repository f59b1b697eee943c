/*
 * Exercises BookDuplicator::duplicate on real files in a temporary home. The fixture builds a
 * source book in memory and writes its contents to disk through BookFolderTree paths, so a test
 * can change one detail and then duplicate. The copy is compared with the source twice over: as
 * records, for ids, owner, status and creator, and as bytes on disk. Given a FileCopies list, the
 * duplicator leaves the copying to FileCopyJob, which the last test runs with a fault, with a
 * cancel flag and to completion.
 */
#include "books/book_duplicator.h"

#include "account/user_bean.h"
#include "books/book_folder_tree.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/map_view_config_model.h"
#include "account/record_context.h"
#include "books/sections.h"
#include "books/map_view.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "base/file_copy_job.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "support/test_core.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace {

// A file that cannot be opened reads as empty, just like a file without bytes. Comparisons
// therefore use non-empty contents, and absence is checked with QFileInfo::exists instead.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE needs a void function. A failed assertion leaves this helper
// but does not stop the caller, which goes on with the failure recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // QFile::open creates no folders, so the parents have to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// A source book written by another user, with a deleted section, a deleted
// item, files of several types, a headline, a cover and a map view.
class BookDuplicatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The copier's name must differ from the "Orig Author" set below, or the tests could not
        // tell a copied creator from a newly assigned one.
        core.user = UserBean(UserBean::Args{.firstName = QStringLiteral("Mia"), .lastName = QStringLiteral("Copy"),
                                            .userId = QStringLiteral("me-1")});

        Book::Args args;
        args.title = QStringLiteral("Original");
        args.subtitle = QStringLiteral("sub");
        args.userId = QStringLiteral("me-1");
        args.accessCode = QStringLiteral("CODE");
        args.defaultCover = QStringLiteral("cover3");
        args.manualOrder = 4;
        source = Book::create(args);
        // The signed-in user holds this book but does not own it. Together with the low permission
        // and the export ban below, this gives the duplicator values it has to replace: the copy
        // is expected with owner me-1, permission 15 and export allowed.
        source->ownerId = QStringLiteral("someone-else");
        source->creatorFirstName = QStringLiteral("Orig");
        source->creatorLastName = QStringLiteral("Author");
        source->permission = 1;
        source->isCanExport = false;
        source->isCanSync = false;
        // The cover is copied on the strength of this time, not because the file exists;
        // NoCoverIsCopiedWithoutACoverTime resets it and leaves the file in place.
        source->coverUpdateTime = FormatUtil::getTimeFormat();
        writeFile(source->cover(), "cover bytes");

        kept = addSection(QStringLiteral("Kept"), 0);
        kept->bookMarkColor = QStringLiteral("FF00FF00");
        kept->webUrl = QStringLiteral("https://example.com/");
        deleted = addSection(QStringLiteral("Deleted"), -1);
        // The name has two dots on purpose. Only the last suffix is exchanged, so the rendition
        // written next is report.v2.pdf.
        word = addFile(kept, QStringLiteral("report.v2.docx"), QStringLiteral("Word"), "docx bytes");
        writeFile(BookFolderTree::pdfRenditionPath(*word->file->attachmentPath, *word->file->originalFileName).value(),
                  "rendition");
        plain = addFile(kept, QStringLiteral("notes.txt"), QStringLiteral("Text"), "text bytes");
        // Has the name a rendition of notes.txt would have, but stands beside a text file, so the
        // duplicator must judge by the file's type and not by finding a matching PDF.
        writeFile(BookFolderTree::fileFolder(*plain->file->attachmentPath).value() + QStringLiteral("/notes.pdf"),
                  "not a rendition");
        // The braces give a null QByteArray, for which addFile writes nothing: the record exists
        // while its content is absent from the disk.
        missing = addFile(kept, QStringLiteral("missing.mp4"), QStringLiteral("Video"), {});
        // The status is set after the content was written, so the item's absence from the copy can
        // only come from its status and not from a missing file.
        addFile(kept, QStringLiteral("removed.png"), QStringLiteral("Image"), "gone")->status = -1;
        addFile(deleted, QStringLiteral("in-deleted.png"), QStringLiteral("Image"), "gone");

        // An item and its headline share one id, which the copy has to keep up with its new ids.
        // This item is appended last, and the first test finds it again with back().
        auto headlineItem = Attachments::create(Attachments::Args{.bookId = source->id, .sectionId = kept->id});
        headlineItem->headline = Headline::create(Headline::Args{.bookId = source->id,
                                                                 .headlineDescription = QStringLiteral("desc"),
                                                                 .headlineTitle = QStringLiteral("Head"),
                                                                 .id = headlineItem->id,
                                                                 .sectionId = kept->id});
        headlineItem->headline->headlineColor = QStringLiteral("red");
        headlineItem->status = 0;
        kept->attachments.push_back(headlineItem);
    }

    TestCore core;

    // The order is the number of sections before the push, so Kept gets 0 and Deleted gets 1. The
    // returned pointer refers to the section held by the book, so later changes through it change
    // the source.
    SectionsPtr addSection(const QString &title, int status)
    {
        auto section = Sections::create(Sections::Args{.bookId = source->id, .bookTitle = source->title(),
                                                       .manualOrder = int(source->sections->size()),
                                                       .title = title});
        section->creatorFirstName = QStringLiteral("Orig");
        section->status = status;
        source->sections->push_back(section);
        return section;
    }

    // Builds the item, its file record under the same id and, unless the content is null, the file
    // on disk. The path is made from the ids of book, section and item, so all three must be set
    // before. The item starts with status 0, which lets the tests see the duplicator raise it to
    // 1.
    AttachmentsPtr addFile(const SectionsPtr &section, const QString &name, const QString &type,
                           const QByteArray &content)
    {
        auto item = Attachments::create(Attachments::Args{.bookId = source->id,
                                                          .manualOrder = int(section->attachments.size()),
                                                          .sectionId = section->id,
                                                          .sectionTitle = section->title});
        item->status = 0;
        item->file = File::create(File::Args{
            .attachmentPath = BookFolderTree::attachmentPath(*source->id, *section->id, *item->id).value(),
            .attachmentType = type,
            .bookId = source->id,
            .fileSize = QStringLiteral("1.0KB"),
            .fileUpdateTime = QStringLiteral("2024-01-01T00:00:00.000000Z"),
            .id = item->id,
            .isUploaded = true,
            .originalFileName = name,
            .previewTitle = name,
            .sectionId = section->id,
            .title = QStringLiteral("title of ") + name});
        item->file->md5 = QStringLiteral("0123456789abcdef0123456789abcdef");
        // Tests for null, not for empty: an empty but non-null array would still create a file of
        // no bytes.
        if (!content.isNull())
            writeFile(BookFolderTree::filePath(*item->file->attachmentPath, name).value(), content);
        section->attachments.push_back(item);
        return item;
    }

    // As a member it is constructed before SetUp writes the first file, and it lives until the
    // test body and TearDown are done.
    TempHome home;
    BookPtr source;
    SectionsPtr kept, deleted;
    AttachmentsPtr word, plain, missing;
};

// Without a FileCopies argument the duplicator has finished its copying when it returns, so
// records and folders can be checked at once.
TEST_F(BookDuplicatorTest, TheCopyHasNewIdsTheSignedInOwnerAndOnlyLiveContent)
{
    const BookPtr copy = BookDuplicator::duplicate(*source);

    EXPECT_NE(copy->id, source->id);
    EXPECT_EQ(copy->title(), QStringLiteral("Original"));
    EXPECT_EQ(copy->bookDescription, QStringLiteral("sub"));
    EXPECT_EQ(copy->userId, QStringLiteral("me-1"));
    EXPECT_EQ(copy->ownerId, QStringLiteral("me-1"));
    EXPECT_EQ(copy->accessCode, QStringLiteral("CODE"));
    EXPECT_EQ(copy->defaultCover, QStringLiteral("cover3"));
    EXPECT_EQ(copy->manualOrder, 4);
    EXPECT_FALSE(copy->isCanSync);
    EXPECT_EQ(copy->coverUpdateTime, source->coverUpdateTime);
    // The book keeps its creator; its sections and items get the copier's.
    EXPECT_EQ(copy->creatorFirstName, QStringLiteral("Orig"));
    EXPECT_EQ(copy->creatorLastName, QStringLiteral("Author"));
    EXPECT_EQ(copy->permission, 15);
    EXPECT_TRUE(copy->isCanExport);
    EXPECT_TRUE(copy->download);
    EXPECT_EQ(copy->newBook, 0);

    // Deleted has status -1 and is dropped, leaving one of two sections. ASSERT is used since
    // front() on an empty list would be undefined.
    ASSERT_EQ(copy->sections->size(), 1u);
    const SectionsPtr section = copy->sections->front();
    EXPECT_NE(section->id, kept->id);
    EXPECT_EQ(section->bookId, copy->id);
    EXPECT_EQ(section->title, QStringLiteral("Kept"));
    EXPECT_EQ(section->bookTitle, QStringLiteral("Original"));
    EXPECT_EQ(section->bookMarkColor, QStringLiteral("FF00FF00"));
    EXPECT_EQ(section->webUrl, QStringLiteral("https://example.com/"));
    EXPECT_EQ(section->status, 1);
    EXPECT_EQ(section->creatorFirstName, QStringLiteral("Mia"));

    // Kept holds five items: three files, the removed image and the headline.
    ASSERT_EQ(section->attachments.size(), 4u); // the deleted item is left out
    for (const AttachmentsPtr &item : section->attachments) {
        EXPECT_EQ(item->status, 1);
        EXPECT_EQ(item->bookId, copy->id);
        EXPECT_EQ(item->sectionId, section->id);
        EXPECT_EQ(item->creatorFirstName, QStringLiteral("Mia"));
        EXPECT_EQ(item->creatorLastName, QStringLiteral("Copy"));
        if (item->file) {
            EXPECT_EQ(item->file->id, item->id);
            EXPECT_EQ(item->file->isUploaded, false);
            // The path must be rebuilt from the new ids; one carried over would point the copy at
            // the source's files. The md5, in contrast, stays, as the content is the same.
            EXPECT_EQ(item->file->attachmentPath,
                      *copy->id + "_book/" + *section->id + "_section/" + *item->id + "_file/");
            EXPECT_EQ(item->file->md5, QStringLiteral("0123456789abcdef0123456789abcdef"));
        }
    }
    const AttachmentsPtr headline = section->attachments.back();
    ASSERT_TRUE(headline->headline);
    EXPECT_EQ(headline->headline->id, headline->id);
    EXPECT_EQ(headline->headline->headlineTitle, QStringLiteral("Head"));
    EXPECT_EQ(headline->headline->headlineColor, QStringLiteral("red"));
    EXPECT_EQ(headline->headline->sectionId, section->id);

    // Nothing of the deleted section or item reached the new folder tree.
    EXPECT_FALSE(BookFolderTree::sectionFolder(*copy->id, *deleted->id).value().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(BookFolderTree::sectionFolder(*copy->id, *deleted->id).value()));
}

// The copied items keep the source's order, so index 0 is the Word file, 1 the text file and 2 the
// video without content.
TEST_F(BookDuplicatorTest, FilesRenditionsAndTheCoverAreCopied)
{
    const BookPtr copy = BookDuplicator::duplicate(*source);
    const auto &items = copy->sections->front()->attachments;
    const FilePtr wordCopy = items[0]->file;
    const FilePtr textCopy = items[1]->file;
    const FilePtr videoCopy = items[2]->file;

    EXPECT_EQ(readFile(*BookFolderTree::filePath(*wordCopy->attachmentPath, *wordCopy->originalFileName)),
              QByteArray("docx bytes"));
    EXPECT_EQ(readFile(*BookFolderTree::pdfRenditionPath(*wordCopy->attachmentPath, *wordCopy->originalFileName)),
              QByteArray("rendition"));
    // A PDF beside a text file is no rendition: not copied.
    const QString textFolder = *BookFolderTree::fileFolder(*textCopy->attachmentPath);
    EXPECT_EQ(readFile(textFolder + QStringLiteral("/notes.txt")), QByteArray("text bytes"));
    EXPECT_FALSE(QFileInfo::exists(textFolder + QStringLiteral("/notes.pdf")));
    // Content missing locally: a record, no file.
    EXPECT_FALSE(QFileInfo::exists(*BookFolderTree::filePath(*videoCopy->attachmentPath, *videoCopy->originalFileName)));
    EXPECT_EQ(videoCopy->isUploaded, false);

    EXPECT_EQ(readFile(copy->cover()), QByteArray("cover bytes"));
    // The source is untouched.
    EXPECT_EQ(readFile(source->cover()), QByteArray("cover bytes"));
}

// The source's cover file stays on disk, which shows that the missing time alone keeps it from
// being copied.
TEST_F(BookDuplicatorTest, NoCoverIsCopiedWithoutACoverTime)
{
    source->coverUpdateTime.reset();
    const BookPtr copy = BookDuplicator::duplicate(*source);
    EXPECT_TRUE(QFileInfo::exists(source->cover()));
    EXPECT_FALSE(QFileInfo::exists(copy->cover()));
}

// Area items refer to sections by id, so the copy has to translate them: the one for Kept must
// name the new section, and the one for Deleted has no counterpart and is dropped.
TEST_F(BookDuplicatorTest, TheMapViewKeepsOnlyItemsOfCopiedSectionsAndNeedsItsPicture)
{
    MapViewConfig map;
    map.bookId = *source->id;
    map.mapViewFileName = QStringLiteral("background.jpg");
    map.items.emplace_back(AreaItem(), *kept->id);
    map.items.emplace_back(AreaItem(), *deleted->id);
    source->mapView = map;
    writeFile(MapViewService::bookFolder(*source) + QStringLiteral("/background.jpg"), "jpeg");

    const BookPtr copy = BookDuplicator::duplicate(*source);
    ASSERT_TRUE(copy->mapView);
    ASSERT_EQ(copy->mapView->items.size(), 1u);
    EXPECT_EQ(copy->mapView->items[0].sectionId, copy->sections->front()->id);
    EXPECT_NE(copy->mapView->mapViewFileName, QStringLiteral("background.jpg"));
    // The picture gets a new file name in the copy, so it is looked up through the copied config
    // rather than by the old name.
    EXPECT_EQ(readFile(MapViewService::bookFolder(*copy) + QLatin1Char('/') + copy->mapView->mapViewFileName),
              QByteArray("jpeg"));
    // Loads from the copy's folder, proving that the config was written there and not merely set
    // on the returned object.
    const auto stored = MapViewService::load(*copy);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->mapViewFileName, copy->mapView->mapViewFileName);

    // Without its picture the copy has no map view.
    QFile::remove(MapViewService::bookFolder(*source) + QStringLiteral("/background.jpg"));
    const BookPtr second = BookDuplicator::duplicate(*source);
    EXPECT_FALSE(second->mapView);
    EXPECT_FALSE(QFileInfo::exists(MapViewService::bookFolder(*second) + QStringLiteral("/MapView.json")));
}

// This overload takes book id and title from the caller, and no book with that id has to exist.
// The title must win over the section's own "Original".
TEST_F(BookDuplicatorTest, ASectionCopyTakesTheGivenBookTitle)
{
    const QString bookId = FormatUtil::getUUID();
    const SectionsPtr copy = BookDuplicator::duplicate(*kept, bookId, QStringLiteral("Other book"));
    EXPECT_EQ(copy->bookTitle, QStringLiteral("Other book"));
    EXPECT_EQ(copy->bookId, bookId);
    for (const AttachmentsPtr &item : copy->attachments) {
        if (item->file) {
            EXPECT_TRUE(item->file->attachmentPath->startsWith(bookId + QStringLiteral("_book/")));
        }
    }
}

// Deferred, the duplicator writes no content and lists the copies; the job
// copies them off the calling thread, skips a missing source, reports its
// progress up to the whole, and a copy that fails or is cancelled half way
// leaves none of its files behind.
TEST_F(BookDuplicatorTest, DeferredCopiesRunAsAJobThatLeavesAllOrNothing)
{
    FileCopies files;
    // Passing the list is what defers the work: the records come back complete while neither the
    // Word file nor the cover exists yet.
    const BookPtr copy = BookDuplicator::duplicate(*source, &files);
    const FilePtr wordCopy = copy->sections->front()->attachments[0]->file;
    const QString wordPath = *BookFolderTree::filePath(*wordCopy->attachmentPath, *wordCopy->originalFileName);
    EXPECT_FALSE(QFileInfo::exists(wordPath));
    EXPECT_FALSE(QFileInfo::exists(copy->cover()));
    // Word file, its rendition, text file, missing video, cover.
    ASSERT_EQ(files.size(), 5u);

    // Looks at the disk anew on each call, so the same lambda serves after the failed runs and
    // after the good one.
    auto written = [&] {
        QStringList found;
        for (const FileCopy &f : files)
            if (QFileInfo::exists(f.destination))
                found << f.destination;
        return found;
    };
    struct Case {
        const char *name;
        int faultAt; // -1: none
        bool cancel;
    };
    // The fault case must end with ok and cancelled both false, the cancel case with ok false and
    // cancelled true. In both, no destination may remain.
    for (const Case c : {Case{"fault on the third", 2, false}, Case{"cancelled", -1, true}}) {
        int index = 0;
        // Counts the calls from 0, so a faultAt of 2 lets two calls pass and fails the third,
        // while -1 never matches. The hook refers to index and c, which die with this round, so it
        // has to be cleared before the round ends.
        FileCopyJob::setFaultForTest([&](const FileCopy &) { return index++ == c.faultAt; });
        // Already true when the job starts in the cancel case. The flag is atomic and shared
        // because the job works on another thread than its caller.
        auto cancel = std::make_shared<std::atomic_bool>(c.cancel);
        const FileCopyJob::Result result = runTask(FileCopyJob::run(files, {}, cancel));
        FileCopyJob::setFaultForTest({});
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.cancelled, c.cancel) << c.name;
        EXPECT_TRUE(written().isEmpty()) << c.name << ": " << written().join(", ").toStdString();
        EXPECT_EQ(readFile(source->cover()), QByteArray("cover bytes")) << c.name;
    }

    // Runs the same list a third time: after two failed runs it must still be complete and usable.
    std::vector<std::pair<qint64, qint64>> progress;
    const FileCopyJob::Result result =
        runTask(FileCopyJob::run(files, [&](qint64 done, qint64 total) { progress.emplace_back(done, total); }));
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(readFile(wordPath), QByteArray("docx bytes"));
    EXPECT_EQ(readFile(*BookFolderTree::pdfRenditionPath(*wordCopy->attachmentPath, *wordCopy->originalFileName)),
              QByteArray("rendition"));
    EXPECT_EQ(readFile(copy->cover()), QByteArray("cover bytes"));
    EXPECT_EQ(written().size(), 4); // the missing video stays missing
    ASSERT_FALSE(progress.empty());
    // 10 + 9 + 10 + 11 = 40 bytes, so the last report must be (40, 40). The missing video adds
    // nothing to the total.
    const qint64 all = QByteArray("docx bytes").size() + QByteArray("rendition").size()
        + QByteArray("text bytes").size() + QByteArray("cover bytes").size();
    EXPECT_EQ(progress.back(), std::make_pair(all, all));
}
