#pragma once

#include "model/record_ptr.h"

#include <QCoroTask>
#include <QString>

// The server form of a book as JSON text, for its upload. The records are
// copied on the calling thread (so the text holds exactly the state they
// have now, whatever changes next) and the text is built on a worker, so a
// book of thousands of items does not hold up the event loop.
class BookJsonSnapshot {
public:
    // A copy of the whole tree: sections, items, files and headlines.
    static BookPtr copyTree(const Book &book);
    static QCoro::Task<QString> toJsonText(const Book &book);
};
