/*
 * Checks which cover is shown for a published book. A table of cases sets the file name, whether
 * the file exists, the time stamp and the default name; for each one the loop makes a book, puts
 * its file on disk if wanted and asks questionBookCover. The answer holds either a file path or a
 * built-in name.
 */
#include "base/core_ports.h"
#include "questions/published_question_book.h"
#include "questions/question_book_cover.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Creates the file together with its folders. The bytes are no real picture; the cases need only a
// file that exists.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
}

// One rule for every place that shows a published book's cover: the file
// when it is there, whatever the time stamp says; otherwise the built-in
// cover the book names, or the second one.
TEST(QuestionBookCover, FileWhenPresentElseTheBuiltInOne)
{
    QTemporaryDir root;
    const CoreHost host(CorePorts{.publishedRoot = [path = root.path()] { return path; }});
    struct Case {
        const char *what;
        std::optional<QString> fileName;
        bool fileThere;
        std::optional<QString> stamp;
        std::optional<QString> defaultCover;
        const char *builtIn; // nullptr: the file shows
    };
    const QString stamp = QStringLiteral("2025-01-02T03:04:05.000000Z");
    const Case cases[] = {
        {"file with a time stamp", QStringLiteral("cover.png"), true, stamp, QStringLiteral("DefaultCover4"), nullptr},
        {"file without a time stamp", QStringLiteral("cover.jpg"), true, std::nullopt, std::nullopt, nullptr},
        {"file missing", QStringLiteral("cover.png"), false, stamp, QStringLiteral("DefaultCover7"), "DefaultCover7"},
        {"no cover, no name", std::nullopt, false, std::nullopt, std::nullopt, "DefaultCover2"},
        {"no cover, a name this version lacks", std::nullopt, false, std::nullopt, QStringLiteral("DefaultCover13"),
         "DefaultCover2"},
        {"no cover, a name of another kind", std::nullopt, false, std::nullopt, QStringLiteral("Blue"), "DefaultCover2"},
        {"a name leaving the folder", QStringLiteral("../outside.png"), true, stamp, QStringLiteral("DefaultCover12"),
         "DefaultCover12"},
    };
    int n = 0;
    for (const Case &c : cases) {
        PublishedQuestionBook book;
        // Cases get their own ids, so their folders stay apart: n = 1 ends in 444455550001. A
        // cover left by an earlier case is not found by a later one.
        book.id = QStringLiteral("0a0a0a0a-1111-4222-8333-44445555%1").arg(++n, 4, 10, QLatin1Char('0'));
        book.coverUpdateTime = c.stamp;
        book.defaultCover = c.defaultCover;
        if (c.fileName)
            book.additionalValues["coverFileName"] = c.fileName->toStdString();
        // With an empty path, touch would write at the root of the file system.
        ASSERT_FALSE(book.baseDirPath().isEmpty());
        // For "../outside.png" this does create a file, beside the book's folder, so it is the
        // name and not a missing file that leads to the built-in cover.
        if (c.fileThere)
            touch(book.baseDirPath() + QLatin1Char('/') + *c.fileName);

        const QuestionBookCover cover = questionBookCover(book);
        if (c.builtIn) {
            EXPECT_FALSE(cover.hasFile()) << c.what;
            EXPECT_EQ(cover.builtIn, QString::fromLatin1(c.builtIn)) << c.what;
        } else {
            EXPECT_EQ(cover.file, book.baseDirPath() + QLatin1Char('/') + *c.fileName) << c.what;
            EXPECT_TRUE(cover.builtIn.isEmpty()) << c.what;
        }
    }
}

} // namespace
