#include "aggregation/aggregation_tool_ports.h"

std::vector<BookPtr> writableOnly(std::vector<BookPtr> books)
{
    std::erase_if(books, [](const BookPtr &book) { return !book || book->permission == 1; });
    return books;
}
