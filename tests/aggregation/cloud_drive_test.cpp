/*
 * Checks how CloudDrive makes its SQLite file database on first use, how it names a downloaded
 * file and how it turns that file into a section of a book. The database tests look at the file on
 * disk, once through CloudDrive itself and once through the section page that triggers it. The
 * import tests store books and place a download in the temporary folder first, then await
 * importDownloaded() with a save function of their own, which shows whether and with what the
 * import reached the point of saving.
 */
#include "sections/section_env.h"

#include "app/sections/section_page.h"
#include "archives/cloud/cloud_drive.h"
#include "base/file_util.h"
#include "books/book.h"
#include "books/book_folder_tree.h"
#include "books/store/sqlite_service.h"
#include "sqlite/sqlite_database.h"
#include "support/local_books.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/test_core.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QVBoxLayout>

namespace {

QString cloudDatabasePath() { return QDir(FileUtil::appSupportPath).filePath(QStringLiteral("google.file.db")); }

// The file database at its version, with its one table, empty.
void expectCloudDatabase(SqliteDatabase &db)
{
    EXPECT_EQ(db.userVersion(), 1);
    QStringList columns;
    for (const DbRow &row : db.query(QStringLiteral("PRAGMA table_info(google_drive_download_files)")))
        columns << row.value(QStringLiteral("name")).toString();
    EXPECT_EQ(columns, (QStringList{QStringLiteral("num"), QStringLiteral("name"), QStringLiteral("size"),
                                    QStringLiteral("bookId"), QStringLiteral("fileExtension"), QStringLiteral("email"),
                                    QStringLiteral("id"), QStringLiteral("md5Checksum")}));
    EXPECT_TRUE(db.query(QStringLiteral("SELECT * FROM google_drive_download_files")).empty());
}

TEST(CloudDrive, TheFileDatabaseIsCreatedAtItsVersionWithItsOneTable)
{
    TempHome home;
    CloudDrive drive(FileUtil::appSupportPath);
    SqliteDatabase &db = drive.ready();
    // The first ready() opens the database and the second must hand back the very same object.
    EXPECT_EQ(&db, &drive.ready()) << "opened once";
    EXPECT_TRUE(QFileInfo::exists(cloudDatabasePath()));
    expectCloudDatabase(db);
    EXPECT_FALSE(CloudDrive::isSignedIn());
}

// The program's own path to the services' first use: the section page of
// a book the user may edit, downloaded, drawn wide, asks whether a cloud
// account is signed in. Pages that do not ask leave no file behind.
TEST(CloudDrive, TheFirstWideSectionPageOfAnEditableBookMakesTheFileDatabase)
{
    SectionEnv env;
    struct Case {
        const char *why;
        int permission;
        bool download;
        int width;
        bool made;
    };
    // In this order: the file, once made, stays.
    const Case cases[] = {
        {"a read-only book", 1, true, 1000, false},
        {"a book not downloaded", 15, false, 1000, false},
        {"a narrow page", 15, true, 500, false},
        {"a wide page of an editable, downloaded book", 15, true, 1000, true},
    };
    // Each of the first three cases fails just one condition: permission 1 instead of 15, no
    // download, or a width of 500 instead of 1000. Only the last meets all three, so only it may
    // create the file.
    for (const Case &c : cases) {
        BookPtr book = env.bookWithSections(QString::fromUtf8(c.why), 1);
        book->permission = c.permission;
        book->download = c.download;
        env.storeLocal(book);
        env.host().ownBooks = {book};
        env.host().ownBookId = book->id;
        // Declared before the window: locals are destroyed in reverse order, so the page inside
        // the window goes before the model it points to.
        SectionModel model(env.sections);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new SectionPage(&model, &window));
        window.resize(c.width, 700);
        window.show();
        // Laying out and painting happen in the event loop, and the page asks about the account
        // only once it is drawn at its width.
        QApplication::processEvents();
        EXPECT_EQ(QFileInfo::exists(cloudDatabasePath()), c.made) << c.why;
    }
    // Opened for reading only, so what is checked is what the page made and not something this
    // call set up.
    std::unique_ptr<SqliteDatabase> db = SqliteDatabase::openForReading(cloudDatabasePath());
    expectCloudDatabase(*db);
}

TEST(CloudDrive, TheFileNameGetsItsExtensionOnceAndIsMadeSafe)
{
    struct Case {
        const char *name;
        std::optional<QString> extension;
        const char *expected;
    };
    // The extension is compared with the end of the name without regard to a dot, so "reportpdf"
    // stays as it is. Slashes and backslashes become underscores, which turns "../../etc/passwd"
    // with txt into ".._.._etc_passwd.txt", and a bare ".." is replaced by "file".
    const Case cases[] = {
        {"report", QStringLiteral("pdf"), "report.pdf"},
        {"report.pdf", QStringLiteral("pdf"), "report.pdf"},
        {"reportpdf", QStringLiteral("pdf"), "reportpdf"},
        {"notes", std::nullopt, "notes"},
        {"../../etc/passwd", QStringLiteral("txt"), ".._.._etc_passwd.txt"},
        {"..", std::nullopt, "file"},
        {"a\\b", QStringLiteral("png"), "a_b.png"},
    };
    for (const Case &c : cases) {
        CloudDrive::DownloadedFile file;
        file.name = QString::fromUtf8(c.name);
        file.extension = c.extension;
        EXPECT_EQ(CloudDrive::fileNameFor(file), QString::fromUtf8(c.expected)) << c.name;
    }
}

// Signs in user-1 within a temporary home and offers helpers for stored books and finished
// downloads.
class CloudDriveImport : public ::testing::Test {
protected:
    TempHome home;
    TestCore core;
    int saves = 0;
    // Only counts its calls, so a test can tell that a refused import never got as far as saving.
    ImportUtil::SaveSection save = [this](SectionsPtr) -> QCoro::Task<> {
        ++saves;
        co_return;
    };

    void SetUp() override { core.signIn(QStringLiteral("user-1")); }

    // The permission is set before the book is stored, since the import is given just an id and
    // has to find the book in the store.
    BookPtr storedBook(const QString &owner, int permission)
    {
        Book::Args args;
        args.title = QStringLiteral("Scans");
        args.userId = owner;
        BookPtr b = Book::create(args);
        b->permission = permission;
        b->sections = std::vector<SectionsPtr>{};
        storeBookLocally(b);
        return b;
    }

    // Puts a file into the temporary folder and returns its bare name, because a DownloadedFile
    // names its content relative to that folder.
    QString downloaded(const QString &name)
    {
        QDir().mkpath(FileUtil::tempPath);
        QFile file(QDir(FileUtil::tempPath).filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 downloaded");
        return name;
    }
};

TEST_F(CloudDriveImport, EveryCheckComesBeforeAnythingIsWritten)
{
    const BookPtr mine = storedBook(QStringLiteral("user-1"), 15);
    const BookPtr readOnly = storedBook(QStringLiteral("user-1"), 1);
    const BookPtr theirs = storedBook(QStringLiteral("user-2"), 15);
    QDir().mkpath(FileUtil::appSupportPath + QStringLiteral("/outside"));
    // The file really exists, so a name leading to it is refused for where it lies and not because
    // nothing is there.
    QFile outside(FileUtil::appSupportPath + QStringLiteral("/outside/secret.txt"));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    const QString good = downloaded(QStringLiteral("dl-1.tmp"));

    struct Case {
        const char *why;
        QString bookId;
        QString tempName;
    };
    // Each case has a single thing wrong: a bad book comes with the good download, and a bad
    // temporary name comes with a book that would be accepted.
    const std::vector<Case> refused = {
        {"another user's book", *theirs->id, good},
        {"a read-only book", *readOnly->id, good},
        {"a book that is not stored", QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"), good},
        {"a book id that is a path", QStringLiteral("../x"), good},
        {"a temporary name that climbs out", *mine->id, QStringLiteral("../outside/secret.txt")},
        {"an absolute temporary name", *mine->id, outside.fileName()},
        {"a missing download", *mine->id, QStringLiteral("nothing.tmp")},
        {"the temporary folder itself", *mine->id, QStringLiteral(".")},
    };
    for (const Case &c : refused) {
        CloudDrive::DownloadedFile file{QStringLiteral("Report"), c.bookId, QStringLiteral("pdf"), c.tempName};
        EXPECT_THROW(runTask(CloudDrive::importDownloaded(file, save)), std::exception) << c.why;
    }
    EXPECT_EQ(saves, 0);
    // A section would get a folder inside its book's folder, so the absence of subfolders shows
    // that nothing was copied before the refusal.
    for (const BookPtr &b : {mine, readOnly, theirs})
        EXPECT_TRUE(QDir(*BookFolderTree::bookFolder(*b->id)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(CloudDriveImport, AFileBecomesTheFirstSectionOfTheBookThroughTheSave)
{
    // Permission 3 is enough to import, while 1 was refused above.
    const BookPtr mine = storedBook(QStringLiteral("user-1"), 3);
    CloudDrive::DownloadedFile file{QStringLiteral("../Q3 report"), *mine->id, QStringLiteral("pdf"),
                                    downloaded(QStringLiteral("dl-2.tmp"))};
    SectionsPtr saved;
    ImportUtil::SaveSection keep = [&saved](SectionsPtr s) -> QCoro::Task<> {
        saved = s;
        co_return;
    };
    const SectionsPtr section = runTask(CloudDrive::importDownloaded(file, keep));
    ASSERT_TRUE(saved);
    // The save gets the same section object that the import returns, not a copy.
    EXPECT_EQ(saved, section);
    EXPECT_EQ(section->bookId, mine->id);
    EXPECT_EQ(section->status, 1);
    ASSERT_EQ(section->attachments.size(), 1u);
    const FilePtr f = section->attachments[0]->file;
    ASSERT_TRUE(f);
    // The slash in "../Q3 report" becomes an underscore and the extension is added, so the stored
    // file stays inside the book's folder, as the path check below confirms.
    EXPECT_EQ(f->originalFileName, QStringLiteral(".._Q3 report.pdf"));
    EXPECT_EQ(f->isUploaded, false);
    const std::optional<QString> path = BookFolderTree::filePath(*f->attachmentPath, *f->originalFileName);
    ASSERT_TRUE(path);
    EXPECT_TRUE(QFileInfo::exists(*path));
    EXPECT_TRUE(path->startsWith(*BookFolderTree::bookFolder(*mine->id)));

    // A save that fails leaves no folder behind.
    ImportUtil::SaveSection failing = [](SectionsPtr) -> QCoro::Task<> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine; the
        // exception then surfaces when the task is awaited and not at the call.
        throw std::runtime_error("the section page was closed");
        co_return;
    };
    CloudDrive::DownloadedFile again{QStringLiteral("Other"), *mine->id, QStringLiteral("pdf"),
                                     downloaded(QStringLiteral("dl-3.tmp"))};
    EXPECT_THROW(runTask(CloudDrive::importDownloaded(again, failing)), std::exception);
    // The one folder left is that of the first, successful import.
    EXPECT_EQ(QDir(*BookFolderTree::bookFolder(*mine->id)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

} // namespace
