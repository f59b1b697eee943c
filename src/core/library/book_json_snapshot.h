#pragma once

#include "base/records/record_ptr.h"

#include <QCoroTask>
#include <QString>

// The server form of a book as JSON text, for its upload. The records are
// copied on the calling thread (so the text holds exactly the state they
// have now, whatever changes next) and the text is built on a worker, so a
// book of thousands of items does not hold up the event loop.
//
// The texts are built one after another on one worker, so they are ready in
// the order they were asked for: two quick changes of one book reach the
// upload in the order they were made, the later one last.
class BookJsonSnapshot {
public:
    // A copy of the whole tree: sections, items, files and headlines.
    static BookPtr copyTree(const Book &book);
    static QCoro::Task<QString> toJsonText(const Book &book);
    // How many texts are being built (an upload on its way that no queue
    // shows yet).
    static int pending();
};
