/*
 * Decides each permission by first asking bookOf for the entry's book, then testing its permission
 * bits; deleting and sharing go on to the question book when there is none. A null entry is
 * refused throughout.
 */
#include "library/book_permissions.h"

#include "books/book.h"
#include "questions/published_question_book.h"

namespace {
const Book *bookOf(const BookWrapperPtr &entry)
{
    if (!entry || entry->isQuestionBook())
        return nullptr;
    return static_cast<const NormalBookWrapper *>(entry.get())->book.get();
}
} // namespace

bool BookPermissions::mayDelete(const BookWrapperPtr &entry, const std::optional<QString> &me)
{
    if (const Book *book = bookOf(entry))
        return (book->permission & 8) != 0;
    // bookOf also gives null for a null entry, so it is tested before the dereference below.
    if (!entry || !me)
        return false;
    const auto &question = static_cast<const QuestionBookWrapper *>(entry.get())->book;
    return question && question->userId == me;
}

bool BookPermissions::mayCopy(const BookWrapperPtr &entry)
{
    const Book *book = bookOf(entry);
    return book && (book->permission & 4) && book->download;
}

bool BookPermissions::mayEdit(const BookWrapperPtr &entry)
{
    const Book *book = bookOf(entry);
    return book && (book->permission & 2) && book->download;
}

bool BookPermissions::mayExport(const BookWrapperPtr &entry)
{
    // mayCopy is true only when bookOf found a book, so the second call needs no null check.
    return mayCopy(entry) && bookOf(entry)->isCanExport;
}

bool BookPermissions::mayShare(const BookWrapperPtr &entry)
{
    // All four bits must match exactly: 14 may delete, copy and edit, yet not share.
    if (const Book *book = bookOf(entry))
        return book->permission == 15;
    if (!entry)
        return false;
    const auto &question = static_cast<const QuestionBookWrapper *>(entry.get())->book;
    return question && question->permission == 15;
}
