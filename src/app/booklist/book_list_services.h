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

// Work the book list hands to parts of the program built elsewhere. Until
// a part is there its default answers "not available": nothing is done and
// nothing is reported as done.
struct BookListServices {
    // The published question books stored under a user id ("-1": nobody).
    std::function<QCoro::Task<std::vector<PublishedQuestionBookPtr>>(QString)> loadQuestionBooks;
    // Opens an entry (its section page or question book); completes when
    // the user comes back.
    std::function<QCoro::Task<>(BookWrapperPtr)> openEntry;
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

    // Every service answering "not available" (folder chooser: the
    // program's own picker).
    static BookListServices defaults();
};
