/*
 * Builds a book's JSON text from a private copy: toJsonText() clones the tree with copyTree(),
 * counts the job in g_pending and lets a worker serialise the clone.
 */
#include "library/book_json_snapshot.h"

#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"
#include "base/workers/worker_task.h"

BookPtr BookJsonSnapshot::copyTree(const Book &book)
{
    auto copy = std::make_shared<Book>(book);
    if (!book.sections)
        return copy;
    std::vector<SectionsPtr> sections;
    sections.reserve(book.sections->size());
    for (const SectionsPtr &section : *book.sections) {
        // Copying a record copies the pointers inside it, so each level is cloned by hand.
        // Sections and items must not be null; file and headline may be.
        auto s = std::make_shared<Sections>(*section);
        for (AttachmentsPtr &item : s->attachments) {
            item = std::make_shared<Attachments>(*item);
            if (item->file)
                item->file = std::make_shared<File>(*item->file);
            if (item->headline)
                item->headline = std::make_shared<Headline>(*item->headline);
        }
        sections.push_back(std::move(s));
    }
    copy->sections = std::move(sections);
    return copy;
}

namespace {
int g_pending = 0;
} // namespace

int BookJsonSnapshot::pending() { return g_pending; }

QCoro::Task<QString> BookJsonSnapshot::toJsonText(const Book &book)
{
    BookPtr copy = copyTree(book);
    ++g_pending;
    // Lowers the count when the coroutine ends, also when the awaited work throws.
    struct Done {
        ~Done() { --g_pending; }
    } done;
    auto text = [copy] { return QString::fromStdString(copy->toJson().dump()); };
    co_return co_await onWorker<QString>(std::move(text), WorkerPool::BookText);
}
