#include "archives/archive_env.h"

#include "questions/published_question_book.h"
#include "questions/published_question_book_database.h"
#include "questions/question_dirs.h"

#include <quazip.h>
#include <quazipfile.h>

namespace {

class BookArchiveTest : public ::testing::Test {
protected:
    ArchiveEnv env;

    QString exportBook(const BookPtr &book, const QString &title)
    {
        const QStringList before = QDir(env.out).entryList(QDir::Files | QDir::Hidden);
        if (!runTask(ImportUtil::exportFVXBook(book, env.out, title)))
            return QString();
        const QStringList after = QDir(env.out).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : after)
            if (!before.contains(name))
                return QDir(env.out).filePath(name);
        return QString();
    }
    ImportResultPtr import(const QString &path)
    {
        return runTask(ImportUtil::importFVXBook(path, QFileInfo(path).fileName()));
    }
    static QStringList entryNames(const QString &archive)
    {
        QuaZip zip(archive);
        zip.open(QuaZip::mdUnzip);
        return zip.getFileNameList();
    }
    static QByteArray entryBytes(const QString &archive, const QString &name)
    {
        QuaZip zip(archive);
        zip.open(QuaZip::mdUnzip);
        if (!zip.setCurrentFile(name))
            return QByteArray();
        QuaZipFile entry(&zip);
        entry.open(QIODevice::ReadOnly);
        return entry.readAll();
    }
};

SectionsPtr sectionTitled(const BookPtr &book, const QString &title)
{
    for (const SectionsPtr &s : *book->sections)
        if (s->title == title)
            return s;
    return nullptr;
}

TEST_F(BookArchiveTest, RoundTripGivesANewBookWithEverythingAndNewIds)
{
    BookPtr other = env.makeBook(QStringLiteral("Other"), 5);
    other->manualOrder = 0;
    env.storeLocal(other);
    BookPtr book = env.richBook();
    book->manualOrder = 1;
    runTask(SQLIteService::getInstance().updateBookManualOrder(book));
    // A published question book of the user, listed with the books, and
    // one of another account.
    if (!QuestionDirs::isInitialised())
        runTask(QuestionDirs::init());
    PublishedQuestionBookDatabase published;
    for (const QString &user : {env.userId, QStringLiteral("someone-else")}) {
        PublishedQuestionBook questions;
        questions.id = QStringLiteral("0a0a0a0a-1111-4222-8333-444455556666");
        questions.userId = user;
        questions.owner = user;
        questions.setTitle(QStringLiteral("Quiz"));
        questions.manualOrder = 0;
        runTask(published.insert(questions));
    }

    // The book list hands over the book without its locally deleted sections.
    BookPtr shown = env.local(*book->id);
    shown->mapView = MapViewService::load(*shown);
    const QString archive = exportBook(shown, shown->title());
    ASSERT_FALSE(archive.isEmpty());
    EXPECT_EQ(QFileInfo(archive).fileName(), QStringLiteral("Trip.fvx"));
    const QStringList names = entryNames(archive);
    const QString root = *book->id + QStringLiteral("_book/");
    EXPECT_EQ(names.first(), root);
    EXPECT_EQ(names.at(1), root + QStringLiteral("bookModel.json"));
    EXPECT_TRUE(names.contains(root + QStringLiteral("Cover.png")));
    EXPECT_TRUE(names.contains(root + QStringLiteral("MapView.json")));
    // The model file is the book's JSON as it is, key order included,
    // though it is built a section at a time.
    EXPECT_EQ(entryBytes(archive, root + QStringLiteral("bookModel.json")), QByteArray::fromStdString(shown->toJson().dump()));

    const ImportResultPtr result = import(archive);
    ASSERT_TRUE(result->isSuccess()) << result->message.value_or(QString()).toStdString();
    const QString newId = *result->bookId;
    EXPECT_NE(newId, *book->id);
    const BookPtr copy = env.local(newId);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->title(), QStringLiteral("Trip"));
    EXPECT_EQ(copy->description(), QStringLiteral("All kinds"));
    EXPECT_EQ(copy->userId, env.userId);
    EXPECT_EQ(copy->ownerId, env.userId);
    // First in the manual order; the user's other books move down by one.
    EXPECT_EQ(copy->manualOrder, 0);
    EXPECT_EQ(env.local(*other->id)->manualOrder, 1);
    EXPECT_EQ(env.local(*book->id)->manualOrder, 2);
    // The user's published question books move down with them; another
    // account's keep their place.
    EXPECT_EQ(runTask(published.getBook(QStringLiteral("0a0a0a0a-1111-4222-8333-444455556666"), env.userId))->manualOrder, 1);
    EXPECT_EQ(runTask(published.getBook(QStringLiteral("0a0a0a0a-1111-4222-8333-444455556666"), QStringLiteral("someone-else")))->manualOrder, 0);

    // Sections in archive order with their positions; the deleted one is gone.
    QStringList titles;
    for (const SectionsPtr &s : *copy->sections)
        titles << s->title.value_or(QString());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Files"), QStringLiteral("Web"), QStringLiteral("Empty")}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(copy->sections->at(size_t(i))->manualOrder, i);
    const SectionsPtr web = sectionTitled(copy, QStringLiteral("Web"));
    EXPECT_EQ(web->webUrl, QStringLiteral("https://example.com/page"));
    EXPECT_EQ(web->bookMarkText, QStringLiteral("Read me"));
    EXPECT_EQ(web->bookMarkColor, QStringLiteral("blue"));

    // Items: new ids, files byte for byte at their new places, not uploaded.
    const SectionsPtr original = sectionTitled(book, QStringLiteral("Files"));
    const SectionsPtr files = sectionTitled(copy, QStringLiteral("Files"));
    ASSERT_EQ(files->attachments.size(), original->attachments.size());
    QSet<QString> oldIds{*book->id};
    for (const SectionsPtr &s : *book->sections) {
        oldIds << *s->id;
        for (const AttachmentsPtr &item : s->attachments)
            oldIds << *item->id;
    }
    for (const SectionsPtr &s : *copy->sections) {
        EXPECT_FALSE(oldIds.contains(*s->id));
        EXPECT_EQ(s->bookId, newId);
    }
    for (size_t i = 0; i < files->attachments.size(); ++i) {
        const AttachmentsPtr &was = original->attachments[i];
        const AttachmentsPtr &now = files->attachments[i];
        EXPECT_FALSE(oldIds.contains(*now->id));
        EXPECT_EQ(now->sectionId, files->id);
        if (was->headline) {
            ASSERT_TRUE(now->headline);
            EXPECT_EQ(now->headline->id, now->id);
            EXPECT_EQ(now->headline->headlineTitle, QStringLiteral("Part two"));
            EXPECT_EQ(now->headline->headlineDescription, QStringLiteral("second half"));
            EXPECT_EQ(now->headline->headlineColor, QStringLiteral("red"));
            continue;
        }
        ASSERT_TRUE(now->file);
        const QString name = *was->file->originalFileName;
        EXPECT_EQ(now->file->originalFileName, name);
        EXPECT_EQ(now->file->id, now->id);
        EXPECT_EQ(now->file->attachmentPath,
                  BookFolderTree::attachmentPathText(newId, *files->id, *now->id));
        EXPECT_EQ(now->file->isUploaded.value_or(true), false);
        EXPECT_EQ(ArchiveEnv::read(*BookFolderTree::filePath(*now->file->attachmentPath, name)),
                  ArchiveEnv::read(*BookFolderTree::filePath(*was->file->attachmentPath, name)))
            << name.toStdString();
    }
    const AttachmentsPtr word = files->attachments.back();
    EXPECT_EQ(ArchiveEnv::read(*BookFolderTree::pdfRenditionPath(*word->file->attachmentPath, QStringLiteral("d.docx"))),
              QByteArray("%PDF rendition"));
    // Only what the records name is taken over: the deleted section's files stay out.
    QDirIterator it(*BookFolderTree::bookFolder(newId), QDir::Files, QDirIterator::Subdirectories);
    int fileCount = 0;
    while (it.hasNext()) {
        it.next();
        ++fileCount;
    }
    // 6 files, 1 rendition and the map picture; the cover and MapView.json
    // lie among the importing account's own files of its copy.
    EXPECT_EQ(fileCount, 8);
    EXPECT_TRUE(QFileInfo::exists(MapViewService::copyFolder(*copy) + QStringLiteral("/MapView.json")));

    // The cover comes along and is new.
    EXPECT_EQ(ArchiveEnv::read(copy->cover()), ArchiveEnv::read(book->cover()));
    EXPECT_TRUE(copy->coverUpdateTime);
    EXPECT_NE(copy->coverUpdateTime, book->coverUpdateTime);

    // The map view belongs to the new book: its own id, the new book's id,
    // its picture under a new name, areas following their sections.
    const std::optional<MapViewConfig> map = MapViewService::load(*copy);
    ASSERT_TRUE(map);
    EXPECT_NE(map->id, book->mapView->id);
    EXPECT_EQ(map->bookId, newId);
    EXPECT_NE(map->mapViewFileName, book->mapView->mapViewFileName);
    EXPECT_EQ(ArchiveEnv::read(*BookFolderTree::mapViewPicturePath(newId, map->mapViewFileName)),
              ArchiveEnv::read(*BookFolderTree::mapViewPicturePath(*book->id, book->mapView->mapViewFileName)));
    EXPECT_FALSE(QFileInfo::exists(*BookFolderTree::mapViewPicturePath(newId, book->mapView->mapViewFileName)));
    ASSERT_EQ(map->items.size(), 2u);
    EXPECT_EQ(map->items[0].sectionId, *files->id);
    EXPECT_EQ(map->items[1].sectionId, QStringLiteral("NOT-IN-THIS-BOOK"));

    // Importing again gives a second, independent book.
    const ImportResultPtr again = import(archive);
    ASSERT_TRUE(again->isSuccess());
    EXPECT_NE(*again->bookId, newId);
    const BookPtr second = env.local(*again->bookId);
    EXPECT_NE(sectionTitled(second, QStringLiteral("Files"))->id, files->id);
    EXPECT_EQ(env.local(newId)->manualOrder, 1);
    // Nothing is left in the temporary folder.
    EXPECT_EQ(ArchiveEnv::tempEntries(), QStringList());
}

// The picture kept of a web section's page is made from its link on each
// machine: neither the book's nor the section's archive carries it, while a
// file the user added under a name of that form travels as any other. An
// import leaves the new section without one, so it is made when shown.
TEST_F(BookArchiveTest, ThePicturesOfWebPagesStayOutOfTheArchives)
{
    BookPtr book = env.richBook();
    const SectionsPtr files = sectionTitled(book, QStringLiteral("Files"));
    const SectionsPtr web = sectionTitled(book, QStringLiteral("Web"));
    const QString picture = BookFolderTree::webPagePictureName(*web->webUrl);
    const QString webFolder = *BookFolderTree::sectionFolder(*book->id, *web->id);
    ArchiveEnv::write(webFolder + QLatin1Char('/') + picture, ArchiveEnv::png(64, 48, Qt::green));
    // One left from a link the files section had before.
    const QString stale = BookFolderTree::webPagePictureName(QStringLiteral("https://example.com/old"));
    ArchiveEnv::write(*BookFolderTree::sectionFolder(*book->id, *files->id) + QLatin1Char('/') + stale,
                      ArchiveEnv::png(64, 48, Qt::green));
    AttachmentsPtr own = env.addFile(book, files, picture, ArchiveEnv::png(4, 4, Qt::blue), 11);
    env.storeLocal(book);

    const QString archive = exportBook(book, QStringLiteral("Pages"));
    ASSERT_FALSE(archive.isEmpty());
    QStringList pictures;
    for (const QString &name : entryNames(archive))
        if (name.endsWith(picture) || name.endsWith(stale))
            pictures << name;
    EXPECT_EQ(pictures, QStringList{QString(*own->file->attachmentPath + picture)});

    // A web section whose folder holds only its page picture has nothing of
    // its own to pack: it fails as one without a folder does.
    EXPECT_THROW(runTask(ImportUtil::exportFVXSection(web, env.out, QStringLiteral("Web"))), std::exception);
    EXPECT_FALSE(QFileInfo::exists(QDir(env.out).filePath(QStringLiteral("Web.fvs"))));
    ASSERT_TRUE(runTask(ImportUtil::exportFVXSection(files, env.out, QStringLiteral("Files"))));
    const QStringList fileEntries = entryNames(QDir(env.out).filePath(QStringLiteral("Files.fvs")));
    EXPECT_FALSE(fileEntries.contains(BookFolderTree::sectionFolderName(*files->id) + QLatin1Char('/') + stale));
    EXPECT_TRUE(fileEntries.contains(BookFolderTree::sectionFolderName(*files->id) + QLatin1Char('/')
                                     + BookFolderTree::fileFolderName(*own->id) + QLatin1Char('/') + picture));

    const ImportResultPtr result = import(archive);
    ASSERT_TRUE(result->isSuccess()) << result->message.value_or(QString()).toStdString();
    const SectionsPtr copy = sectionTitled(env.local(*result->bookId), QStringLiteral("Web"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->webUrl, web->webUrl);
    EXPECT_FALSE(QFileInfo::exists(*BookFolderTree::sectionFolder(*result->bookId, *copy->id) + QLatin1Char('/') + picture));
}

TEST_F(BookArchiveTest, ExportNamesStayInTheFolderAndNeverReplaceAnEarlierExport)
{
    BookPtr book = env.richBook();
    const QStringList tempBefore = ArchiveEnv::tempEntries();
    struct Case {
        QString title;
        QString name;
    };
    const std::vector<Case> cases{
        {QString(), QStringLiteral("Untitled.fvx")},       {QStringLiteral("../x"), QStringLiteral("_x.fvx")},
        {QStringLiteral(".."), QStringLiteral("Untitled(1).fvx")}, {QStringLiteral("a/b"), QStringLiteral("a_b.fvx")},
        {QStringLiteral("Trip"), QStringLiteral("Trip.fvx")},      {QStringLiteral("Trip"), QStringLiteral("Trip(1).fvx")},
    };
    for (const Case &c : cases) {
        const QString path = exportBook(book, c.title);
        EXPECT_EQ(QFileInfo(path).fileName(), c.name) << c.title.toStdString();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(env.out).absoluteFilePath());
    }
    // The first "Trip" export is still whole.
    EXPECT_TRUE(import(QDir(env.out).filePath(QStringLiteral("Trip.fvx")))->isSuccess());
    // No staging copy, no temporary archive left anywhere.
    EXPECT_EQ(ArchiveEnv::tempEntries(), tempBefore);
    EXPECT_EQ(QDir(env.out).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")), QStringList());
    EXPECT_TRUE(QDir(QDir(env.out).filePath(QStringLiteral(".."))).exists(QStringLiteral("out")));
    EXPECT_FALSE(QFileInfo::exists(env.home.path() + QStringLiteral("/x.fvx")));
}

TEST_F(BookArchiveTest, AFailedExportLeavesNothing)
{
    // A book without a folder has nothing to export.
    BookPtr bare = env.makeBook(QStringLiteral("Bare"), 3);
    EXPECT_FALSE(runTask(ImportUtil::exportFVXBook(bare, env.out, QStringLiteral("Bare"))));
    // A target folder that is not there.
    BookPtr book = env.richBook();
    EXPECT_FALSE(runTask(ImportUtil::exportFVXBook(book, env.out + QStringLiteral("/missing"), QStringLiteral("T"))));
    // A file of the book that cannot be read fails the archive half way.
    const QString pdf = *BookFolderTree::filePath(*book->sections->front()->attachments.front()->file->attachmentPath,
                                                  QStringLiteral("a.pdf"));
    QFile::setPermissions(pdf, QFileDevice::Permissions());
    if (!QFile(pdf).open(QIODevice::ReadOnly)) { // (root reads it anyway)
        EXPECT_FALSE(runTask(ImportUtil::exportFVXBook(book, env.out, QStringLiteral("T"))));
    }
    QFile::setPermissions(pdf, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(QDir(env.out).entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(BookArchiveTest, MapViewWithoutItsPictureIsDroppedWithItsFile)
{
    BookPtr book = env.richBook();
    QFile::remove(*BookFolderTree::mapViewPicturePath(*book->id, book->mapView->mapViewFileName));
    const QString archive = exportBook(book, QStringLiteral("NoPicture"));
    const ImportResultPtr result = import(archive);
    ASSERT_TRUE(result->isSuccess());
    const BookPtr copy = env.local(*result->bookId);
    EXPECT_FALSE(MapViewService::load(*copy));
    EXPECT_FALSE(QFileInfo::exists(MapViewService::copyFolder(*copy) + QStringLiteral("/MapView.json")));
}

// The unpacked files are moved into the new book: one file that both the
// cover and the map view name goes to both places.
TEST_F(BookArchiveTest, AFileThatTheCoverAndTheMapViewShareReachesBoth)
{
    BookPtr book = env.richBook();
    book->mapView->mapViewFileName = QStringLiteral("Cover.png");
    QString error;
    ASSERT_TRUE(MapViewService::saveSync(*book, *book->mapView, &error)) << error.toStdString();
    const QByteArray cover = ArchiveEnv::read(book->cover());
    ASSERT_FALSE(cover.isEmpty());
    const ImportResultPtr result = import(exportBook(book, QStringLiteral("Shared picture")));
    ASSERT_TRUE(result->isSuccess()) << result->message.value_or(QString()).toStdString();
    const BookPtr copy = env.local(*result->bookId);
    const std::optional<MapViewConfig> map = MapViewService::load(*copy);
    ASSERT_TRUE(map);
    EXPECT_EQ(ArchiveEnv::read(*BookFolderTree::mapViewPicturePath(*result->bookId, map->mapViewFileName)), cover);
    EXPECT_EQ(ArchiveEnv::read(copy->cover()), cover);
}

} // namespace
