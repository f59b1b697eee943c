/*
 * Writes question and question-book archives and does the first stage of importing them. An export
 * turns each book into a BookSource, lists these as archive entries on a worker and has the
 * archive written from that list. An import unpacks into a new unzip folder, reads the books
 * there, then stores what is new or only reports it, leaving clashes with the library in the
 * result for a later choice. A failure after unpacking is kept as an exception pointer and handed
 * to settle(), which removes the folder and rethrows. On success the folder stays, because the
 * results name paths inside it.
 */
#include "archives/questions_import_util.h"

#include "account/user_bean.h"
#include "questions/question_files.h"
#include "account/record_context.h"
#include "questions/question_dirs.h"
#include "questions/published_question_book_database.h"
#include "questions/question_book_database.h"
#include "archives/archive_work.h"
#include "archives/archive_writer.h"
#include "archives/question_archive_work.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/path_safety.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

using namespace question_archive_work;

namespace {

// readBooks() looks for this same name in each book folder, so changing it here alone would make
// new archives unreadable.
const QString bookJsonName = QStringLiteral("questionbook.json");
const QString qbzName = QStringLiteral("FolvaneXQuestions");
const QString fqzName = QStringLiteral("FolvaneXQuestionBooks");

// One archive book folder to write: where each part comes from.
struct BookSource {
    // Folder name inside the archive, without a trailing slash. The "_book" ending is what
    // readBooks() recognises a book by.
    QString root;
    QByteArray json;
    // Empty when the book has no usable cover; coverName counts only when this is set.
    QString cover;
    QString coverName;
    // Per question: its library folder, or the book's own copy of its files
    // when the library no longer has the question.
    QStringList questionFolders;
};

// Works out paths and JSON without opening any file. `withCover` decides two things: whether the
// cover is taken, and whether a question missing from the library may fall back on the book's own
// copy.
BookSource sourceOf(const QuestionBook &book, const QString &userId, bool withCover)
{
    const QString id = book.id.value_or(QString());
    // The id becomes a folder name in the archive and part of paths on disk, so anything but a
    // UUID ends the whole export.
    if (!PathSafety::isUuid(id))
        throw std::runtime_error(("A question book without a usable id: " + id).toStdString());
    BookSource source;
    source.root = id + QStringLiteral("_book");
    source.json = QByteArray::fromStdString(book.toJson().dump());
    if (withCover) {
        const std::optional<QString> name = book.coverFileName();
        // The name comes from the book's record and is joined to paths on both sides; one that is
        // not a single safe name means the book goes out without its cover file.
        if (QuestionFiles::names(name) && PathSafety::isSafeName(*name)) {
            source.coverName = *name;
            source.cover = QuestionFiles::pathInside(QuestionDirs::questionBookDirPath(userId, id), *name, "cover picture");
        }
    }
    if (book.questions)
        for (const Question &q : *book.questions) {
            const QString qid = q.questionId.value_or(QString());
            // With three questions of which the library lost the second, a book export lists
            // library, book copy, library. Without `withCover` the library path is listed even if
            // it does not exist, and listEntries() passes over it.
            const QString library = QuestionDirs::questionDirPath(userId, qid);
            if (QFileInfo(library).isDir() || !withCover)
                source.questionFolders << library;
            else
                source.questionFolders << QuestionDirs::bookQuestionDirPath(QuestionDirs::questionBookDirPath(userId, id), qid);
        }
    return source;
}

// The entries of the books' folders, listed on a worker: the cover, then
// the questions' files flat (a later file of a name takes the place of an
// earlier one), and "questionbook.json".
ArchiveEntries listEntries(const std::vector<BookSource> &books)
{
    ArchiveEntries entries;
    for (const BookSource &book : books) {
        const QString prefix = book.root + QLatin1Char('/');
        entries.push_back(ArchiveEntry::folder(prefix));
        ArchiveEntries files;
        // Maps an entry name to its position in `files`. Both start afresh for each book, since
        // the prefix already keeps the books apart.
        QHash<QString, size_t> byName;
        auto add = [&](ArchiveEntry entry) {
            // The folder entry and the JSON are added separately below and above, so a question's
            // file that bears either name must not add a second entry.
            if (entry.name == prefix || entry.name == prefix + bookJsonName)
                return;
            // Replacing in place keeps the stored positions valid: with a.png at 0 and b.png at 1,
            // another a.png overwrites position 0, the list stays at two entries and b.png is
            // still at 1.
            if (const auto it = byName.constFind(entry.name); it != byName.constEnd()) {
                files[*it] = std::move(entry);
                return;
            }
            byName.insert(entry.name, files.size());
            files.push_back(std::move(entry));
        };
        if (!book.cover.isEmpty()) {
            const QFileInfo cover(book.cover);
            if (cover.isFile() && !cover.isSymLink())
                add(ArchiveEntry::file(prefix + book.coverName, book.cover));
        }
        for (const QString &folder : book.questionFolders) {
            const QFileInfo info(folder);
            // A question without files may have no folder, so a missing one is no error. Links are
            // not followed, which keeps files from elsewhere out of the archive.
            if (!info.isDir() || info.isSymLink())
                continue;
            ArchiveEntries found;
            // Gathered in a list of its own first, so that every file passes through `add` and its
            // check for equal names.
            ArchiveWriter::addFolder(found, folder, book.root);
            for (ArchiveEntry &entry : found)
                add(std::move(entry));
        }
        for (ArchiveEntry &entry : files)
            entries.push_back(std::move(entry));
        entries.push_back(ArchiveEntry::data(prefix + bookJsonName, book.json));
    }
    return entries;
}

QCoro::Task<QString> writeArchive(QString dir, QString name, QString extension, std::vector<QuestionBook> books,
                                  bool withCovers, ImportUtil::Progress progress)
{
    // Read before the worker starts and captured by value, so that all paths belong to one user
    // even if the sign-in changes meanwhile.
    const QString userId = RecordContext::signedInUserId();
    // The books' JSON is written on the worker too: thousands of questions
    // take longer than a turn of the event loop.
    auto list = [books = std::move(books), userId, withCovers] {
        std::vector<BookSource> sources;
        sources.reserve(books.size());
        for (const QuestionBook &book : books)
            sources.push_back(sourceOf(book, userId, withCovers));
        return listEntries(sources);
    };
    // A book that cannot be exported shows itself here, before the writing of the archive has
    // begun.
    ArchiveEntries entries = co_await archive_work::onWorker<ArchiveEntries>(std::move(list));
    // The path is a parameter because writeAndName() supplies it. The captures of a coroutine
    // lambda live in the closure and not in the coroutine's frame, so the function object must
    // outlive the task it returns.
    std::function<QCoro::Task<>(QString)> write = [entries, progress](QString path) -> QCoro::Task<> {
        co_await ArchiveWriter::write(path, entries, archive_work::byteProgress(progress));
    };
    co_return co_await archive_work::writeAndName(dir, name, extension, std::move(write));
}

// Wraps loose questions in a book so that they can travel in the same format. The caller must have
// checked that both names are set, as they are dereferenced here. `owner` is what an import later
// compares with the signed-in user to tell own books from others'.
QuestionBook exportBook(const QString &title, const QString &type, const QString &cover, std::vector<Question> questions,
                        const UserBean &user)
{
    QuestionBook book(title, type, 0, cover, std::move(questions));
    book.userId = user.userId;
    book.owner = user.userId;
    book.additionalValues["creator_firstName"] = user.firstName->toStdString();
    book.additionalValues["creator_lastName"] = user.lastName->toStdString();
    return book;
}

// Turns the outcome of an export into a bool. What the export throws is held in its task and comes
// out at the await below, so even a missing sign-in ends as a log line and false. Exceptions not
// derived from std::exception pass through.
QCoro::Task<bool> logged(QCoro::Task<QString> export_, const char *what)
{
    try {
        co_await std::move(export_);
        co_return true;
    } catch (const std::exception &e) {
        Log::writeLogLine(QStringLiteral("Export of %1 failed: ").arg(QLatin1String(what)) + QString::fromUtf8(e.what()));
    }
    co_return false;
}

// Unpacks the archive into a new unzip folder and reads its books. On
// failure the folder is gone and the error rethrown.
struct Unpacked {
    QString folder;
    std::vector<ArchiveBook> books;
};

QCoro::Task<Unpacked> unpackBooks(QString archivePath, QString userId, ImportUtil::Progress progress)
{
    Unpacked unpacked;
    unpacked.folder = UnzipFolder::create();
    // C++ allows no co_await inside a catch handler, so the error is kept and the folder removed
    // after the handler has ended.
    std::exception_ptr failure;
    try {
        co_await archive_work::unpack(archivePath, QDir::cleanPath(unpacked.folder), progress, 0, 60, true);
        unpacked.books = co_await readBooks(unpacked.folder, userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The imports call this outside their own try blocks, so the folder has to be gone before
        // the error reaches them.
        co_await UnzipFolder::remove(unpacked.folder);
        std::rethrow_exception(failure);
    }
    co_return unpacked;
}

// The user's book of an id: the caller's, else the database's.
QCoro::Task<std::optional<QuestionBook>> localBook(const QuestionBooksById &known, QString userId, QString id)
{
    // The map is a reference held by a coroutine and must outlive the task. The callers await it
    // at once and keep the map in their own frame.
    if (const auto it = known.find(id); it != known.end())
        co_return it->second;
    co_return co_await QuestionBookDatabase(userId).getQuestionBook(userId, id);
}

// The end of an import: on failure the error is logged, the unzip folder
// removed and the error rethrown; otherwise the progress is full.
QCoro::Task<> settle(QString fileName, QString folder, std::exception_ptr failure, ImportUtil::Progress progress)
{
    if (!failure) {
        if (progress)
            progress(100);
        co_return;
    }
    try {
        // Thrown again only to get at its message. An exception of another kind has none to log,
        // but is still passed on at the end.
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        Log::writeLogLine(QStringLiteral("Import of ") + fileName + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
    }
    co_await UnzipFolder::remove(folder);
    std::rethrow_exception(failure);
}

} // namespace

QString QuestionsImportUtil::getExportQBZFileName(const QString &dir)
{
    // Only a proposed name: writeQBZ() does not take it, but passes directory, base name and
    // extension on and returns the path that was written.
    return FileUtil::freeFileName(dir + QLatin1Char('/') + qbzName + QStringLiteral(".qbz"));
}

QString QuestionsImportUtil::getExportFQZFileName(const QString &dir)
{
    return FileUtil::freeFileName(dir + QLatin1Char('/') + fqzName + QStringLiteral(".fqz"));
}

QCoro::Task<QString> QuestionsImportUtil::writeQBZ(QString dir, std::vector<Question> examQuestions,
                                                   std::vector<Question> questionnaireQuestions,
                                                   ImportUtil::Progress progress)
{
    const std::optional<UserBean> user = RecordContext::signedInUser();
    if (!user || !user->userId || user->userId->isEmpty())
        throw AppError(QStringLiteral("Nobody is signed in"));
    // exportBook() dereferences both names, so they are checked before any book is built.
    if (!user->firstName || !user->lastName)
        throw AppError(QStringLiteral("The signed-in user has no first or last name"));
    // Both books are always written, even when one of the lists is empty.
    std::vector<QuestionBook> books;
    books.push_back(exportBook(QStringLiteral("Examination"), QStringLiteral("Exam"), QStringLiteral("DefaultCover1"),
                               std::move(examQuestions), *user));
    books.push_back(exportBook(QStringLiteral("Questionnaire"), QStringLiteral("Ques"), QStringLiteral("DefaultCover2"),
                               std::move(questionnaireQuestions), *user));
    // Covers are off, so the cover names given above are not looked up as files, and question
    // files come from the library folders alone.
    co_return co_await writeArchive(dir, qbzName, QStringLiteral(".qbz"), std::move(books), false, progress);
}

QCoro::Task<bool> QuestionsImportUtil::exportQuestionsToQBZ(QString dir, std::vector<Question> examQuestions,
                                                            std::vector<Question> questionnaireQuestions,
                                                            ImportUtil::Progress progress)
{
    co_return co_await logged(writeQBZ(dir, std::move(examQuestions), std::move(questionnaireQuestions), progress),
                              "questions");
}

QCoro::Task<QString> QuestionsImportUtil::writeFQZ(QString dir, std::vector<QuestionBook> books,
                                                   ImportUtil::Progress progress)
{
    // Covers are on, which also lets questions deleted from the library bring the files kept in
    // the book's folder.
    co_return co_await writeArchive(dir, fqzName, QStringLiteral(".fqz"), std::move(books), true, progress);
}

QCoro::Task<bool> QuestionsImportUtil::exportQuestionBooksToFQZ(QString dir, std::vector<QuestionBook> books,
                                                                ImportUtil::Progress progress)
{
    co_return co_await logged(writeFQZ(dir, std::move(books), progress), "question books");
}

// ---------------------------------------------------------------- imports

QCoro::Task<ImportQuestionsFromQBZResult>
QuestionsImportUtil::importQuestionsFromQBZ(QString dir, QString fileName, QuestionsById existingQuestions,
                                            ImportUtil::Progress progress)
{
    const QString userId = requireUser();
    // The two parts are joined as they are, so `dir` must end with its own separator.
    Unpacked unpacked = co_await unpackBooks(dir + fileName, userId, progress);
    ImportQuestionsFromQBZResult result;
    result.unZipDirectoryPath = unpacked.folder;
    if (unpacked.books.empty())
        co_return result;
    std::exception_ptr failure;
    try {
        result.resultsByBook = co_await importQuestions(std::move(unpacked.books), userId, std::move(existingQuestions));
        // Reached only when importQuestions() has stored its plan; a failure leaves the flag at
        // its default.
        result.nothingToImport = false;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await settle(fileName, unpacked.folder, failure, progress);
    co_return result;
}

// Sorts each book one of three ways: not the user's own becomes a copy, an own one already present
// becomes a conflict, and an own new one is stored with its questions. The loop only plans, so a
// throw in it leaves no archive book or question stored; commit() then writes everything together.
QCoro::Task<ImportQuestionBookFromFQZResult>
QuestionsImportUtil::importQuestionBooksFromFQZ(QString dir, QString fileName, QuestionBooksById existingBooks,
                                                QuestionsById existingQuestions, ImportUtil::Progress progress)
{
    const QString userId = requireUser();
    Unpacked unpacked = co_await unpackBooks(dir + fileName, userId, progress);
    ImportQuestionBookFromFQZResult result;
    result.unZipDirectoryPath = unpacked.folder;
    if (unpacked.books.empty()) {
        // The lookup that would otherwise fill this is skipped, so the caller's questions go back
        // unchanged.
        result.existingQuestions = std::move(existingQuestions);
        co_return result;
    }
    std::exception_ptr failure;
    try {
        // The library of thousands of questions is copied for the result on
        // the worker, not on the event loop.
        struct LookedUp {
            Library library;
            QuestionsById existing;
        };
        const LibraryFiles files = LibraryFiles::open(userId);
        // `books` is captured by reference, which holds because this coroutine keeps `unpacked` in
        // its frame and awaits the worker before touching it.
        auto look = [&books = unpacked.books, userId, known = std::move(existingQuestions), files]() mutable {
            LookedUp found{lookUp(books, userId, std::move(known), files), {}};
            found.existing = found.library.questions;
            return found;
        };
        LookedUp found = co_await archive_work::onWorker<LookedUp>(std::move(look));
        result.existingQuestions = std::move(found.existing);
        const Library &library = found.library;
        ImportPlan plan(userId);
        std::vector<int> inserted;
        for (size_t i = 0; i < unpacked.books.size(); ++i) {
            ArchiveBook &archive = unpacked.books[i];
            QuestionBook &book = archive.book;
            const QString id = *book.id;
            // Both tests are needed: a book may name this user as owner while its id already
            // belongs to another account's row here, and then it has to be copied under a new id.
            const bool own = book.owner == userId && !library.isForeignBook(id);
            if (!own) {
                // The books are handed over, not copied: each holds all its
                // questions.
                plan.addBookCopy(std::move(book), archive.folder, int(i));
                inserted.push_back(int(i));
                continue;
            }
            // Either source is enough: the caller's map may lack a book that the database has.
            const bool exists = existingBooks.count(id) || library.isOwnBookRow(id);
            if (exists) {
                const std::optional<QuestionBook> local = co_await localBook(existingBooks, userId, id);
                ImportQuestionBook conflict;
                conflict.importDirPath = archive.folder;
                conflict.questionBook = book;
                // Without both times the versions cannot be ranked. The throw abandons the whole
                // import, including books planned in earlier rounds, as nothing is committed yet.
                if (!book.updateTime || !local || !local->updateTime)
                    throw std::runtime_error(("The question book " + id + " has no update time").toStdString());
                // Positive when the archive's book is the newer one.
                conflict.compareResult = compareTimes(*book.updateTime, *local->updateTime);
                result.bookConflicts.push_back(std::move(conflict));
                // The questions of a conflicting book are not planned here;
                // importQuestionBooksFromDialog() takes them once the user has chosen what to do
                // with the book.
                continue;
            }
            // An own book deleted here but still published comes back
            // published: its published copy is the account's published
            // question book whose original it is.
            PublishedQuestionBookDatabase publishedBooks;
            const PublishedQuestionBookPtr published = co_await publishedBooks.getBookByOriginalId(id, userId);
            if (published) {
                const std::optional<qint64> revision = published->baseRevision();
                book.published = true;
                book.publishedTime = published->updateTime;
                // The key is written for every book restored as published, as JSON null when the
                // published copy has no revision.
                book.additionalValues["baseRevision"] = revision ? Json(*revision) : Json(nullptr);
            }
            book.userId = userId;
            // Each question is copied, since the book keeps its own list for addOwnBook(). Of
            // three questions, one whose id only another account has goes in under a new id, one
            // already in the library becomes a conflict, and one unknown to both is inserted under
            // its own id.
            if (book.questions)
                for (Question q : *book.questions) {
                    const QString qid = *q.questionId;
                    q.userId = userId;
                    if (library.foreignQuestions.contains(qid))
                        plan.addForeign(q, archive.folder, int(i));
                    else if (const auto it = library.questions.find(qid); it != library.questions.end())
                        result.questionConflicts.push_back(conflictWith(q, it->second, QString(), archive.folder));
                    else
                        plan.addOwn(q, archive.folder, int(i), QString(), result.questionConflicts);
                }
            // Comes after the loop because the book, with the questions the loop reads, is moved
            // away here.
            plan.addOwnBook(std::move(book), archive.folder, int(i));
            inserted.push_back(int(i));
        }
        // The plan's inserted books and questions can be taken only after this. `inserted` holds
        // the archive positions given to the plan, so they select the right questions.
        co_await plan.commit();
        result.importedBooks = plan.takeInsertedBooks();
        result.importedQuestions = plan.takeInsertedFor(inserted);
        // The archive's books and the library are let go on a worker.
        auto letGo = [rest = std::move(found), books = std::move(unpacked.books)]() mutable {
            // Moved from the closure into locals so that they are destroyed when the body ends on
            // the worker, not wherever the closure itself is destroyed. `library` refers into
            // `found` and must not be used from here on.
            LookedUp goneLibrary = std::move(rest);
            std::vector<ArchiveBook> goneBooks = std::move(books);
            return true;
        };
        co_await archive_work::onWorker<bool>(std::move(letGo));
        result.nothingToImport = false;
    } catch (...) {
        failure = std::current_exception();
    }
    co_await settle(fileName, unpacked.folder, failure, progress);
    co_return result;
}

// Stores nothing: it lists the archive's books with a preset choice and a comparison for the user
// to look over. importQuestionsFromBooks() later takes in the questions of the entries still in
// the ImportQuestion state.
QCoro::Task<ImportQuestionFromFQZResult>
QuestionsImportUtil::importQuestionsFromFQZ(QString dir, QString fileName, QuestionBooksById existingBooks,
                                            QuestionsById existingQuestions, ImportUtil::Progress progress)
{
    const QString userId = requireUser();
    Unpacked unpacked = co_await unpackBooks(dir + fileName, userId, progress);
    ImportQuestionFromFQZResult result;
    result.unZipDirectoryPath = unpacked.folder;
    result.existingQuestions = std::move(existingQuestions);
    std::exception_ptr failure;
    try {
        // Asks for the owners of all ids in one call rather than once per book.
        const QHash<QString, QString> owners = [&] {
            QStringList ids;
            for (const ArchiveBook &b : unpacked.books)
                ids << *b.book.id;
            return QuestionBookDatabase(userId).ownersOf(ids);
        }();
        for (const ArchiveBook &archive : unpacked.books) {
            const QString id = *archive.book.id;
            ImportQuestionBook entry;
            entry.importDirPath = archive.folder;
            entry.state = ImportBookExecState::ImportQuestion;
            entry.questionBook = archive.book;
            // Stands when there is no own local book or a time is missing, so such a book counts
            // as newer. Unlike the book import, a missing time is no error here.
            entry.compareResult = 1;
            // An id without a row falls back to the user's own id and so passes: a book owned by
            // the user is own when its id has no row or the user's row, and not when another
            // account has the row.
            const bool own = archive.book.owner == userId && owners.value(id, userId) == userId;
            if (own && (existingBooks.count(id) || owners.contains(id))) {
                const std::optional<QuestionBook> local = co_await localBook(existingBooks, userId, id);
                if (local && local->updateTime && archive.book.updateTime)
                    entry.compareResult = compareTimes(*archive.book.updateTime, *local->updateTime);
            }
            result.books.push_back(std::move(entry));
            result.nothingToImport = false;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Rethrows on failure, so the result is returned only when every book was listed.
    co_await settle(fileName, unpacked.folder, failure, progress);
    co_return result;
}
