/*
 * Gives search tests a signed-in user and helpers that build books in memory, store them and run a
 * search to its end. A test adds books, then sections, then files or headlines, calls store, and
 * searches through searchAndWait. The helpers share the books list, which store walks through.
 * TearDown lets background work finish before the fixture's members are destroyed.
 */
#pragma once

#include "support/book_files.h"
#include "support/local_books.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include "app/search/search_logic.h"
#include "books/book_folder_tree.h"
#include "account/current_user.h"
#include "books/store/sqlite_service.h"
#include "account/record_context.h"
#include "search/pdf_util.h"
#include "search/search_util.h"

#include "books/headline.h"
#include "base/async.h"
#include "support/test_core.h"

#include <QDir>
#include <QTest>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <gtest/gtest.h>

// A signed-in user's local books built here: books with sections, items
// whose files are written into the book folders, headlines.
class SearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be the same id that addBook gives its books, so that they belong to the signed-in
        // user.
        core.userId = QStringLiteral("user-1");
    }
    void TearDown() override
    {
        // A search may still be running when a test ends. It gets up to 20 seconds to stop before
        // PdfUtil is disposed and the temporary home goes away.
        waitUntil([] { return !SearchUtil::instance().running(); }, 20000);
        PdfUtil::instance().dispose();
    }

    static QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

    BookPtr addBook(const QString &title, const QString &description = QString())
    {
        Book::Args args;
        args.id = newId();
        args.userId = QStringLiteral("user-1");
        args.title = title;
        // Without a description the subtitle stays unset rather than becoming an empty text.
        if (!description.isEmpty())
            args.subtitle = description;
        BookPtr book = Book::create(args);
        // addSection appends through this list, so it has to exist even while it is empty.
        book->sections = std::vector<SectionsPtr>{};
        books.push_back(book);
        return book;
    }

    SectionsPtr addSection(const BookPtr &book, const QString &title, int status = 0)
    {
        Sections::Args args;
        args.id = newId();
        args.bookId = book->id;
        args.title = title;
        SectionsPtr section = Sections::create(args);
        section->status = status;
        book->sections->push_back(section);
        return section;
    }

    FilePtr addFile(const SectionsPtr &section, const QString &name, const QString &type, const QByteArray &bytes,
                    int status = 0)
    {
        // Files start with status 0 by default, headlines with 1.
        return addFileItem(section, name, type, bytes, QString(), status);
    }

    // A new item counts as changed (status 1); -1 marks it deleted here.
    void addHeadline(const SectionsPtr &section, const QString &title, int status = 1)
    {
        // The headline and the item that wraps it share one id.
        const QString id = newId();
        Headline::Args args;
        args.id = id;
        args.bookId = section->bookId;
        args.sectionId = section->id;
        args.headlineTitle = title;
        Attachments::Args itemArgs;
        itemArgs.id = id;
        itemArgs.bookId = section->bookId;
        itemArgs.sectionId = section->id;
        itemArgs.headline = Headline::create(args);
        AttachmentsPtr item = Attachments::create(itemArgs);
        item->status = status;
        section->attachments.push_back(item);
    }

    // Call it after the books are filled; a section or headline added later stays in memory until
    // the next call.
    void store()
    {
        for (const BookPtr &book : books)
            storeBookLocally(book);
    }

    // Runs a search to its end (file checks included).
    static void searchAndWait(SearchLogic &logic, SearchPageModel &model, const QString &text)
    {
        runTask(logic.startSearch(text));
        // The task can end before the file checks do, so three flags are awaited, for up to 30
        // seconds. A timeout is a fatal failure, but it leaves just this function: the calling
        // test goes on.
        ASSERT_TRUE(waitUntil([&] { return model.fileSearchDone && !model.searchingBooks && !model.searchingSections; }, 30000));
    }

    static QStringList titles(const std::vector<FilePtr> &files)
    {
        QStringList out;
        for (const FilePtr &f : files)
            out << f->originalFileName.value_or(QString());
        // Sorted, so a test can compare names without relying on the order of the hits.
        out.sort();
        return out;
    }

    // Declared first, so it is created before the core and the books and destroyed after them.
    TempHome home;
    TestCore core;
    std::vector<BookPtr> books;
};
