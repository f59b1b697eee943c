#pragma once

#include "questions/question.h"
#include "questions/question_book.h"
#include "questions/question_type.h"

#include <QCoroTask>
#include <QString>

#include <map>
#include <vector>

// What the question and question-book archive imports hand to the dialogs
// that settle their conflicts, and what applying the user's choices yields.
// The dialogs write each choice straight into the `state` of the record they
// show; the records are plain values owned by the result.

// Library questions by questionId.
using QuestionsById = std::map<QString, Question>;
// Question books by id.
using QuestionBooksById = std::map<QString, QuestionBook>;

// One question of an archive that already exists in the library.
struct ImportQuestion {
    ImportBookExecState state = ImportBookExecState::Skip;
    // The local question book in which a copy takes the question's place;
    // empty for none.
    QString bookId;
    // The archive book folder (in the unzip folder) holding its files.
    QString importDirPath;
    // As read from the archive, with the row id of the library question it
    // collides with.
    Question question;
    // The archive's updateTime compared as text with the library's: below
    // 0 older, 0 equal, above 0 newer.
    int compareResult = 0;

    // An entry on Skip.
    static ImportQuestion of(const Question &question, const QString &bookId, const QString &folder,
                             int compareResult = 0)
    {
        ImportQuestion entry;
        entry.bookId = bookId;
        entry.importDirPath = folder;
        entry.question = question;
        entry.compareResult = compareResult;
        return entry;
    }
};

// One book of an archive offered to the user.
struct ImportQuestionBook {
    QString importDirPath;
    ImportBookExecState state = ImportBookExecState::Skip;
    QuestionBook questionBook;
    // As for ImportQuestion; 1 when there is no local book to compare with.
    int compareResult = 1;
};

// The outcome for one archive book.
struct ImportQuestionsResultByBook {
    std::vector<ImportQuestion> duplicatedQuestions;
    std::vector<Question> importedQuestions;
};

// The unzip folder of one import: a fresh folder of its own below the
// question tree's import folder. Only a folder made there by an import is
// ever removed, whatever the path names.
namespace UnzipFolder {
// Makes a new private folder below the import folder; its path ends
// with "/". Throws FileSystemException.
QString create();
// Deletes the folder with its content when it is a folder directly below
// the import folder (and not a link); anything else is left alone.
QCoro::Task<> remove(QString path);
} // namespace UnzipFolder

// The outcome of a question-archive import (and of importing the questions
// of chosen books).
class ImportQuestionsFromQBZResult {
public:
    QString unZipDirectoryPath;
    std::vector<ImportQuestionsResultByBook> resultsByBook;
    bool nothingToImport = true;

    // Questions inserted, over every book.
    int importCount() const;
    // Conflicts, over every book.
    int dupulicatedQuestionsCount() const;
    // No book has a conflict.
    bool isImportComplated() const;
    // Every conflict, book after book.
    std::vector<ImportQuestion> getDuplicatedQuestion() const;
    QCoro::Task<> deleteUnZipDirectory() const;
};

// The outcome of importing the books of a question-book archive.
class ImportQuestionBookFromFQZResult {
public:
    QString unZipDirectoryPath;
    // Own books that exist locally, for the user to decide.
    std::vector<ImportQuestionBook> bookConflicts;
    std::vector<QuestionBook> importedBooks;
    // The caller's library, kept for applying the choices.
    QuestionsById existingQuestions;
    // Questions of newly inserted own books that exist in the library.
    std::vector<ImportQuestion> questionConflicts;
    std::vector<Question> importedQuestions;
    bool nothingToImport = true;

    QCoro::Task<> deleteUnZipDirectory() const;
};

// The books of a question-book archive listed for importing their
// questions.
class ImportQuestionFromFQZResult {
public:
    QString unZipDirectoryPath;
    std::vector<ImportQuestionBook> books;
    QuestionsById existingQuestions;
    bool nothingToImport = true;

    QCoro::Task<> deleteUnZipDirectory() const;
};

// The counts the result dialog shows after question choices.
struct ImportQuestionsFromDialogResult {
    // Copies inserted.
    int loadedCount = 0;
    // Overwrites.
    int updatedCount = 0;
    int failedCount = 0;
};

// After book choices (or built by the books tab for the question conflicts
// of a book import without book conflicts).
class ImportQuestionBookFromDialogResult {
public:
    QString unZipDirectoryPath;
    int insertBookCount = 0;
    int loadedCount = 0;
    int updatedCount = 0;
    int failedCount = 0;
    std::vector<ImportQuestion> duplicatedQuestions;

    // What the books tab shows for a book import that had question
    // conflicts but no book conflict.
    static ImportQuestionBookFromDialogResult fromBookImport(const ImportQuestionBookFromFQZResult &result);
    QCoro::Task<> deleteUnZipDirectory() const;
};

// The choices of a conflict list, set row by row or all at once.
namespace ImportChoices {

template <typename Row>
void setAll(std::vector<Row> &rows, ImportBookExecState state)
{
    for (Row &row : rows)
        row.state = state;
}
// Every conflict of every book.
void setAll(ImportQuestionsFromQBZResult &result, ImportBookExecState state);
// The conflict at `row` counted over every book, book after book; false
// when there is no such row.
bool set(ImportQuestionsFromQBZResult &result, int row, ImportBookExecState state);

// The tag a row shows beside its title.
enum class Age { None, New, Old };
inline Age ageOf(int compareResult)
{
    return compareResult > 0 ? Age::New : compareResult < 0 ? Age::Old : Age::None;
}

} // namespace ImportChoices

// Two time texts compared as text: -1, 0 or 1.
int compareTimes(const QString &archive, const QString &local);
