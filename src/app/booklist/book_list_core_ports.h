#pragma once

#include "books/book.h"
#include "questions/book_wrapper.h"
#include "questions/published_question_book.h"
#include "base/json.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The core's operations the book list's logic calls for question books,
// archives and sharing. The shell's wiring fills every member; a member
// left empty does nothing and reports nothing as done.
struct BookListCorePorts {
    // The published question books stored under a user id ("-1": nobody).
    std::function<QCoro::Task<std::vector<PublishedQuestionBookPtr>>(QString)> loadQuestionBooks;
    // Asks the user for a folder; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> chooseFolder;
    // Writes a book's archive to the given path; false when it failed.
    std::function<QCoro::Task<bool>(BookPtr, QString)> writeArchive;
    // Question-book side of deletions, switches and ordering.
    std::function<QCoro::Task<bool>(PublishedQuestionBookPtr)> deleteQuestionBook;
    std::function<QCoro::Task<bool>(PublishedQuestionBookPtr)> saveQuestionBook;
    std::function<void(PublishedQuestionBookPtr, int)> storeQuestionBookOrder;
    // Sends a book's sharing settings; false when not done.
    std::function<QCoro::Task<bool>(Json)> updateSharing;
};
