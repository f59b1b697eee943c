#include "archives/questions_import_util.h"

#include "questions/question_dirs.h"
#include "questions/question_book_database.h"
#include "questions/question_database.h"
#include "archives/archive_work.h"
#include "archives/question_archive_work.h"
#include "base/log.h"

#include <QDir>
#include <QFileInfo>

using namespace question_archive_work;

namespace {

void logEntry(const char *what, const QString &id, const std::exception &e)
{
    Log::writeLogLine(QStringLiteral("Import: %1 %2 failed: ").arg(QLatin1String(what), id) + QString::fromUtf8(e.what()));
}

// The files of a question from the archive into its library folder, when
// the archive's folder is still there.
void copyIntoLibrary(const Question &q, const QString &folder, const QString &userId)
{
    if (QFileInfo(folder).isDir())
        q.copyFiles(folder, QuestionDirs::questionDirPath(userId, q.questionId.value_or(QString())));
}

// Overwrite of one question conflict.
QCoro::Task<> overwrite(Question q, QString folder, QString userId)
{
    q.userId = userId;
    const int rows = co_await QuestionDatabase(userId).updateQuestionByQuestionIdFromImport(q);
    // The library question may have gone since the import listed it.
    if (rows == 0)
        throw std::runtime_error("The question is no longer in the library");
    copyIntoLibrary(q, folder, userId);
}

// The copy takes the old question's place in the user's book of that id.
QCoro::Task<> replaceInBook(Question copy, QString oldId, QString bookId, QString userId)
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
    copy.copyFilesToBookDir(bookDir, userId);
    const QString oldFolder = QuestionDirs::bookQuestionDirPath(bookDir, oldId);
    if (QFileInfo(oldFolder).isDir() && !QFileInfo(oldFolder).isSymLink())
        QDir(oldFolder).removeRecursively();
    book.scores.remove(oldId);
    co_await books.updateQuestionBook(book, false);
}

} // namespace

QCoro::Task<ImportQuestionsFromDialogResult>
QuestionsImportUtil::importQuestionsFromDialog(std::vector<ImportQuestion> conflicts)
{
    const QString userId = requireUser();
    ImportQuestionsFromDialogResult result;
    Breather breather;
    for (const ImportQuestion &entry : conflicts) {
        co_await breather.breathe();
        const QString id = entry.question.questionId.value_or(QString());
        if (entry.state == ImportBookExecState::Overwrite) {
            try {
                co_await overwrite(entry.question, entry.importDirPath, userId);
                ++result.updatedCount;
            } catch (const std::exception &e) {
                logEntry("overwriting question", id, e);
                ++result.failedCount;
            }
        } else if (entry.state == ImportBookExecState::Copy) {
            bool loaded = false;
            try {
                Question copy = entry.question.copyFromImport(entry.importDirPath, userId);
                copy.id.reset();
                Question stored = co_await QuestionDatabase(userId).insertQuestion(copy, true);
                loaded = true;
                ++result.loadedCount;
                if (!entry.bookId.isEmpty())
                    co_await replaceInBook(stored, id, entry.bookId, userId);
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
    BookQuestionSteps(const Library &library, std::vector<ImportQuestion> &conflicts)
        : _library(library), _conflicts(conflicts)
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
            Question copy = q.copyFromImport(folder, userId);
            copy.id.reset();
            co_await questions.insertQuestion(copy, true);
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
            co_await questions.updateQuestionByQuestionIdFromImport(q);
            copyIntoLibrary(q, folder, userId);
            earlier = ImportQuestion::of(q, bookId, folder);
            co_return;
        }
        const Question stored = co_await questions.insertQuestion(q, false);
        copyIntoLibrary(stored, folder, userId);
        _seen.emplace(id, ImportQuestion::of(stored, bookId, folder));
    }

private:

    const Library &_library;
    std::vector<ImportQuestion> &_conflicts;
    std::map<QString, ImportQuestion> _seen;
};

} // namespace

QCoro::Task<ImportQuestionBookFromDialogResult>
QuestionsImportUtil::importQuestionBooksFromDialog(ImportQuestionBookFromFQZResult result, QuestionsById existingQuestions)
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
    BookQuestionSteps steps(library, out.duplicatedQuestions);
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
                const int rows = co_await books.updateQuestionBook(b, false);
                if (rows == 0)
                    throw std::runtime_error("The question book is no longer there");
                // The book's folder holds its own copies of its questions'
                // files: it follows the book it now stores.
                if (QFileInfo(folder).isDir())
                    b.copyFilesFromImportDir(folder, userId);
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
                QuestionBook copy = b.duplicateByImport(folder, userId);
                co_await books.insertQuestionBook(copy, true);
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
