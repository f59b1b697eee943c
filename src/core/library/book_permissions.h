#pragma once

#include "questions/book_wrapper.h"

#include <QString>

#include <optional>

// What the signed-in account may do with an entry of the library, from the
// permission bits the server gives each book (2 edit, 4 read and copy,
// 8 delete; 15 all of them, the owner's) and whether the book's files are
// on this machine. A question book is deleted only by its own user and is
// never copied, edited, exported or shared as a book.
class BookPermissions {
public:
    static bool mayDelete(const BookWrapperPtr &entry, const std::optional<QString> &me);
    static bool mayCopy(const BookWrapperPtr &entry);
    static bool mayEdit(const BookWrapperPtr &entry);
    static bool mayExport(const BookWrapperPtr &entry);
    static bool mayShare(const BookWrapperPtr &entry);
};
