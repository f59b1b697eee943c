#pragma once

#include "archives/import_util.h"
#include "archives/imported_old_book_question.h"
#include "archives/question_import_results.h"
#include "base/file_copy_job.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

class XmlNode;

// Questions taken from archives into the signed-in user's question library.
//
// Old book archives (".fvz") hold, beside their books, folders of question
// files: the overview names book files, a book its chapter files, a chapter
// its section files and a section its question files. Every question of a
// type the library knows becomes a new question of the user, its pictures
// copied into the question's own folder.
//
// An archive is outside input. It is unpacked by the checked extraction
// into a private work folder of its own, which is all the import ever
// removes. A reference that climbs ("..") or cannot be applied is refused,
// and so is a question that names its pictures by a path, carries a
// coordinate that is no finite number or a pair number out of range: those
// are left out and the others imported. Reading, copying and measuring run
// on a worker, and so does storing the questions, all in one transaction,
// so a failure stores none of them and leaves no files.
class QuestionsImportUtil {
public:
    // A question of the archive that is left out (an unknown or unsupported
    // type, a bad number, a picture named by a path).
    class QuestionRefused : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // Imports the questions of the old archive `dir` + `fileName` (`dir`
    // ends with a separator) and yields how many were imported. Throws when
    // the archive cannot be read (not ".fvz", not a zip, a file missing, XML
    // that does not parse), when nobody is signed in or when the signed-in
    // user changes during the import; then nothing is stored.
    static QCoro::Task<int> importQuestionsFromFVZ(QString dir, QString fileName);

    // One question file; throws QuestionRefused.
    static ImportedOldBookQuestion getQuestionFromXmlDoc(const XmlNode &document);
    // The text of the first element of that name at any depth; "" when
    // there is none.
    static QString getFirstValueOrDefaultFromXMLDocument(const XmlNode &document, const QString &name);
    // The answers of each type, in document order (Order: sorted by their
    // order texts); empty when the document has no "answer".
    static std::vector<ImportedOldBookAnswer> getSelectAnswersFromXmlDoc(const XmlNode &document);
    static std::vector<ImportedOldBookAnswer> getSelPicAnswersFromXmlDoc(const XmlNode &document);
    // Throws QuestionRefused for an order that names no answer.
    static std::vector<ImportedOldBookAnswer> getConnectAnswersFromXmlDoc(const XmlNode &document);
    // Throws QuestionRefused for a coordinate that is not two finite numbers.
    static std::vector<ImportedOldBookAnswer> getPointAnswersFromXmlDoc(const XmlNode &document);
    static std::vector<ImportedOldBookAnswer> getOrderAnswersFromXmlDoc(const XmlNode &document);
    static std::vector<ImportedOldBookAnswer> getFillBlankAnswersFromXmlDoc(const XmlNode &document);

    // ---- the reading phase, on the calling thread (a worker) ----
    struct OldArchiveReading {
        std::vector<ImportedOldBookQuestion> questions;
        // What was left out and why, one line each.
        QStringList refused;
    };
    // The folder of the unpacked archive inside `work`: the folder named
    // by the archive (`fileName` up to its last ".fvz"), or by its NFKC form
    // when the first has no overview. Throws when the name has no ".fvz" or
    // cannot name a folder.
    static QString oldArchiveRoot(const QString &work, const QString &fileName);
    // Every question the overview of `root` leads to, in document order.
    // Throws when a file is missing or its XML cannot be read.
    static OldArchiveReading readOldArchive(const QString &root);

    // ---- question archives (".qbz") and question-book archives (".fqz") ----
    //
    // Both are zips of archive book folders ("<book id>_book": the book's
    // "questionbook.json", its cover and the files of its questions, flat).
    // Exports are written under a hidden temporary name in the target
    // folder and renamed to a free name on success; a failure leaves
    // nothing behind.
    //
    // An import unpacks the archive by the checked extraction into a fresh
    // private folder below the question tree's import folder (never one
    // named after the archive) and returns that folder with its result:
    // the conflicts point into it until the caller removes it with
    // deleteUnZipDirectory. Every record is checked before anything is
    // written (ids that name folders must be UUIDs, file names single safe
    // names, types known, JSON of the right kinds), files are copied on a
    // worker and the rows stored in one transaction: a failed import stores
    // nothing, leaves no new folder, removes its unzip folder and throws.
    //
    // Whose a record is, is decided by the signed-in user's rows, never by
    // the archive alone: an id another local account owns is foreign and
    // taken over under a new id; only the user's own rows are ever
    // replaced. The same question met twice in one import is stored once
    // (the later version when it is newer; the other offered as a
    // conflict).

    // The archive's path for `dir`: "FolvaneXQuestions.qbz", else the first
    // free "FolvaneXQuestions(n).qbz".
    static QString getExportQBZFileName(const QString &dir);
    static QString getExportFQZFileName(const QString &dir);
    // The exam and the questionnaire questions as two books ("Examination",
    // "Questionnaire") of the signed-in user, who must have a first and a
    // last name. The path written; throws.
    static QCoro::Task<QString> writeQBZ(QString dir, std::vector<Question> examQuestions,
                                         std::vector<Question> questionnaireQuestions,
                                         ImportUtil::Progress progress = {});
    // The same; false (logged) on any failure.
    static QCoro::Task<bool> exportQuestionsToQBZ(QString dir, std::vector<Question> examQuestions,
                                                  std::vector<Question> questionnaireQuestions,
                                                  ImportUtil::Progress progress = {});
    // The books with their covers and question files. The path written;
    // throws.
    static QCoro::Task<QString> writeFQZ(QString dir, std::vector<QuestionBook> books,
                                         ImportUtil::Progress progress = {});
    static QCoro::Task<bool> exportQuestionBooksToFQZ(QString dir, std::vector<QuestionBook> books,
                                                      ImportUtil::Progress progress = {});

    // Inserts the questions new to the library (own ones under their ids,
    // another user's under new ids) and lists the user's existing ones as
    // conflicts. `dir` + `fileName` is the archive.
    static QCoro::Task<ImportQuestionsFromQBZResult>
    importQuestionsFromQBZ(QString dir, QString fileName, QuestionsById existingQuestions,
                           ImportUtil::Progress progress = {});
    // Inserts the archive's books: another user's as copies with new ids,
    // the user's own new ones as they are; the user's existing books become
    // book conflicts, questions of inserted own books that exist become
    // question conflicts.
    static QCoro::Task<ImportQuestionBookFromFQZResult>
    importQuestionBooksFromFQZ(QString dir, QString fileName, QuestionBooksById existingBooks,
                               QuestionsById existingQuestions, ImportUtil::Progress progress = {});
    // Lists the archive's books (each on ImportQuestion) and writes nothing
    // but the unzip folder.
    static QCoro::Task<ImportQuestionFromFQZResult>
    importQuestionsFromFQZ(QString dir, QString fileName, QuestionBooksById existingBooks,
                           QuestionsById existingQuestions, ImportUtil::Progress progress = {});

    // ---- applying the user's choices ----
    // Question conflicts in order: Overwrite rewrites the library row (and
    // files), Copy inserts a copy under a new id and, when the conflict
    // names a book of the user, puts the copy in the old question's place
    // there. A failing entry is counted and the next one goes on. Throws
    // only when nobody is signed in (before changing anything).
    //
    // Both routines copy files on workers (`progress` hears the bytes of
    // each copy) and keep rows and files in step: new files are copied
    // into a folder of their own first, the row is written, and only then
    // do they take the old files' place, so a failed copy or write leaves
    // the row naming the files it named before, all of them there.
    static QCoro::Task<ImportQuestionsFromDialogResult>
    importQuestionsFromDialog(std::vector<ImportQuestion> conflicts, FileCopyJob::Progress progress = {});
    // Book conflicts in order: Overwrite replaces the user's book (keeping
    // its published state), Copy inserts a copy under a new id; the
    // questions of either go into the library, the existing ones coming
    // back as question conflicts.
    static QCoro::Task<ImportQuestionBookFromDialogResult>
    importQuestionBooksFromDialog(ImportQuestionBookFromFQZResult result, QuestionsById existingQuestions,
                                  FileCopyJob::Progress progress = {});
    // The questions of the books set to ImportQuestion, as a question
    // archive's are imported.
    static QCoro::Task<ImportQuestionsFromQBZResult> importQuestionsFromBooks(ImportQuestionFromFQZResult result,
                                                                             QuestionsById existingQuestions);
};
