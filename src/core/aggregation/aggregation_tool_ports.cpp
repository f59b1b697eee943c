#include "aggregation/aggregation_tool_ports.h"

std::vector<BookPtr> writableOnly(std::vector<BookPtr> books, const std::optional<QString> &me)
{
    // What the tool gathers is saved as an edit of the book, which the server
    // takes only with the edit bit: a book with 0, 4 or 5 could never keep it.
    std::erase_if(books, [&me](const BookPtr &book) {
        if (!book)
            return true;
        const bool own = me && book->ownerId == me;
        return !own && !(book->permission & 2);
    });
    return books;
}
