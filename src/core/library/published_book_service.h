#pragma once

#include "questions/published_question_book.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// The operations on the published question books the book list shows beside
// the books. Each answers "not done" before the question tree is set up.
class PublishedBookService {
public:
    // The published question books stored under a user id ("-1": nobody); a
    // store that cannot be read costs the question books (logged), not the
    // caller.
    static QCoro::Task<std::vector<PublishedQuestionBookPtr>> load(QString userId);
    // Deletes a published question book of `me`: on the server first (a book
    // it still holds would come back with the next synchronisation, so the
    // local copy stays until it is gone there), then its row, its files and
    // the published mark of the studio book it came from.
    static QCoro::Task<bool> remove(PublishedQuestionBookPtr book, std::optional<QString> me);
    // Stores a question book's synchronisation switch, and sends the book
    // when the switch is on.
    static QCoro::Task<bool> saveSyncSwitch(PublishedQuestionBookPtr book);
    // Stores a question book's place in the manual order.
    static void storeOrder(PublishedQuestionBookPtr book, int order);
    // Downloads the results of a question book its owner published, between
    // two times, as CSV or XLSX into `folder`: (true, the path written) or
    // (false, why not); a transport or file-system failure throws.
    static QCoro::Task<std::pair<bool, QString>> downloadResults(QString from, QString to, QString bookId,
                                                                 QString fileName, QString folder, bool csv);
};
