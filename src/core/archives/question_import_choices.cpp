#include "archives/questions_import_util.h"

#include "questions/question_dirs.h"
#include "questions/question_book_database.h"
#include "questions/question_database.h"
#include "archives/archive_work.h"
#include "archives/question_archive_work.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "base/log.h"
#include "questions/question_files.h"

#include <QDir>
#include <QHash>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

using namespace question_archive_work;

namespace {

using Progress = FileCopyJob::Progress;

void logEntry(const char *what, const QString &id, const std::exception &e)
{
    Log::writeLogLine(QStringLiteral("Import: %1 %2 failed: ").arg(QLatin1String(what), id) + QString::fromUtf8(e.what()));
}

// The copies a record's file routine asks for, gathered instead of made on
// this thread: they are made on a worker by copyOnWorker. A copy of a file
// that an earlier gathered copy would make reads that copy's source, since
// nothing is made before the worker runs.
class Gather {
public:
    Gather()
        : _override([this](const QString &source, const QString &target) {
            const auto earlier = _madeFrom.constFind(source);
            const QString from = earlier == _madeFrom.constEnd() ? source : *earlier;
            _madeFrom.insert(target, from);
            _copies.push_back(FileCopy{from, target});
        })
    {
    }
    FileCopies take() { return std::move(_copies); }

private:
    FileCopies _copies;
    QHash<QString, QString> _madeFrom;
    QuestionFiles::TransferOverride _override;
};

// Copies on a worker, the busy overlay hearing the bytes; a failed copy
// leaves none of its files and throws.
QCoro::Task<> copyOnWorker(FileCopies copies, Progress progress)
{
    if (copies.empty())
        co_return;
    const FileCopyJob::Result copied = co_await FileCopyJob::run(std::move(copies), std::move(progress));
    if (!copied.ok)
        throw std::runtime_error(copied.error.toStdString());
}

// A sibling of `folder` that does not exist yet, for new files that take
// the folder's place (or join it) once the row naming them is written.
QString stagingFor(const QString &folder)
{
    return folder + QStringLiteral(".incoming-") + FormatUtil::getUUID();
}

void removeNow(const QString &folder)
{
    if (!folder.isEmpty() && QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
        QDir(folder).removeRecursively();
}

QCoro::Task<> removeOnWorker(QString folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
        co_return;
    co_await FileUtil::deleteDirectoryOnWorker(folder);
}

// A question stored as a new row of the user's library. The row is written
// and committed on a worker: it follows the copy of the question's files,
// and the commit's sync of the log would hold the event loop while the disk
// takes those bytes. The record's owner and questionId are checked as
// insertQuestion checks them.
QCoro::Task<Question> insertOnWorker(Question q, QString userId, bool updateDate)
{
    if (updateDate) {
        const QString now = FormatUtil::getTimeFormat();
        q.createTime = now;
        q.updateTime = now;
    }
    if (!q.userId || q.userId->isEmpty())
        q.userId = userId;
    std::vector<Question> one;
    one.push_back(std::move(q));
    const std::vector<DbRow> rows{one.front().toMapForInsertToDB()};
    QuestionDatabase questions(userId);
    co_await questions.insertImported(one, rows);
    co_return std::move(one.front());
}

// Moves every file of `staging` into `folder`, sub-folders included, then
// removes `staging`. A file of the same name is first moved into `trash`
// (a folder made when needed), for the caller to delete on a worker:
// freeing a large video's blocks can hold the thread for tens of
// milliseconds.
void joinInto(const QString &staging, const QString &folder, const QString &trash)
{
    if (!QFileInfo(staging).isDir())
        return;
    QDir().mkpath(folder);
    const QFileInfoList files =
        QDir(staging).entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files) {
        const QString target = folder + QLatin1Char('/') + file.fileName();
        if (file.isSymLink())
            continue;
        if (file.isDir()) {
            joinInto(file.absoluteFilePath(), target, trash);
            continue;
        }
        if (QFileInfo::exists(target) && QDir().mkpath(trash))
            QDir().rename(target, trash + QLatin1Char('/') + FormatUtil::getUUID());
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(file.absoluteFilePath()).toStdString(),
                                QFile::encodeName(target).toStdString(), error);
        if (error)
            Log::writeLogLine(QStringLiteral("Import: cannot put %1 in place: ").arg(target)
                              + QString::fromStdString(error.message()));
    }
    removeNow(staging);
}

// A sibling of `folder` for the files new ones replace.
QString trashFor(const QString &folder)
{
    return folder + QStringLiteral(".replaced-") + FormatUtil::getUUID();
}

// The files of `staging` join `folder`; what they replace is deleted on a
// worker.
QCoro::Task<> joinReplacing(QString staging, QString folder)
{
    const QString trash = trashFor(folder);
    joinInto(staging, folder, trash);
    co_await removeOnWorker(trash);
}

// `staging` becomes `folder`; the folder it replaces is removed on a
// worker.
QCoro::Task<> replaceWith(QString staging, QString folder)
{
    QString aside;
    if (QFileInfo::exists(folder)) {
        aside = trashFor(folder);
        if (!QDir().rename(folder, aside)) {
            // The old folder cannot be moved: the new files join it.
            co_await joinReplacing(staging, folder);
            co_return;
        }
    }
    if (!QDir().rename(staging, folder)) {
        if (!aside.isEmpty())
            QDir().rename(aside, folder);
        co_await joinReplacing(staging, folder);
        co_return;
    }
    co_await removeOnWorker(aside);
}

// Overwrite of one question conflict: the archive's files are copied
// beside the library folder, the row is written, then they join it.
QCoro::Task<> overwrite(Question q, QString folder, QString userId, Progress progress)
{
    q.userId = userId;
    const QString library = QuestionDirs::questionDirPath(userId, q.questionId.value_or(QString()));
    const QString staging = stagingFor(library);
    try {
        FileCopies copies;
        if (QFileInfo(folder).isDir()) {
            Gather gather;
            q.copyFiles(folder, staging);
            copies = gather.take();
        }
        co_await copyOnWorker(std::move(copies), progress);
        const int rows = co_await QuestionDatabase(userId).updateQuestionByQuestionIdFromImport(q);
        // The library question may have gone since the import listed it.
        if (rows == 0)
            throw std::runtime_error("The question is no longer in the library");
    } catch (...) {
        removeNow(staging);
        throw;
    }
    co_await joinReplacing(staging, library);
}

// A copy of an archive question under a new id, its files in a new library
// folder (copied on a worker): the record to insert and that folder.
QCoro::Task<Question> copyIntoNewFolder(Question source, QString folder, QString userId, Progress progress)
{
    Question copy;
    FileCopies copies;
    {
        Gather gather;
        copy = source.copyFromImport(folder, userId);
        copies = gather.take();
    }
    const QString library = QuestionDirs::questionDirPath(userId, *copy.questionId);
    try {
        co_await copyOnWorker(std::move(copies), progress);
    } catch (...) {
        removeNow(library);
        throw;
    }
    co_return copy;
}

// The files of a question from the archive into its library folder (on a
// worker), when the archive's folder is still there.
QCoro::Task<> copyIntoLibrary(Question q, QString folder, QString userId, Progress progress)
{
    if (!QFileInfo(folder).isDir())
        co_return;
    FileCopies copies;
    {
        Gather gather;
        q.copyFiles(folder, QuestionDirs::questionDirPath(userId, q.questionId.value_or(QString())));
        copies = gather.take();
    }
    co_await copyOnWorker(std::move(copies), progress);
}

// The copy takes the old question's place in the user's book of that id:
// its files are copied into the book's folder, the book's row is written,
// and only then does the old question's folder go.
QCoro::Task<> replaceInBook(Question copy, QString oldId, QString bookId, QString userId, Progress progress)
{
    QuestionBookDatabase books(userId);
    std::optional<QuestionBook> found = co_await books.getQuestionBook(userId, bookId);
    if (!found || !found->questions)
        co_return;
    QuestionBook book = std::move(*found);
    const QString bookDir = QuestionDirs::questionBookDirPath(userId, bookId);
    const QString newId = *copy.questionId;
    bool replaced = false;
    for (Question &q : *book.questions) {
        if (q.questionId != oldId)
            continue;
        book.scores.insert(newId, copy.score.value_or(0));
        q = copy;
        replaced = true;
    }
    if (!replaced)
        co_return;
    const QString newFolder = QuestionDirs::bookQuestionDirPath(bookDir, newId);
    book.scores.remove(oldId);
    try {
        FileCopies copies;
        {
            Gather gather;
            copy.copyFilesToBookDir(bookDir, userId);
            copies = gather.take();
        }
        co_await copyOnWorker(std::move(copies), progress);
        const int rows = co_await books.updateQuestionBookOnWorker(book, false);
        if (rows == 0)
            throw std::runtime_error("The question book is no longer there");
    } catch (...) {
        removeNow(newFolder);
        throw;
    }
    const QString oldFolder = QuestionDirs::bookQuestionDirPath(bookDir, oldId);
    co_await removeOnWorker(oldFolder);
}

} // namespace

QCoro::Task<ImportQuestionsFromDialogResult>
QuestionsImportUtil::importQuestionsFromDialog(std::vector<ImportQuestion> conflicts, FileCopyJob::Progress progress)
{
    const QString userId = requireUser();
    ImportQuestionsFromDialogResult result;
    Breather breather;
    for (const ImportQuestion &entry : conflicts) {
        co_await breather.breathe();
        const QString id = entry.question.questionId.value_or(QString());
        if (entry.state == ImportBookExecState::Overwrite) {
            try {
                co_await overwrite(entry.question, entry.importDirPath, userId, progress);
                ++result.updatedCount;
            } catch (const std::exception &e) {
                logEntry("overwriting question", id, e);
                ++result.failedCount;
            }
        } else if (entry.state == ImportBookExecState::Copy) {
            bool loaded = false;
            try {
                Question copy = co_await copyIntoNewFolder(entry.question, entry.importDirPath, userId, progress);
                copy.id.reset();
                Question stored;
                try {
                    stored = co_await insertOnWorker(copy, userId, true);
                } catch (...) {
                    removeNow(QuestionDirs::questionDirPath(userId, *copy.questionId));
                    throw;
                }
                loaded = true;
                ++result.loadedCount;
                if (!entry.bookId.isEmpty())
                    co_await replaceInBook(stored, id, entry.bookId, userId, progress);
            } catch (const std::exception &e) {
                logEntry(loaded ? "putting the copy of question into its book" : "copying question", id, e);
                ++result.failedCount;
            }
        }
    }
    co_return result;
}

namespace {

// The questions of the books a book-conflict choice takes in, each once.
class BookQuestionSteps {
public:
    BookQuestionSteps(const Library &library, std::vector<ImportQuestion> &conflicts, Progress progress)
        : _library(library), _conflicts(conflicts), _progress(std::move(progress))
    {
    }

    // One question of a book being overwritten or copied (`bookId` its id);
    // a library conflict names `conflictBookId`.
    QCoro::Task<> step(Question q, QString bookId, QString conflictBookId, QString folder)
    {
        const QString userId = _library.userId;
        const QString id = q.questionId.value_or(QString());
        q.userId = userId;
        if (const auto it = _library.questions.find(id); it != _library.questions.end()) {
            _conflicts.push_back(conflictWith(q, it->second, conflictBookId, folder));
            co_return;
        }
        QuestionDatabase questions(userId);
        if (_library.foreignQuestions.contains(id)) {
            // Another account's id: the library takes a copy under a new id.
            Question copy = co_await copyIntoNewFolder(q, folder, userId, _progress);
            copy.id.reset();
            co_await insertOnWorker(copy, userId, true);
            co_return;
        }
        if (const auto seen = _seen.find(id); seen != _seen.end()) {
            ImportQuestion &earlier = seen->second;
            const int c = compareTimes(earlier.question.updateTime.value_or(QString()), q.updateTime.value_or(QString()));
            if (c == 0)
                co_return;
            q.id = earlier.question.id;
            if (c > 0) {
                _conflicts.push_back(ImportQuestion::of(q, bookId, folder, 1));
                co_return;
            }
            _conflicts.push_back(earlier);
            co_await copyIntoLibrary(q, folder, userId, _progress);
            co_await questions.updateQuestionByQuestionIdFromImport(q);
            earlier = ImportQuestion::of(q, bookId, folder);
            co_return;
        }
        co_await copyIntoLibrary(q, folder, userId, _progress);
        const Question stored = co_await insertOnWorker(q, userId, false);
        _seen.emplace(id, ImportQuestion::of(stored, bookId, folder));
    }

private:

    const Library &_library;
    std::vector<ImportQuestion> &_conflicts;
    Progress _progress;
    std::map<QString, ImportQuestion> _seen;
};

} // namespace

QCoro::Task<ImportQuestionBookFromDialogResult>
QuestionsImportUtil::importQuestionBooksFromDialog(ImportQuestionBookFromFQZResult result, QuestionsById existingQuestions,
                                                   FileCopyJob::Progress progress)
{
    const QString userId = requireUser();
    ImportQuestionBookFromDialogResult out;
    out.unZipDirectoryPath = result.unZipDirectoryPath;
    std::vector<ArchiveBook> chosen;
    for (const ImportQuestionBook &entry : result.bookConflicts)
        if (entry.state == ImportBookExecState::Overwrite || entry.state == ImportBookExecState::Copy)
            chosen.push_back(ArchiveBook{entry.importDirPath, entry.questionBook, {}});
    const LibraryFiles files = LibraryFiles::open(userId);
    auto look = [&chosen, userId, known = std::move(existingQuestions), files]() mutable {
        return lookUp(chosen, userId, std::move(known), files);
    };
    const Library library = co_await archive_work::onWorker<Library>(std::move(look));
    BookQuestionSteps steps(library, out.duplicatedQuestions, progress);
    QuestionBookDatabase books(userId);
    Breather breather;
    for (const ImportQuestionBook &entry : result.bookConflicts) {
        co_await breather.breathe();
        QuestionBook b = entry.questionBook;
        const QString id = b.id.value_or(QString());
        const QString folder = entry.importDirPath;
        if (entry.state == ImportBookExecState::Overwrite) {
            try {
                const std::optional<QuestionBook> local = co_await books.getQuestionBook(userId, id);
                // Only a book the user has is ever overwritten.
                if (!local)
                    throw std::runtime_error("The question book is no longer there");
                if (local->published) {
                    b.published = true;
                    b.publishedTime = local->publishedTime;
                    const Json *revision = local->additionalValues.is_object() && local->additionalValues.contains("baseRevision")
                        ? &local->additionalValues["baseRevision"]
                        : nullptr;
                    b.additionalValues["baseRevision"] =
                        revision && revision->is_number_integer() ? revision->get<qint64>() : qint64(0);
                }
                b.userId = userId;
                // The book's folder holds its own copies of its questions'
                // files: a new folder is filled beside it, the row is
                // written, and then it takes the old folder's place.
                const QString bookDir = QuestionDirs::questionBookDirPath(userId, id);
                QString staging;
                try {
                    FileCopies copies;
                    if (QFileInfo(folder).isDir()) {
                        staging = stagingFor(bookDir);
                        Gather gather;
                        b.copyFilesFromImportDirInto(folder, staging);
                        copies = gather.take();
                    }
                    co_await copyOnWorker(std::move(copies), progress);
                    const int rows = co_await books.updateQuestionBookOnWorker(b, false);
                    if (rows == 0)
                        throw std::runtime_error("The question book is no longer there");
                } catch (...) {
                    removeNow(staging);
                    throw;
                }
                if (!staging.isEmpty())
                    co_await replaceWith(staging, bookDir);
                ++out.updatedCount;
                if (b.questions)
                    for (const Question &q : *b.questions)
                        co_await steps.step(q, id, id, folder);
            } catch (const std::exception &e) {
                logEntry("overwriting question book", id, e);
                ++out.failedCount;
            }
        } else if (entry.state == ImportBookExecState::Copy) {
            try {
                QuestionBook copy;
                FileCopies copies;
                {
                    Gather gather;
                    copy = b.duplicateByImport(folder, userId);
                    copies = gather.take();
                }
                const QString copyDir = QuestionDirs::questionBookDirPath(userId, *copy.id);
                try {
                    co_await copyOnWorker(std::move(copies), progress);
                    co_await books.insertQuestionBookOnWorker(copy, true);
                } catch (...) {
                    removeNow(copyDir);
                    throw;
                }
                ++out.loadedCount;
                if (b.questions)
                    for (const Question &q : *b.questions)
                        co_await steps.step(q, id, QString(), folder);
            } catch (const std::exception &e) {
                logEntry("copying question book", id, e);
                ++out.failedCount;
            }
        }
    }
    co_return out;
}

QCoro::Task<ImportQuestionsFromQBZResult> QuestionsImportUtil::importQuestionsFromBooks(ImportQuestionFromFQZResult result,
                                                                                       QuestionsById existingQuestions)
{
    const QString userId = requireUser();
    ImportQuestionsFromQBZResult out;
    out.unZipDirectoryPath = result.unZipDirectoryPath;
    std::vector<ArchiveBook> chosen;
    for (const ImportQuestionBook &entry : result.books) {
        if (entry.state != ImportBookExecState::ImportQuestion)
            continue;
        if (!entry.questionBook.id)
            throw std::runtime_error("A question book of the archive has no id");
        chosen.push_back(ArchiveBook{entry.importDirPath, entry.questionBook, {}});
    }
    if (chosen.empty())
        co_return out;
    out.resultsByBook = co_await importQuestions(std::move(chosen), userId, std::move(existingQuestions));
    out.nothingToImport = false;
    co_return out;
}
