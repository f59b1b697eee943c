/*
 * Pins down where BookFolderTree puts books, sections, files, covers and map views under the
 * application support folder, and what it refuses. Paths are first built from well-formed ids and
 * compared with the literal layout; then malformed ids, names and relative paths must give no
 * result. The last test writes real files and removes them level by level, checking that the level
 * above survives.
 */
#include "books/book_folder_tree.h"
#include "support/fixtures.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace {

// Well-formed ids that differ in their last digit. The refusal tests pass them for the other
// arguments, so that the bad value alone can be the reason.
const QString B = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000B");
const QString S = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000C");
const QString F = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000F");

class BookFolderTreeTest : public ::testing::Test {
protected:
    TempHome home;
    // Reads the path on each call instead of storing it, so it gives the value in force while the
    // test runs.
    QString root() const { return FileUtil::appSupportPath; }
};

TEST_F(BookFolderTreeTest, LayoutOfTheTree)
{
    const QString rel = *BookFolderTree::attachmentPath(B, S, F);
    EXPECT_EQ(rel, B + "_book/" + S + "_section/" + F + "_file/");
    EXPECT_EQ(BookFolderTree::bookFolder(B), root() + "/" + B + "_book");
    EXPECT_EQ(BookFolderTree::sectionFolder(B, S), root() + "/" + B + "_book/" + S + "_section");
    // The relative path ends with a slash and the folder path does not, hence chopped(1).
    EXPECT_EQ(BookFolderTree::fileFolder(rel), root() + "/" + rel.chopped(1));
    EXPECT_EQ(BookFolderTree::filePath(rel, "report.pdf"), root() + "/" + rel + "report.pdf");
    EXPECT_EQ(BookFolderTree::coverPath(B), root() + "/" + B + "_book/Cover.png");
    EXPECT_EQ(BookFolderTree::mapViewFilePath(B), root() + "/" + B + "_book/MapView.json");
    EXPECT_EQ(BookFolderTree::mapViewPicturePath(B, "x.png"), root() + "/" + B + "_book/x.png");
    // Word file a.b.docx: its rendition a.b.pdf lies beside it.
    EXPECT_EQ(BookFolderTree::pdfRenditionName("a.b.docx"), "a.b.pdf");
    // Without a suffix to exchange, .pdf is appended.
    EXPECT_EQ(BookFolderTree::pdfRenditionName("noext"), "noext.pdf");
    EXPECT_EQ(BookFolderTree::pdfRenditionPath(rel, "a.b.docx"), root() + "/" + rel + "a.b.pdf");
    // The server's names: a file folder, the bare book id of the cover (which
    // lies in B_book), and the book folder of the map view picture.
    EXPECT_EQ(BookFolderTree::transferPath(rel, "report.pdf"), root() + "/" + rel + "report.pdf");
    EXPECT_EQ(BookFolderTree::transferPath(B, "Cover.png"), BookFolderTree::coverPath(B));
    EXPECT_EQ(BookFolderTree::transferPath(B + "_book", "pic.jpg"), root() + "/" + B + "_book/pic.jpg");
    // Lower-case ids are ids too.
    EXPECT_TRUE(BookFolderTree::bookFolder(B.toLower()));
}

TEST_F(BookFolderTreeTest, IdsAndNamesThatWouldLeaveTheTreeAreRefused)
{
    const QString rel = *BookFolderTree::attachmentPath(B, S, F);
    // "abc" would be a harmless folder name but is no id. The id followed by a newline is here
    // because a pattern ending in $ can match before a final newline and let it through.
    for (const QString &badId : {QString(""), QString(".."), QString("../x"), QString("/etc"), QString("abc"),
                                 B + "/..", QString("..\\..\\x"), B + "\n"}) {
        EXPECT_FALSE(BookFolderTree::bookFolder(badId)) << badId.toStdString();
        EXPECT_FALSE(BookFolderTree::sectionFolder(B, badId)) << badId.toStdString();
        EXPECT_FALSE(BookFolderTree::attachmentPath(B, S, badId)) << badId.toStdString();
        EXPECT_FALSE(BookFolderTree::coverPath(badId)) << badId.toStdString();
        EXPECT_FALSE(BookFolderTree::removeBookFolder(badId)) << badId.toStdString();
    }
    // Backslashes are refused as well as slashes, since they separate folders on Windows; the tab
    // stands for control characters.
    for (const QString &badName : {QString(""), QString("."), QString(".."), QString("../x.pdf"), QString("a/b"),
                                   QString("a\\b"), QString("/etc/passwd"), QString("a\tb")}) {
        EXPECT_FALSE(BookFolderTree::filePath(rel, badName)) << badName.toStdString();
        EXPECT_FALSE(BookFolderTree::mapViewPicturePath(B, badName)) << badName.toStdString();
        EXPECT_FALSE(BookFolderTree::transferPath(rel, badName)) << badName.toStdString();
    }
    // The whole three-level shape has to match: a climb out of the tree, a climb within it, a
    // missing level, a leading slash, an extra level and exchanged suffixes each fail.
    for (const QString &badPath :
         {QString("../") + rel, B + "_book/../" + S + "_section/" + F + "_file/", B + "_book/" + S + "_section/",
          "/" + rel, B + "_book/" + S + "_section/" + F + "_file/x/", B + "_book/" + S + "_file/" + F + "_section/",
          QString("..")}) {
        EXPECT_FALSE(BookFolderTree::fileFolder(badPath)) << badPath.toStdString();
        EXPECT_FALSE(BookFolderTree::filePath(badPath, "a.pdf")) << badPath.toStdString();
        EXPECT_FALSE(BookFolderTree::transferPath(badPath, "a.pdf")) << badPath.toStdString();
        EXPECT_FALSE(BookFolderTree::removeFileFolder(badPath)) << badPath.toStdString();
    }
}

TEST_F(BookFolderTreeTest, RemovingAnItemKeepsItsSection)
{
    const QString rel = *BookFolderTree::attachmentPath(B, S, F);
    fixtures::writeFile(*BookFolderTree::filePath(rel, "a.docx"), "doc");
    fixtures::writeFile(*BookFolderTree::pdfRenditionPath(rel, "a.docx"), "pdf");
    // Uses the book's id as an item id, which is allowed, to get a second item in the same
    // section.
    const QString other = *BookFolderTree::attachmentPath(B, S, B);
    fixtures::writeFile(*BookFolderTree::filePath(other, "b.txt"), "b");

    EXPECT_TRUE(BookFolderTree::removeFileFolder(rel));
    EXPECT_FALSE(QFileInfo::exists(*BookFolderTree::fileFolder(rel)));
    EXPECT_TRUE(QFileInfo::exists(*BookFolderTree::filePath(other, "b.txt")));
    // Removing a folder that does not exist counts as success, so a repeated removal is no error.
    EXPECT_TRUE(BookFolderTree::removeFileFolder(rel)); // already gone

    // Each removal stops at its own level: the book folder outlives its section, and the root
    // outlives the book.
    EXPECT_TRUE(BookFolderTree::removeSectionFolder(B, S));
    EXPECT_TRUE(QFileInfo::exists(*BookFolderTree::bookFolder(B)));
    EXPECT_TRUE(BookFolderTree::removeBookFolder(B));
    EXPECT_FALSE(QFileInfo::exists(*BookFolderTree::bookFolder(B)));
    EXPECT_TRUE(QFileInfo::exists(root()));
}

} // namespace
