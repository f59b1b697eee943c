/*
 * Reads unzipped question books, decides for each question whether it is stored, copied under a
 * new id or reported as a duplicate, and then writes files and rows. Books are checked while read,
 * looked up against the databases, and sorted into an ImportPlan. The plan's prepare step does the
 * file work and builds the rows, and its store step inserts them. Each folder an import makes is
 * noted in the prepared result, so a failure in either step can remove it again. Questions and
 * their book indexes travel in parallel lists, which is how results are handed back for each book.
 */
#include "archives/question_archive_work.h"

#include "account/user_bean.h"
#include "questions/question_errors.h"
#include "questions/question_files.h"
#include "account/record_context.h"
#include "base/records/record_json.h"
#include "questions/question_dirs.h"
#include "questions/question_book_database.h"
#include "questions/question_database.h"
#include "sqlite/sqlite_database.h"
#include "archives/archive_work.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "base/path_safety.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include "base/workers/worker_pools.h"

#include <QCoroFuture>
#include <QCoroTimer>

#include <cstdio>
#include <stdexcept>

namespace question_archive_work {

namespace {

const QString bookJsonName = QStringLiteral("questionbook.json");

[[noreturn]] void refuse(const QString &folder, const QString &why)
{
    // Only the last part of the folder's path goes into the message, so the text names the book's
    // folder without the unzip location.
    throw std::runtime_error((QFileInfo(folder).fileName() + QStringLiteral(": ") + why).toStdString());
}

bool isKnownType(const QString &name)
{
    // This name is accepted before the enum lookup. Any other name has to map to a value, and None
    // counts as unknown.
    if (name == QLatin1String("TextArea"))
        return true;
    const std::optional<QuestionType> type = HandleEnum::tryFromStringEnum(name);
    return type && *type != QuestionType::None;
}

// A name the record uses as a file name, or shows as the name a file was
// added with: one plain name, never a path.
void checkName(const QString &folder, const std::optional<QString> &name, const char *what)
{
    if (QuestionFiles::names(name) && !PathSafety::isSafeName(*name))
        refuse(folder, QStringLiteral("the %1 \"%2\" is not a plain file name").arg(QLatin1String(what), *name));
}

void checkQuestion(const QString &folder, const Question &q)
{
    // A missing id becomes an empty string and fails the UUID test. Later steps dereference
    // questionId and build folder paths from it without testing again, so they depend on this
    // check.
    const QString id = q.questionId.value_or(QString());
    if (!PathSafety::isUuid(id))
        refuse(folder, QStringLiteral("a question id is no UUID: \"%1\"").arg(id));
    if (!q.type || !isKnownType(*q.type))
        refuse(folder, QStringLiteral("unknown question type \"%1\"").arg(q.type.value_or(QString())));
    checkName(folder, q.imageFileName, "picture");
    checkName(folder, q.originalFileName, "picture's original name");
    checkName(folder, q.contentFileName, "media file");
    checkName(folder, q.originalContentFileName, "media file's original name");
    if (q.answers)
        for (const Answer &a : *q.answers) {
            checkName(folder, a.imageFileName, "answer picture");
            checkName(folder, a.originalFileName, "answer picture's original name");
        }
}

// Loads one book folder and throws on the first thing that does not fit, so a book that is
// returned has a UUID, questions that passed checkQuestion, and plain file names. It also works
// out which files have a single reader.
ArchiveBook readBook(const QString &folder, const QString &userId)
{
    const Json json = archive_work::readJsonFile(folder + QLatin1Char('/') + bookJsonName);
    if (!json.is_object())
        refuse(folder, bookJsonName + QStringLiteral(" is not a question book"));
    ArchiveBook read{folder, QuestionBook(), {}};
    try {
        // Only RecordReadError is caught below, to put the folder and file name in front of its
        // text. What checkName throws already carries the folder and passes through.
        read.book = QuestionBook::fromJson(json, userId);
        // The getters throw for values of the wrong kinds.
        read.book.showResult();
        read.book.limitToOneResponse();
        checkName(folder, read.book.coverFileName(), "cover");
    } catch (const RecordReadError &e) {
        refuse(folder, bookJsonName + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    const QString id = read.book.id.value_or(QString());
    if (!PathSafety::isUuid(id))
        refuse(folder, QStringLiteral("the book id is no UUID: \"%1\"").arg(id));
    // Counts how often each file is named, by full path. A picture named by two answers counts 2
    // and stays out of readOnce, since moving it for the first would leave nothing for the second.
    // A question naming one file as both picture and content also counts 2.
    QHash<QString, int> readers;
    if (read.book.questions)
        for (const Question &q : *read.book.questions) {
            checkQuestion(folder, q);
            QStringList names{q.imageFileName.value_or(QString()), q.contentFileName.value_or(QString())};
            if (q.answers)
                for (const Answer &a : *q.answers)
                    names << a.imageFileName.value_or(QString());
            for (const QString &name : std::as_const(names))
                if (!name.isEmpty())
                    ++readers[QuestionFiles::pathInside(folder, name, "file")];
        }
    for (auto it = readers.constBegin(); it != readers.constEnd(); ++it)
        if (it.value() == 1)
            read.readOnce.insert(it.key());
    return read;
}

} // namespace

QString requireUser()
{
    // An empty user id is refused like a missing one, since folders and database lookups are keyed
    // by it.
    const std::optional<UserBean> user = RecordContext::signedInUser();
    if (!user || !user->userId || user->userId->isEmpty())
        throw AppError(QStringLiteral("Nobody is signed in"));
    return *user->userId;
}

QCoro::Task<std::vector<ArchiveBook>> readBooks(QString unzipFolder, QString userId)
{
    auto read = [unzipFolder, userId] {
        // Sorting by name fixes the order of the books, and a book's position in the list is later
        // used as its index. Links, and folders without the "_book" ending, are skipped silently,
        // while a bad book makes the whole read fail.
        const QFileInfoList entries =
            QDir(unzipFolder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
        std::vector<ArchiveBook> books;
        QSet<QString> ids;
        for (const QFileInfo &entry : entries) {
            if (!entry.isDir() || entry.isSymLink() || !entry.fileName().endsWith(QLatin1String("_book")))
                continue;
            ArchiveBook book = readBook(entry.absoluteFilePath(), userId);
            // readBook has already refused a book without an id, so the dereference holds.
            const QString id = *book.book.id;
            if (ids.contains(id))
                refuse(entry.absoluteFilePath(), QStringLiteral("the book id %1 is in the archive twice").arg(id));
            ids.insert(id);
            books.push_back(std::move(book));
        }
        return books;
    };
    co_return co_await archive_work::onWorker<std::vector<ArchiveBook>>(std::move(read));
}

// False also when nobody has a row for the id. An id for which this and isOwnBookRow are both
// false is therefore new to the database.
bool Library::isForeignBook(const QString &id) const
{
    const auto it = bookOwners.constFind(id);
    return it != bookOwners.constEnd() && *it != userId;
}

bool Library::isOwnBookRow(const QString &id) const
{
    const auto it = bookOwners.constFind(id);
    return it != bookOwners.constEnd() && *it == userId;
}

// Takes only the paths of the two databases, so that lookUp can open its own read connections on a
// worker.
LibraryFiles LibraryFiles::open(const QString &userId)
{
    return LibraryFiles{QuestionDatabase(userId).databaseNow().path(), QuestionBookDatabase(userId).databaseNow().path()};
}

// Collects what the databases know about the ids in the archive: the user's own questions, ids
// owned by others, and the owners of the books. The known list is the starting point and is filled
// up from the database, never cut down. The books must come from readBooks, because their ids are
// dereferenced unchecked.
Library lookUp(const std::vector<ArchiveBook> &books, const QString &userId, QuestionsById known,
               const LibraryFiles &files)
{
    Library library;
    library.userId = userId;
    library.questions = std::move(known);
    QStringList questionIds;
    QStringList bookIds;
    // A question may sit in several books; its id is asked for once. Book ids need no such set,
    // since readBooks refuses a repeated one.
    QSet<QString> listed;
    for (const ArchiveBook &b : books) {
        bookIds << *b.book.id;
        if (b.book.questions)
            for (const Question &q : *b.book.questions)
                if (!listed.contains(*q.questionId)) {
                    listed.insert(*q.questionId);
                    questionIds << *q.questionId;
                }
    }
    // Connections of their own: the event loop's stay on its thread. In
    // WAL mode they see every write committed before the look-up began.
    const std::unique_ptr<SqliteDatabase> questions = SqliteDatabase::openForReading(files.questions);
    const QuestionDatabase::IdOwners owners = QuestionDatabase::ownersOf(*questions, userId, questionIds);
    // The caller's list may be behind the database: a row of the user's it
    // lacks is still the user's question.
    QStringList missing;
    for (const QString &id : owners.own)
        if (!library.questions.count(id))
            missing << id;
    if (!missing.isEmpty())
        for (auto &[id, q] : QuestionDatabase::ownQuestions(*questions, userId, missing))
            library.questions.emplace(id, std::move(q));
    // An id with both an own and a foreign row counts as the user's own, so it is compared with
    // the library and not copied under a new id.
    for (const QString &id : owners.foreign)
        if (!owners.own.contains(id))
            library.foreignQuestions.insert(id);
    const std::unique_ptr<SqliteDatabase> bookRows = SqliteDatabase::openForReading(files.books);
    library.bookOwners = QuestionBookDatabase::ownersOf(*bookRows, bookIds);
    return library;
}

// Pairs an archive question with the library's version of it, for the caller to offer. Both need
// an update time, as the comparison result is stored with the conflict.
ImportQuestion conflictWith(const Question &archive, const Question &library, const QString &bookId,
                            const QString &folder)
{
    if (!archive.updateTime || !library.updateTime)
        throw std::runtime_error(("The question " + archive.questionId.value_or(QString()) + " has no update time")
                                     .toStdString());
    ImportQuestion conflict = ImportQuestion::of(archive, bookId, folder, compareTimes(*archive.updateTime, *library.updateTime));
    // The archive's row id means nothing in this database; the conflict carries the id of the
    // library row it competes with.
    conflict.question.id = library.id;
    return conflict;
}

// ---------------------------------------------------------------- plan

void ImportPlan::addOwn(Question question, const QString &folder, int book, const QString &bookId,
                        std::vector<ImportQuestion> &conflicts)
{
    // Keeps one pending entry for each question id. _ownById holds positions in _questions, which
    // stay valid because entries are only appended or replaced in place.
    const QString id = *question.questionId;
    const auto it = _ownById.constFind(id);
    if (it == _ownById.constEnd()) {
        _ownById.insert(id, _questions.size());
        _questions.push_back(PendingQuestion{std::move(question), folder, false, book, bookId});
        return;
    }
    PendingQuestion &earlier = _questions[*it];
    const int c = compareTimes(earlier.question.updateTime.value_or(QString()), question.updateTime.value_or(QString()));
    // Equal times count as the same version: the second one is dropped and not reported.
    if (c == 0)
        return;
    // A positive result means the earlier entry is newer, so it keeps its place and the incoming
    // one is offered. With 10:00 already queued and 12:00 coming in, the result is negative and
    // the code below swaps them.
    if (c > 0) {
        conflicts.push_back(ImportQuestion::of(question, bookId, folder, 1));
        return;
    }
    // The later one is newer: it is stored, the earlier offered.
    conflicts.push_back(ImportQuestion::of(earlier.question, earlier.bookId, earlier.folder));
    earlier.question = std::move(question);
    earlier.folder = folder;
    earlier.bookId = bookId;
}

void ImportPlan::addForeign(Question question, const QString &folder, int book)
{
    // Marked for renewal and left out of _ownById, so the same id in two books gives two separate
    // copies instead of a conflict.
    _questions.push_back(PendingQuestion{std::move(question), folder, true, book, QString()});
}

void ImportPlan::addBookCopy(QuestionBook book, const QString &folder, int index)
{
    // The flag sends the book to copyBook, which also uses the index to tie the copied questions
    // to this book.
    _books.push_back(PendingBook{std::move(book), folder, true, index});
}

void ImportPlan::addOwnBook(QuestionBook book, const QString &folder, int index)
{
    // Stored under its own id through ownBook, which adds no question rows; those have to be
    // queued separately.
    _books.push_back(PendingBook{std::move(book), folder, false, index});
}

namespace {

using Prepared = PreparedImport;

void removeFolders(const QStringList &folders)
{
    for (const QString &folder : folders)
        QDir(folder).removeRecursively();
}

// The file work of an import, on a worker: nothing here reads process-wide
// state.
struct PrepareJob {
    QString userId;
    QString now;
    Prepared out;

    // Notes a folder this import creates, so a failure removes it.
    void willMake(const QString &folder)
    {
        // A folder that already exists is not listed, because everything in the list is deleted
        // when the import fails.
        if (!QFileInfo::exists(folder))
            out.made << folder;
    }

    // Duplicates a book with its questions. The questions stay inside the copy and are also queued
    // as rows of their own under the book's index.
    void copyBook(const QuestionBook &book, const QString &folder, int index)
    {
        // The copy's folders are all new.
        QuestionBook copy = book.duplicateByImport(folder, userId);
        out.made << QuestionDirs::questionBookDirPath(userId, *copy.id);
        copy.createTime = now;
        copy.updateTime = now;
        if (copy.questions)
            for (Question c : *copy.questions)
                add(renewed(std::move(c)), index);
        out.books.push_back(std::move(copy));
    }

    void ownBook(QuestionBook book, const QString &folder)
    {
        const QString target = QuestionDirs::questionBookDirPath(userId, *book.id);
        // The user has no row of this book: a folder by its name is a
        // leftover, rebuilt from the archive.
        out.made << target;
        book.userId = userId;
        book.copyFilesFromImportDir(folder, userId);
        out.books.push_back(std::move(book));
    }

    // Prepares a single question. With renew it becomes a copy with fresh times; otherwise it
    // keeps its question id and its times and only changes owner.
    void question(Question q, const QString &folder, bool renew, int book)
    {
        if (renew) {
            q = renewed(q.copyFromImport(folder, userId));
        } else {
            // The row id comes from another database and must not reach the new row.
            q.id.reset();
            q.userId = userId;
            const QString library = QuestionDirs::questionDirPath(userId, *q.questionId);
            willMake(library);
            // Without an archive folder the question is still stored, just without files.
            if (QFileInfo(folder).isDir())
                q.copyFiles(folder, library);
        }
        add(std::move(q), book);
    }

    // A copy under a new id, with its new library folder: stored as new.
    Question renewed(Question c)
    {
        const QString library = QuestionDirs::questionDirPath(userId, *c.questionId);
        // The copying has already run, so the folder exists only if it was made there. One that
        // was never made needs no removal.
        if (QFileInfo::exists(library))
            out.made << library;
        c.id.reset();
        c.userId = userId;
        c.createTime = now;
        c.updateTime = now;
        return c;
    }

    // The only place that fills these two lists, which keeps them the same length. takeFor relies
    // on entry i of one belonging to entry i of the other.
    void add(Question q, int book)
    {
        out.questions.push_back(std::move(q));
        out.questionBook.push_back(book);
    }
};

} // namespace

// Does the file work for everything queued and returns records, rows and the folders made, without
// touching the database. It empties the plan, so a second call would find nothing to do. On an
// error it removes the folders and throws, so the caller has nothing to undo.
PreparedImport ImportPlan::prepare(const QString &now)
{
    const QString userId = _userId;
    // Handed over: a plan is prepared once.
    const std::vector<PendingQuestion> questions = std::move(_questions);
    const std::vector<PendingBook> books = std::move(_books);
    _questions.clear();
    _books.clear();
    _ownById.clear();
    // Nothing is moved once the plan holds a book. The reader counts cover only the files named by
    // questions and answers, not a book's cover or a second reading of the questions through the
    // book.
    const QSet<QString> movable = books.empty() ? _movable : QSet<QString>();
    // A user's first import makes the user's folder too.
    QStringList made;
    const QString userFolder = QuestionDirs::userQuestionsPath(userId);
    // Listing the user's folder means a failed first import removes all of it.
    if (!QFileInfo::exists(userFolder))
        made << userFolder;
    // Every book and question has folders of its own: their files are
    // copied on every worker at once.
    struct Unit {
        // Exactly one of the two is set. They point into the local vectors above, which are not
        // changed while the units run.
        const PendingBook *book = nullptr;
        const PendingQuestion *question = nullptr;
    };
    struct UnitResult {
        Prepared out;
        // The error is kept as a value so that the other units' results, and the folders they
        // made, can still be gathered.
        std::exception_ptr error;
    };
    QList<Unit> units;
    for (const PendingBook &b : books)
        units.append(Unit{&b, nullptr});
    for (const PendingQuestion &q : questions)
        units.append(Unit{nullptr, &q});
    auto run = [userId, now, &movable](const Unit &unit) {
        PrepareJob job{userId, now, {}};
        UnitResult result;
        // A file of the unzip folder that only this question reads is
        // moved: renaming is far cheaper than copying thousands of
        // pictures.
        QuestionFiles::TransferOverride moves([&movable](const QString &source, const QString &target) {
            if (movable.contains(source)) {
                // A file missing from the archive is passed over without an error, and the record
                // keeps its name.
                if (!QFileInfo(source).isFile())
                    return;
                // rename does not create folders, so the target's has to be there first. If the
                // rename fails, for instance across file systems, the file is copied below.
                QDir().mkpath(QFileInfo(target).absolutePath());
                if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
                    return;
            }
            FileUtil::saveFileSync(target, source);
        });
        try {
            if (unit.book && unit.book->copy)
                job.copyBook(unit.book->book, unit.book->folder, unit.book->index);
            else if (unit.book)
                job.ownBook(unit.book->book, unit.book->folder);
            else
                job.question(unit.question->question, unit.question->folder, unit.question->renew, unit.question->book);
            // Rows are built only after the file work, so they hold the final ids, names and
            // times. Row i belongs to question i, and the same goes for the books.
            for (const Question &q : job.out.questions)
                job.out.rows.push_back(q.toMapForInsertToDB());
            for (const QuestionBook &b : job.out.books)
                job.out.bookRows.push_back(b.toDBJson());
        } catch (...) {
            result.error = std::current_exception();
        }
        // Runs after a failure too: the folders noted so far must reach the caller to be removed.
        result.out = std::move(job.out);
        return result;
    };
    std::vector<UnitResult> results(size_t(units.size()));
    // Each call writes only its own slot, so the results need no lock and keep the order of the
    // units whichever finishes first.
    WorkerPools::forEach(results.size(), [&](std::size_t i) { results[i] = run(units[qsizetype(i)]); });
    Prepared all;
    all.made = made;
    std::exception_ptr error;
    // The loop goes on after an error, since folders of later units have to be collected too. The
    // first error in unit order is the one thrown.
    for (UnitResult &r : results) {
        if (r.error && !error)
            error = r.error;
        all.made += r.out.made;
        std::move(r.out.questions.begin(), r.out.questions.end(), std::back_inserter(all.questions));
        all.questionBook.insert(all.questionBook.end(), r.out.questionBook.begin(), r.out.questionBook.end());
        std::move(r.out.rows.begin(), r.out.rows.end(), std::back_inserter(all.rows));
        std::move(r.out.books.begin(), r.out.books.end(), std::back_inserter(all.books));
        std::move(r.out.bookRows.begin(), r.out.bookRows.end(), std::back_inserter(all.bookRows));
    }
    if (error) {
        removeFolders(all.made);
        std::rethrow_exception(error);
    }
    return all;
}

// Writes the prepared questions and books, and takes everything back if that fails: rows first,
// then folders. The prepared import is held by reference and has to outlive the whole call.
QCoro::Task<> ImportPlan::store(QString userId, PreparedImport &prepared)
{
    std::exception_ptr failure;
    bool questionsStored = false;
    QuestionDatabase questionStore(userId);
    QuestionBookDatabase bookStore(userId);
    const std::vector<QuestionBook> &storedBooks = prepared.books;
    const std::vector<DbRow> &bookRows = prepared.bookRows;
    // The books are written by a callback on the database that insertImported passes in. Its
    // committed flag later tells whether there are book rows to take back.
    QuestionDatabase::Alongside books{
        bookStore, [&bookStore, &storedBooks, &bookRows](SqliteDatabase &db) {
            bookStore.writeImported(db, storedBooks, bookRows);
        }};
    QuestionDatabase::Alongside *const withBooks = storedBooks.empty() ? nullptr : &books;
    try {
        // The rows belong to the user who started the import; another one
        // signed in meanwhile gets none of them.
        if (RecordContext::signedInUserId() != userId)
            throw AppError(QStringLiteral("The signed-in user changed during the import"));
        co_await questionStore.insertImported(prepared.questions, prepared.rows, withBooks);
        // Set before the second user check, so that a change of user found there also removes the
        // rows just written.
        questionsStored = true;
        // The user may have changed while the rows were written.
        if (RecordContext::signedInUserId() != userId)
            throw AppError(QStringLiteral("The signed-in user changed during the import"));
    } catch (...) {
        // co_await is not allowed inside a catch block, so the exception is kept and the undoing
        // happens after it.
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // What was stored before the failure goes again.
    if (questionsStored) {
        std::vector<qint64> ids;
        // Questions without a row id have no row to delete.
        for (const Question &q : prepared.questions)
            if (q.id)
                ids.push_back(*q.id);
        co_await questionStore.deleteRows(std::move(ids));
    }
    // Tested apart from questionsStored, as the book rows can be committed even when the question
    // insert ended with an error.
    if (books.committed) {
        QStringList ids;
        for (const QuestionBook &b : prepared.books)
            ids << *b.id;
        co_await bookStore.deleteRows(std::move(ids));
    }
    const QStringList made = prepared.made;
    auto cleanup = [made] { removeFolders(made); };
    co_await archive_work::onWorker<void>(std::move(cleanup));
    std::rethrow_exception(failure);
}

// Runs the whole plan: prepare on a worker, then store, then keep the results for takeInsertedFor.
// The worker uses this object, so the plan must stay alive and unchanged until the call is done.
QCoro::Task<> ImportPlan::commit()
{
    const QString now = FormatUtil::getTimeFormat();
    auto prepareAll = [this, now] { return prepare(now); };
    PreparedImport prepared = co_await archive_work::onWorker<PreparedImport>(std::move(prepareAll));
    co_await store(_userId, prepared);
    // Reached only when store did not throw, so the lists never hold questions that were taken
    // back.
    _stored = std::move(prepared.questions);
    _storedBook = std::move(prepared.questionBook);
    _storedBooks = std::move(prepared.books);
    // The rows (thousands, a book's holding all its questions) are let go
    // on a worker.
    auto letGo = [rest = std::move(prepared)]() mutable {
        PreparedImport gone = std::move(rest);
        return true;
    };
    co_await archive_work::onWorker<bool>(std::move(letGo));
}

// Moves out the questions of one book, so an index should be asked for once. With questionBook 0,
// 1, 0, index 0 yields the first and third question.
std::vector<Question> PreparedImport::takeFor(int index)
{
    std::vector<Question> out;
    for (size_t i = 0; i < questions.size(); ++i)
        if (questionBook[i] == index)
            out.push_back(std::move(questions[i]));
    return out;
}

std::vector<Question> ImportPlan::takeInsertedFor(const std::vector<int> &indexes)
{
    // One pass over the stored questions, whatever the number of books.
    QHash<int, size_t> rank;
    // The questions come back in the order of the indexes given, not in stored order. With
    // _storedBook 1, 0, 1 and indexes 1, 0, the positions are 0 and 2, then 1. An index given
    // twice keeps its last rank, so its questions come once.
    for (size_t k = 0; k < indexes.size(); ++k)
        rank.insert(indexes[k], k);
    std::vector<std::vector<size_t>> positions(indexes.size());
    size_t total = 0;
    for (size_t i = 0; i < _stored.size(); ++i) {
        const auto it = rank.constFind(_storedBook[i]);
        if (it == rank.cend())
            continue;
        positions[*it].push_back(i);
        ++total;
    }
    std::vector<Question> out;
    out.reserve(total);
    for (const std::vector<size_t> &book : positions)
        for (const size_t i : book)
            out.push_back(std::move(_stored[i]));
    return out;
}

// Sorts each question into one of three ways and returns one result per book, at the same
// position. Questions from someone else's book, or with an id owned by someone else, are copied
// under a new id. Those the user already has are only reported as duplicates. The rest are queued
// as the user's own.
std::vector<ImportQuestionsResultByBook> planQuestions(ImportPlan &plan, const std::vector<ArchiveBook> &books,
                                                       const Library &library)
{
    QSet<QString> movable;
    for (const ArchiveBook &book : books)
        movable.unite(book.readOnce);
    plan.allowMoves(std::move(movable));
    std::vector<ImportQuestionsResultByBook> results(books.size());
    for (size_t i = 0; i < books.size(); ++i) {
        const ArchiveBook &archive = books[i];
        ImportQuestionsResultByBook &result = results[i];
        if (!archive.book.questions)
            continue;
        const bool own = archive.book.owner == library.userId;
        // A copy, because the books are read-only here and the question is changed and then moved
        // into the plan.
        for (Question q : *archive.book.questions) {
            const QString id = *q.questionId;
            q.userId = library.userId;
            if (!own || library.foreignQuestions.contains(id)) {
                plan.addForeign(std::move(q), archive.folder, int(i));
            } else if (const auto it = library.questions.find(id); it != library.questions.end()) {
                result.duplicatedQuestions.push_back(conflictWith(q, it->second, QString(), archive.folder));
            } else {
                plan.addOwn(std::move(q), archive.folder, int(i), QString(), result.duplicatedQuestions);
            }
        }
    }
    return results;
}

// Imports only the questions, not the books that hold them. Looking up, planning and file work
// happen in one go on a worker; the rows are stored after that, and the results are put together
// last.
QCoro::Task<std::vector<ImportQuestionsResultByBook>> importQuestions(std::vector<ArchiveBook> books, QString userId,
                                                                      QuestionsById known)
{
    struct Planned {
        std::vector<ImportQuestionsResultByBook> results;
        PreparedImport prepared;
    };
    // Both are fetched before the worker starts, which then gets plain paths and one time shared
    // by all the questions.
    const LibraryFiles files = LibraryFiles::open(userId);
    const QString now = FormatUtil::getTimeFormat();
    auto plan = [books = std::move(books), known = std::move(known), userId, files, now]() mutable {
        const Library library = lookUp(books, userId, std::move(known), files);
        ImportPlan plan(userId);
        Planned planned;
        planned.results = planQuestions(plan, books, library);
        planned.prepared = plan.prepare(now);
        return planned;
    };
    Planned planned = co_await archive_work::onWorker<Planned>(std::move(plan));
    co_await ImportPlan::store(userId, planned.prepared);
    // What is left of the plan is let go on the worker too.
    auto assemble = [planned = std::move(planned)]() mutable {
        // Result i and book index i mean the same book, since planQuestions used the position as
        // the index. This waits until after store, which still needs the questions.
        for (size_t i = 0; i < planned.results.size(); ++i)
            planned.results[i].importedQuestions = planned.prepared.takeFor(int(i));
        return std::move(planned.results);
    };
    co_return co_await archive_work::onWorker<std::vector<ImportQuestionsResultByBook>>(std::move(assemble));
}

// Lets a long loop on the event loop's thread give way now and then. The first call only starts
// the clock. With a start at 1000 ms, a call at 1010 returns at once and one at 1016 sleeps for
// zero milliseconds, so waiting events get a turn.
QCoro::Task<> Breather::breathe()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (_since < 0)
        _since = now;
    if (now - _since < 15)
        co_return;
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // Read again after the pause, so time spent on other events is not counted against the next
    // stretch of work.
    _since = QDateTime::currentMSecsSinceEpoch();
}

} // namespace question_archive_work
