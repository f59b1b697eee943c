// A run merges and commits books a few at a time: each chunk ends at a fixed
// number of books or once it holds enough sections and items, and a book is
// never split.

#include "sync/synchronization_service.h"

#include "books/attachments.h"
#include "books/book.h"
#include "books/sections.h"

#include <gtest/gtest.h>

namespace {

BookPtr bookOf(int sections, int itemsEach)
{
    BookPtr book = Book::create(Book::Args());
    book->sections = std::vector<SectionsPtr>{};
    for (int s = 0; s < sections; ++s) {
        SectionsPtr section = Sections::create(Sections::Args());
        for (int i = 0; i < itemsEach; ++i)
            section->attachments.push_back(Attachments::create(Attachments::Args()));
        book->sections->push_back(section);
    }
    return book;
}

// The chunks a list of books falls into, as their sizes.
std::vector<size_t> chunks(const std::vector<BookPtr> &books)
{
    std::vector<size_t> sizes;
    for (size_t start = 0, end = 0; start < books.size(); start = end) {
        end = SynchronizationService::chunkEnd(start, books.size(), [&](size_t i) { return books[i].get(); });
        sizes.push_back(end - start);
    }
    return sizes;
}

} // namespace

TEST(SyncChunks, ChunksEndAtTheBookCountOrTheItemBudgetAndKeepBooksWhole)
{
    const int maxBooks = SynchronizationService::kChunkSize;
    const int budget = int(SynchronizationService::kChunkItems);
    struct Case {
        const char *name;
        std::vector<BookPtr> books;
        std::vector<size_t> expected;
    };
    std::vector<Case> cases;
    {
        Case c{"empty books: the book count ends each chunk", {}, {}};
        for (int i = 0; i < maxBooks + 5; ++i)
            c.books.push_back(bookOf(0, 0));
        c.expected = {size_t(maxBooks), 5};
        cases.push_back(std::move(c));
    }
    {
        // Each book holds just under a quarter of the budget (a section and
        // budget/4 - 2 items): four books stay below it, the fifth reaches
        // it and closes the chunk.
        Case c{"the budget ends a chunk after the book that reaches it", {}, {}};
        for (int i = 0; i < 9; ++i)
            c.books.push_back(bookOf(1, budget / 4 - 2));
        c.expected = {5, 4};
        cases.push_back(std::move(c));
    }
    {
        Case c{"a book over the budget is a chunk of its own, never split", {}, {}};
        c.books = {bookOf(10, budget), bookOf(1, 1), bookOf(1, 1)};
        c.expected = {1, 2};
        cases.push_back(std::move(c));
    }
    {
        Case c{"a book without sections counts nothing", {}, {}};
        BookPtr bare = Book::create(Book::Args());
        c.books = {bare, bookOf(1, budget), bare};
        c.expected = {2, 1};
        cases.push_back(std::move(c));
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chunks(c.books), c.expected);
    }
}
