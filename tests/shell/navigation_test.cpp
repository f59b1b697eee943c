/*
 * Runs NavigationLogic against an opener that writes down what it is asked to show, so the choice
 * of page can be checked without building any UI. SetUp supplies an empty book, the section() and
 * item() helpers fill it with records and, on request, real files on disk, and the navigator calls
 * end as strings in `opener.opened`. What the tests vary is the number of items, their status, the
 * presence of a file and a web link.
 */
#include "shell_fixture.h"

#include "books/book_folder_tree.h"
#include "app/shell/navigation_logic.h"
#include "base/format_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The overrides finish without suspending. openQuestionBook and openBook leave no record, so a
// wrong turn into either shows up as an empty list.
class ViewerOpener : public PageOpener {
public:
    QStringList opened;
    bool bookListShown() override { return true; }
    QCoro::Task<> openQuestionBook(PublishedQuestionBookPtr) override { co_return; }
    QCoro::Task<> openBook(BookPtr) override { co_return; }
    QCoro::Task<> openItemPage(BookPtr, SectionsPtr section) override
    {
        opened << QStringLiteral("items:") + *section->title;
        co_return;
    }
    QCoro::Task<> openViewer(BookPtr, std::vector<FileOrWebSection> items, int initial) override
    {
        // Pages are joined in viewer order with the start index last: a.pdf and b.pdf opened at
        // the second give "a.pdf,b.pdf@1". An item must carry a file name or a URL according to
        // isFile, as both are dereferenced unchecked.
        QStringList pages;
        for (const FileOrWebSection &item : items)
            pages << (item.isFile ? *item.file->originalFileName : *item.url);
        opened << pages.join(QLatin1Char(',')) + QStringLiteral("@") + QString::number(initial);
        co_return;
    }
};

class Navigation : public ShellTest {
protected:
    ViewerOpener opener;
    BookPtr book;

    // Sections join the book in call order, which also fixes the page order the viewer strings
    // expect.
    SectionsPtr section(const QString &title, std::optional<QString> web = std::nullopt)
    {
        Sections::Args args;
        args.bookId = book->id;
        args.title = title;
        SectionsPtr s = Sections::create(args);
        s->webUrl = web;
        book->sections->push_back(s);
        return s;
    }
    // An item; its file is written into the folder tree when `present`.
    AttachmentsPtr item(const SectionsPtr &s, const QString &name, bool present, int status = 0)
    {
        // One id serves the attachment, its file record and the folder path, so the three agree.
        const QString id = FormatUtil::getUUID();
        File::Args fileArgs;
        fileArgs.id = id;
        fileArgs.attachmentPath = *BookFolderTree::attachmentPath(*book->id, *s->id, id);
        fileArgs.originalFileName = name;
        fileArgs.title = name;
        Attachments::Args args;
        args.id = id;
        args.bookId = book->id;
        args.sectionId = s->id;
        args.file = File::create(fileArgs);
        AttachmentsPtr a = Attachments::create(args);
        a->status = status;
        s->attachments.push_back(a);
        if (present) {
            const QString path = *BookFolderTree::filePath(*fileArgs.attachmentPath, name);
            // QFile creates a missing file but not missing directories.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        return a;
    }
    void SetUp() override
    {
        ShellTest::SetUp();
        Book::Args args;
        args.title = QStringLiteral("B");
        book = Book::create(args);
        // The vector has to exist before section() pushes into it.
        book->sections = std::vector<SectionsPtr>{};
    }
};

TEST_F(Navigation, SectionOpensTheViewerOrTheItemPage)
{
    start();
    NavigationLogic nav(&config().getGlobal(), &opener);
    const SectionsPtr two = section(QStringLiteral("two"));
    item(two, QStringLiteral("a.pdf"), true);
    item(two, QStringLiteral("b.pdf"), true);
    // On disk but with status -1: the web section's page list leaves it out, while opening a file
    // of the book keeps it in.
    item(two, QStringLiteral("gone.pdf"), true, -1);
    const SectionsPtr web = section(QStringLiteral("web"), QStringLiteral("https://example.com/page"));
    const SectionsPtr single = section(QStringLiteral("single"));
    item(single, QStringLiteral("later.mp4"), false);
    const SectionsPtr empty = section(QStringLiteral("empty"));

    struct Case {
        SectionsPtr section;
        QString opened;
    };
    // In the web case a.pdf is page 0, b.pdf 1 and the link 2, hence "@2".
    const std::vector<Case> cases = {
        {two, "items:two"},
        // A web section pages through the book's present files and links.
        {web, "a.pdf,b.pdf,https://example.com/page@2"},
        // A single file not downloaded yet: the viewer with it alone.
        {single, "later.mp4@0"},
        {empty, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.section->title->toStdString());
        opener.opened.clear();
        runTask(nav.navigatorToSection(book, c.section));
        // An empty expectation means no page was recorded, which differs from a list holding one
        // empty string.
        EXPECT_EQ(opener.opened, c.opened.isEmpty() ? QStringList() : QStringList{c.opened});
    }

    // A file opens the viewer over every present file of the book.
    opener.opened.clear();
    runTask(nav.navigatorToFile(book, two->attachments[1]));
    EXPECT_EQ(opener.opened, QStringList{"a.pdf,b.pdf,gone.pdf@1"});
    opener.opened.clear();
    // With no file on disk it is missing from the book's present files, so the viewer gets this
    // file alone at index 0.
    runTask(nav.navigatorToFile(book, single->attachments[0]));
    EXPECT_EQ(opener.opened, QStringList{"later.mp4@0"});
}

TEST_F(Navigation, ARecordWhosePathLeavesTheTreeCountsAsAbsent)
{
    File::Args args;
    args.attachmentPath = QStringLiteral("../../etc");
    args.originalFileName = QStringLiteral("passwd");
    EXPECT_FALSE(NavigationLogic::filePresent(*File::create(args)));
}

} // namespace
