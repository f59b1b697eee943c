#pragma once

#include "net/records/book_upload_request.h"
#include "net/records/response_book_bean.h"
#include "questions/published_question_book.h"
#include "base/json.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class SynchronizationService;

// Keeps the signed-in user's published question books in step with the
// server's repository items of metatype 2 and resends the question results
// kept for later sending. A synchronisation run reaches it through the hooks
// of SynchronizationService (install()); the book list calls it directly to
// delete own books on the server and to synchronise one book whose
// synchronisation was switched on.
//
// The rules that keep it safe to run on every refresh:
// - rows it writes keep the server's times, so an unchanged book never
//   looks newer on either side and is not sent back and forth;
// - the files a book names are checked on every run and the missing ones
//   fetched, so a download that failed is tried again by the next run;
// - conflict resends stop after SynchronizationService::maxConflictPasses,
//   and what is still in conflict is left for the next run;
// - every id and file name from the server is checked before it becomes a
//   path: book and question ids must be UUIDs, file names single safe path
//   components; a book that fails is left out with a log line.
//
// Rows are written before a run returns; transfers run on after it (one
// task per book, books side by side); busy() and idle() tell when they are
// done.
class QuestionBookSync : public QObject {
    Q_OBJECT
public:
    static QuestionBookSync &getInstance();
    // Fills the question-book hooks of the synchronisation run.
    static void install(SynchronizationService &sync);

    // ---- the run ----
    // `serverItems`: the reply's items of metatype 2 that are not deleted;
    // `since`: the run's last fetch time. Decides every book, writes the
    // rows of new and newer server copies, starts the transfers, then
    // resends the stored results and returns.
    QCoro::Task<> syncQuestionBooks(std::vector<ResponseBookBean> serverItems, std::optional<QString> since);

    // Removes the signed-in user's local books of these ids: folder, then row.
    QCoro::Task<> deleteLocalQuestionBooks(QStringList ids);

    // ---- the book list ----
    // Sends the deletion of the user's own books of these ids (before the
    // local rows go); the ids whose deletion the server did not take.
    QCoro::Task<QStringList> deleteQuestionBooksFromServer(QStringList ids);
    // Uploads one book whose synchronisation was switched on, when the
    // server has no newer copy; a newer server copy waits for the next run.
    QCoro::Task<> syncQuestionBook(PublishedQuestionBookPtr book);

    // ---- steps (public for tests) ----
    QCoro::Task<> createLocalQuestionBook(PublishedQuestionBookPtr book);
    QCoro::Task<> downloadQuestionBookFromServer(PublishedQuestionBookPtr local, PublishedQuestionBookPtr server);
    // True when the server took the book (after conflict resends, if any).
    QCoro::Task<bool> uploadQuestionBookToServer(PublishedQuestionBookPtr local, PublishedQuestionBookPtr server,
                                                 int pass = 0);
    // Fetches every file the book names that is not in its folder.
    QCoro::Task<> fetchMissingFiles(PublishedQuestionBookPtr book);

    // What a resend of stored results did.
    struct ResultReport {
        int sent = 0;   // taken by the server (or already held by it); file deleted
        int kept = 0;   // refused or unanswered; the file stays for the next run
        int broken = 0; // unreadable or not a JSON object; the file stays
    };
    // The signed-in account's stored results, each sent only while that
    // account is still signed in.
    QCoro::Task<ResultReport> _sendQuestionResults();
    QCoro::Task<> _updateSendResultFlg(Json request, QString userId);

    // The upload request of a question book.
    static BookUploadRequest uploadRequestFor(const PublishedQuestionBook &book, bool deleted = false);
    // Why a server book may not be stored (an id or file name that could
    // leave its folder); empty when it may.
    static QString unsafeReason(const PublishedQuestionBook &book);

    // Book tasks still running.
    int busy() const { return _running; }

signals:
    // The last running book task finished.
    void idle();

private:
    QuestionBookSync() = default;
    // One book's work, counted in busy() from the moment it is queued.
    struct BookWork {
        std::function<QCoro::Task<>()> work;
        QString bookId;
    };
    void queueBookTask(std::vector<BookWork> &queue, std::function<QCoro::Task<>()> work, QString bookId);
    // Starts each book's work in a turn of the event loop of its own, one
    // after the other without waiting for them (so a run over many books
    // never holds the loop for long). The work was decided for the account
    // signed in then: once another account is signed in, the rest is
    // dropped.
    QCoro::Task<> startBookTasks(std::vector<BookWork> queue, QString userId);
    // The run's parts for the account it decided for; each stops once
    // another account is signed in.
    QCoro::Task<> deleteLocalBooksOf(QStringList ids, QString userId);
    QCoro::Task<ResultReport> sendResultsOf(QString userId);
    // Writes one book's row in a turn of its own for the account the run
    // decided for; false (logged) when it was not written.
    QCoro::Task<bool> storeRowOf(QString bookId, QString userId, std::function<QCoro::Task<>()> write);
    // The two halves of createLocalQuestionBook and
    // downloadQuestionBookFromServer: the row, then the files.
    QCoro::Task<> storeNewRow(PublishedQuestionBookPtr book);
    QCoro::Task<> storeServerCopy(PublishedQuestionBookPtr local, PublishedQuestionBookPtr server);
    QCoro::Task<> fetchServerFiles(PublishedQuestionBookPtr local, PublishedQuestionBookPtr server);
    // Runs one book's work; failures are logged.
    QCoro::Task<> runBookTask(std::function<QCoro::Task<>()> work, QString bookId);

    int _running = 0;
};
