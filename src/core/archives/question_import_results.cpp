/*
 * Makes and deletes the per-import unzip folder, and sums up, flattens and edits the conflicts an
 * import found. Results carry the folder's path from the import to the dialogs, and their delete
 * methods all end in the same guarded removal. Conflicts sit grouped by book but are shown as one
 * list, so flattening and row lookup must walk the books in the same order.
 */
#include "archives/question_import_results.h"

#include "questions/question_dirs.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "base/path_safety.h"
#include "base/workers/worker_task.h"

#include <QDir>
#include <QFileInfo>

namespace UnzipFolder {

QString create()
{
    const QString base = QuestionDirs::questionImportDir().path();
    QDir().mkpath(base);
    // A new name every time: an archive's own name never decides where it is
    // unpacked, and a folder left behind by an earlier import is never
    // mixed into this one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString candidate = base + QLatin1Char('/') + UuidUtil::newV4UuidString();
        // mkdir fails on an existing name, so a folder is never shared; only the owner gets
        // access.
        if (QDir().mkdir(candidate, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return candidate + QLatin1Char('/');
    }
    throw FileSystemException(QStringLiteral("Cannot create directory"), base);
}

// The path is taken by value, so the coroutine keeps its own copy while suspended.
QCoro::Task<> remove(QString path)
{
    if (path.isEmpty() || !QuestionDirs::isInitialised())
        co_return;
    // cleanPath drops the trailing "/" that create() appends; with it, fileName() would be empty
    // and the UUID check would fail.
    const QFileInfo info(QDir::cleanPath(path));
    const QString base = QDir::cleanPath(QuestionDirs::questionImportDir().path());
    // base/<uuid> passes; base itself, base/<uuid>/images and base/notes do not.
    if (!info.isDir() || info.isSymLink() || QDir::cleanPath(info.absolutePath()) != base
        || !PathSafety::isUuid(info.fileName()))
        co_return;
    const QString folder = info.absoluteFilePath();
    // Links inside are removed, never followed.
    auto work = [folder] { QDir(folder).removeRecursively(); };
    co_await onWorker<void>(std::move(work));
}

} // namespace UnzipFolder

int ImportQuestionsFromQBZResult::importCount() const
{
    int count = 0;
    for (const ImportQuestionsResultByBook &book : resultsByBook)
        count += int(book.importedQuestions.size());
    return count;
}

int ImportQuestionsFromQBZResult::dupulicatedQuestionsCount() const
{
    int count = 0;
    for (const ImportQuestionsResultByBook &book : resultsByBook)
        count += int(book.duplicatedQuestions.size());
    return count;
}

// Also true when there are no books at all; nothingToImport is not consulted.
bool ImportQuestionsFromQBZResult::isImportComplated() const { return dupulicatedQuestionsCount() == 0; }

// Returns copies: a state changed in them does not reach this result, which set() edits by the
// same row numbers.
std::vector<ImportQuestion> ImportQuestionsFromQBZResult::getDuplicatedQuestion() const
{
    std::vector<ImportQuestion> all;
    for (const ImportQuestionsResultByBook &book : resultsByBook)
        all.insert(all.end(), book.duplicatedQuestions.begin(), book.duplicatedQuestions.end());
    return all;
}

QCoro::Task<> ImportQuestionsFromQBZResult::deleteUnZipDirectory() const
{
    co_await UnzipFolder::remove(unZipDirectoryPath);
}

QCoro::Task<> ImportQuestionBookFromFQZResult::deleteUnZipDirectory() const
{
    co_await UnzipFolder::remove(unZipDirectoryPath);
}

QCoro::Task<> ImportQuestionFromFQZResult::deleteUnZipDirectory() const
{
    co_await UnzipFolder::remove(unZipDirectoryPath);
}

QCoro::Task<> ImportQuestionBookFromDialogResult::deleteUnZipDirectory() const
{
    co_await UnzipFolder::remove(unZipDirectoryPath);
}

ImportQuestionBookFromDialogResult
ImportQuestionBookFromDialogResult::fromBookImport(const ImportQuestionBookFromFQZResult &result)
{
    ImportQuestionBookFromDialogResult out;
    out.unZipDirectoryPath = result.unZipDirectoryPath;
    out.insertBookCount = int(result.importedBooks.size());
    out.loadedCount = int(result.importedQuestions.size());
    // updatedCount and failedCount stay 0, as no choice has been applied yet.
    out.duplicatedQuestions = result.questionConflicts;
    return out;
}

namespace ImportChoices {

void setAll(ImportQuestionsFromQBZResult &result, ImportBookExecState state)
{
    for (ImportQuestionsResultByBook &book : result.resultsByBook)
        setAll(book.duplicatedQuestions, state);
}

bool set(ImportQuestionsFromQBZResult &result, int row, ImportBookExecState state)
{
    // A negative row would pass the size test below and index out of range.
    if (row < 0)
        return false;
    for (ImportQuestionsResultByBook &book : result.resultsByBook) {
        if (row < int(book.duplicatedQuestions.size())) {
            book.duplicatedQuestions[size_t(row)].state = state;
            return true;
        }
        // With 2 and 3 conflicts, row 3 becomes 1 here and picks the second book's second
        // conflict.
        row -= int(book.duplicatedQuestions.size());
    }
    return false;
}

} // namespace ImportChoices

// Character order decides, so "10" sorts below "9"; times compare correctly only in a fixed-width,
// largest-unit-first format.
int compareTimes(const QString &archive, const QString &local)
{
    const int c = QString::compare(archive, local, Qt::CaseSensitive);
    // QString::compare promises only a sign, so it is narrowed to -1, 0 or 1.
    return c > 0 ? 1 : c < 0 ? -1 : 0;
}
