/*
 * Each test starts from a book with one section, held in memory. addFile() puts files into that
 * section and store() writes the book out, so a test adds its files, calls store(), then
 * runIndex(), and looks at the outcome with cacheEntry(). PdfUtil and SearchUtil are singletons
 * that outlive a test, so tear-down waits for the index to stop before it disposes the PDF side.
 */
#pragma once

// A signed-in user with a fresh books.db and folder tree, and helpers that
// put real files (PDFs with known text, Office documents) into a book.

#include "support/book_files.h"
#include "support/local_books.h"
#include "support/office_document.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/text_pdf.h"

#include "books/book_folder_tree.h"
#include "account/current_user.h"
#include "books/store/sqlite_service.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "account/record_context.h"
#include "books/sections.h"
#include "search/pdf_util.h"
#include "search/search_util.h"
#include "books/text_cache.h"
#include "support/test_core.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QUuid>

#include <quazip.h>
#include <quazipfile.h>

#include <gtest/gtest.h>

namespace tools_test {

inline QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core.userId = QStringLiteral("user-1");
        PdfUtil::instance().dispose();
        Book::Args bookArgs;
        bookArgs.id = newId();
        bookArgs.userId = QStringLiteral("user-1");
        bookArgs.title = QStringLiteral("Book");
        book = Book::create(bookArgs);
        Sections::Args sectionArgs;
        sectionArgs.id = newId();
        sectionArgs.bookId = book->id;
        sectionArgs.title = QStringLiteral("Section");
        section = Sections::create(sectionArgs);
        // sectionArgs.bookId just names the parent; store() is handed the book, so the section
        // must also hang from it.
        book->sections = std::vector<SectionsPtr>{section};
    }
    void TearDown() override
    {
        waitUntil([] { return !SearchUtil::instance().running(); }, 20000);
        PdfUtil::instance().dispose();
    }

    // A file item of the book's section with these bytes (none: not on the
    // machine); stored with the book by store().
    FilePtr addFile(const QString &name, const QString &type, const std::optional<QByteArray> &bytes,
                    const QString &title = QString(), int status = 0)
    {
        FilePtr file = addFileItem(section, name, type, bytes, title, status);
        // An empty title stands for no title: the optional is cleared instead of holding an empty
        // string.
        if (title.isEmpty())
            file->title.reset();
        return file;
    }

    static QString pathOf(const FilePtr &file) { return *TextCache::filePath(*file); }
    static QString cacheOf(const FilePtr &file) { return *TextCache::cachePath(*file); }

    static void write(const FilePtr &file, const QByteArray &bytes)
    {
        const QString path = pathOf(file);
        // QFile doesn't create missing folders, so the open below would fail for the first file in
        // a folder.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate);
        out.write(bytes);
    }

    void store() { storeBookLocally(book); }

    // Runs the index once over the book store, as the search page does.
    static void runIndex()
    {
        SearchUtil::instance().setEnable(true);
        // A fatal assertion leaves this function alone: after a timeout the calling test goes on
        // unless it checks for the failure itself.
        ASSERT_TRUE(waitUntil([] { return !SearchUtil::instance().running(); }, 60000));
        SearchUtil::instance().setEnable(false);
    }

    // The stamp comes from the file on disk and its md5, and the entry is read against it. The
    // result is empty when no stamp can be made or read() finds no entry for it.
    static std::optional<TextCache::Entry> cacheEntry(const FilePtr &file)
    {
        const auto stamp = TextCache::stampOf(pathOf(file), file->md5);
        return stamp ? TextCache::read(cacheOf(file), *stamp) : std::nullopt;
    }

    // Members are destroyed in reverse order, so the temporary home outlives core, book and
    // section.
    TempHome home;
    TestCore core;
    BookPtr book;
    SectionsPtr section;
};

} // namespace tools_test
