#pragma once

#include "archives/question_import_results.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// The steps the question and question-book archive imports share: reading
// and checking the archive's books, deciding whose each record is, and
// storing what an import takes in, all or nothing.
namespace question_archive_work {

// The signed-in user's id; throws AppError when nobody is signed in.
QString requireUser();

// One archive book folder read from an unzip folder.
struct ArchiveBook {
    QString folder;
    QuestionBook book;
    // The files of the folder exactly one of its questions names.
    QSet<QString> readOnce;
};

// Every "<...>_book" folder of the unzip folder (by name, links left out),
// its "questionbook.json" read and checked, on a worker. Throws when a
// file is missing or too large, the JSON is malformed, too deep or of the
// wrong kinds, a book or question id is no UUID, a file name is not one
// safe name, a question type is unknown, or two folders carry one book.
QCoro::Task<std::vector<ArchiveBook>> readBooks(QString unzipFolder, QString userId);

// The files of the user's question and question-book databases, opened
// (made when new) on the event loop's connections, so that a worker can
// read them through connections of its own.
struct LibraryFiles {
    QString questions;
    QString books;
    static LibraryFiles open(const QString &userId);
};

// What the user's rows say of an archive's ids.
struct Library {
    QString userId;
    // The caller's library with the user's rows of the archive's ids that
    // it lacked.
    QuestionsById questions;
    // Question ids only another account has rows of.
    QSet<QString> foreignQuestions;
    // The owner of each archive book id that has a row.
    QHash<QString, QString> bookOwners;

    bool isForeignBook(const QString &id) const;
    bool isOwnBookRow(const QString &id) const;
};
// Read through reading connections of its own: meant for a worker.
Library lookUp(const std::vector<ArchiveBook> &books, const QString &userId, QuestionsById known,
               const LibraryFiles &files);

// A conflict with the library question of the same id.
ImportQuestion conflictWith(const Question &archive, const Question &library, const QString &bookId,
                            const QString &folder);

// The writes of a plan made ready: files copied into their folders, the
// rows built. Only storing the rows is left.
struct PreparedImport {
    std::vector<Question> questions;
    // The plan's book index of each question.
    std::vector<int> questionBook;
    std::vector<DbRow> rows;
    std::vector<QuestionBook> books;
    // The row of each book, built on the worker: a book's row holds all its
    // questions, too much to encode on the event loop.
    std::vector<DbRow> bookRows;
    // Folders made, removed again when the import fails.
    QStringList made;

    // After storing: the questions of the book at `index` (with their row
    // ids), moved out.
    std::vector<Question> takeFor(int index);
};

// The writes of one import, planned before any is made.
class ImportPlan {
public:
    explicit ImportPlan(QString userId) : _userId(std::move(userId)) {}

    // A question of the user's own, new to the library: inserted once with
    // its id and times, its files copied from `folder`. Met again (in
    // another book of the archive) the newer version is kept and the other
    // appended to `conflicts` (given `bookId`).
    void addOwn(Question question, const QString &folder, int book, const QString &bookId,
                std::vector<ImportQuestion> &conflicts);
    // Another user's question (or one whose id another account owns): a
    // copy under a new id and new file names, times now.
    void addForeign(Question question, const QString &folder, int book);
    // A book of another user: a copy with new ids, its questions inserted
    // as new.
    void addBookCopy(QuestionBook book, const QString &folder, int index);
    // An own book new to the user: stored as it is, its folder rebuilt
    // from the archive.
    void addOwnBook(QuestionBook book, const QString &folder, int index);

    // Files of the unzip folder that only one question of this plan reads:
    // moved rather than copied (only in a plan without books, whose folders
    // read the same files).
    void allowMoves(QSet<QString> paths) { _movable = std::move(paths); }

    // Copies the files (on every worker at once) and builds the rows, on
    // the calling thread (a worker: it reads no process-wide state); `now`
    // is the time of new copies. The plan is handed over: prepared once.
    // On failure removes the new folders and rethrows.
    PreparedImport prepare(const QString &now);
    // Stores the rows in one transaction per database, written and
    // committed on a worker through connections of their own (the event
    // loop runs meanwhile). Refuses rows of a user who is no longer signed
    // in, before and after. On failure removes what it stored and the new
    // folders, and rethrows; nothing is stored.
    static QCoro::Task<> store(QString userId, PreparedImport &prepared);
    // prepare() on a worker, then store().
    QCoro::Task<> commit();

    // After commit, moved out (for the plan's only reader): the questions
    // inserted for these books (with their row ids), book after book, and
    // the books inserted, in the order added.
    std::vector<Question> takeInsertedFor(const std::vector<int> &indexes);
    std::vector<QuestionBook> takeInsertedBooks() { return std::move(_storedBooks); }
    bool empty() const { return _questions.empty() && _books.empty(); }

private:
    struct PendingQuestion {
        Question question;
        QString folder;
        bool renew = false;
        int book = 0;
        QString bookId;
    };
    struct PendingBook {
        QuestionBook book;
        QString folder;
        bool copy = false;
        int index = 0;
    };
    QString _userId;
    std::vector<PendingQuestion> _questions;
    QHash<QString, size_t> _ownById;
    std::vector<PendingBook> _books;
    QSet<QString> _movable;
    // After commit.
    std::vector<Question> _stored;
    std::vector<int> _storedBook;
    std::vector<QuestionBook> _storedBooks;
};

// Plans the questions of the books as a question archive's: the user's
// own (by `owner`) under their ids unless their id is foreign, the
// existing ones as conflicts (bookId ""), another user's as copies. One
// result per book, in order.
std::vector<ImportQuestionsResultByBook> planQuestions(ImportPlan &plan, const std::vector<ArchiveBook> &books,
                                                       const Library &library);

// A question-archive import's questions (the books' questions as
// planQuestions() takes them) looked up, planned, prepared, stored and the
// per-book results assembled on workers; the books and the library are let
// go on the worker. Throws as ImportPlan::store() does.
QCoro::Task<std::vector<ImportQuestionsResultByBook>> importQuestions(std::vector<ArchiveBook> books, QString userId,
                                                                      QuestionsById known);

// Lets the event loop run when the caller has held it for a while.
class Breather {
public:
    QCoro::Task<> breathe();

private:
    qint64 _since = -1;
};

} // namespace question_archive_work
