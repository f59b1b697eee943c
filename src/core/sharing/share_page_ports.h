#pragma once

#include "net/records/sharing_book.h"
#include "questions/book_wrapper.h"

#include <QCoroTask>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// What the sharing page reads besides the share model's ports.
struct SharePagePorts {
    // The owner's books with their sharing; none when the server's list
    // could not be had.
    std::function<QCoro::Task<std::optional<std::vector<SharingBook>>>()> listSharing;
    // The names of the records the last listing left out because they could
    // not be read; none when empty.
    std::function<QStringList()> skippedRecords;
    // Why the last listing failed, in words for the user; empty when it did
    // not fail or nothing more is known.
    std::function<QString()> failureReason;
    // The books on this machine: the book list's books, then the published
    // question books.
    std::function<QCoro::Task<std::vector<BookWrapperPtr>>()> localBooks;
};
