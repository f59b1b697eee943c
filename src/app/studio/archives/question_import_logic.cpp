/*
 * Brings a picked file to one of three importers, chosen by its name's last four characters, and
 * turns the outcome into dialogs. Both entry points copy the ports and end in run(), which handles
 * the old archive itself and passes the other two kinds on. Those two branches follow the same
 * order: read the library, import while StudioBusy is held, show a dialog, reload the list, remove
 * the unzip folder, and only then report an error.
 */
#include "app/studio/archives/question_import_logic.h"

#include "app/studio/home/studio_busy.h"
#include "platform/file_picking.h"
#include "base/log.h"

#include <QCoreApplication>

namespace {

QString failedText() { return QCoreApplication::translate("QuestionImportLogic", "Failed to import File"); }

} // namespace

QuestionImportLogic::QuestionImportLogic(QuestionImportPorts hooks) : _hooks(std::move(hooks)) {}

// Questions without an id are left out, as there is no key to file them under; booksById does the
// same for books.
QuestionsById QuestionImportLogic::questionsById(const std::vector<Question> &questions)
{
    QuestionsById out;
    for (const Question &question : questions)
        if (question.questionId)
            out.emplace(*question.questionId, question);
    return out;
}

QuestionBooksById QuestionImportLogic::booksById(const std::vector<QuestionBook> &books)
{
    QuestionBooksById out;
    for (const QuestionBook &book : books)
        if (book.id)
            out.emplace(*book.id, book);
    return out;
}

// Cuts the name off the path by its length: "/tmp/a.fqz" with the name "a.fqz" keeps 10 - 5 = 5
// characters, giving "/tmp/" and "a.fqz". A path that does not contain the name is taken to be the
// folder already and is returned unchanged.
std::pair<QString, QString> QuestionImportLogic::folderAndName(const PickedFile &file)
{
    if (file.path.contains(file.name))
        return {file.path.left(file.path.size() - file.name.size()), file.name};
    return {file.path, file.name};
}

QCoro::Task<> QuestionImportLogic::importQuestions()
{
    // Copied before the picker: the tab (and this object) may go while the
    // picker is open.
    QuestionImportPorts hooks = _hooks;
    const QString type = QStringLiteral("importQuestion");
    QList<PickedFile> picked = co_await FilePicking::pickFile(type);
    co_await run(std::move(hooks), std::move(picked));
}

QCoro::Task<> QuestionImportLogic::importPicked(QList<PickedFile> files)
{
    QuestionImportPorts hooks = _hooks;
    co_await run(std::move(hooks), std::move(files));
}

QCoro::Task<> QuestionImportLogic::run(QuestionImportPorts hooks, QList<PickedFile> files)
{
    if (files.isEmpty()) {
        const QString message = QCoreApplication::translate("QuestionImportLogic",
                                                            "Please pick a QBZ or FQZ or FVZ or FVX file");
        co_await hooks.showAlert(message);
        co_return;
    }
    // (No structured binding: g++ 12 mishandles one in a coroutine.)
    const std::pair<QString, QString> picked = folderAndName(files.first());
    const QString folder = picked.first;
    const QString name = picked.second;
    // The ending decides, exactly as written: "X.QBZ" is read as an old
    // book archive.
    const QString ending = name.right(4);
    // For "set.fqz" the ending is ".fqz". A name shorter than four characters is compared whole,
    // matches neither ending and so goes to the old importer below.
    if (ending == QLatin1String(".fqz")) {
        co_await importBookArchive(std::move(hooks), folder, name);
        co_return;
    }
    if (ending == QLatin1String(".qbz")) {
        co_await importQuestionArchive(std::move(hooks), folder, name);
        co_return;
    }

    // Zero is an outcome of its own: the old importer threw nothing but stored nothing either. A
    // count of 12 shows the success dialog and reloads the list; 0 skips both and ends in the
    // plain failure alert.
    int count = 0;
    QString error;
    bool failed = false;
    try {
        {
            // The inner block ends `busy` before the success dialog opens. Without it, the busy
            // state would last until the user had closed the dialog and the list was reloaded.
            StudioBusy busy;
            count = co_await hooks.importOldArchive(folder, name);
        }
        if (count != 0) {
            co_await hooks.showSuccess(count);
            co_await hooks.reloadQuestions();
        }
    } catch (const std::exception &e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    }
    if (failed) {
        co_await reportFailure(std::move(hooks), name, error);
    } else if (count == 0) {
        const QString message = failedText();
        co_await hooks.showAlert(message);
    }
}

// Shared by all three kinds of import. The file's name goes only to the log; the alert has the
// general text with the error on the line below.
QCoro::Task<> QuestionImportLogic::reportFailure(QuestionImportPorts hooks, QString name, QString error)
{
    Log::writeLogLine(QStringLiteral("Question import of ") + name + QStringLiteral(" failed: ") + error);
    const QString message = failedText() + QLatin1Char('\n') + error;
    co_await hooks.showAlert(message);
}

QCoro::Task<> QuestionImportLogic::importQuestionArchive(QuestionImportPorts hooks, QString folder, QString name)
{
    QuestionsById existing = hooks.existingQuestions();
    ImportQuestionsFromQBZResult result;
    QString error;
    bool failed = false;
    try {
        StudioBusy busy;
        result = co_await hooks.importQuestionArchive(folder, name, std::move(existing));
    } catch (const std::exception &e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    }
    if (failed) {
        // The importer has removed its own folder.
        co_await reportFailure(std::move(hooks), name, error);
        co_return;
    }
    // From here on the unzip folder is this run's to remove.
    const QString unzipFolder = result.unZipDirectoryPath;
    // `unzipFolder` had to be copied before this block, since `result` is moved into the conflict
    // dialog. An exception in here is only noted, so the folder is removed in either case.
    try {
        if (result.nothingToImport) {
            co_await hooks.showSuccess(0);
        } else if (result.isImportComplated()) {
            const int count = result.importCount();
            co_await hooks.showSuccess(count);
        } else {
            co_await hooks.showConflicts(std::move(result));
        }
        // Runs after each of the three outcomes, also when nothing was imported, but is skipped
        // when a dialog throws.
        co_await hooks.reloadQuestions();
    } catch (const std::exception &e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    }
    // Comes after the dialog has closed and before the failure alert, so the folder does not stay
    // on disk while the user reads the alert.
    co_await hooks.removeFolder(unzipFolder);
    if (failed)
        co_await reportFailure(std::move(hooks), name, error);
}

// Unlike the question archive, this one is only listed here: the questions are imported through
// the showByBook dialog, where the user picks the books. The unzip folder therefore has to last
// until that dialog completes.
QCoro::Task<> QuestionImportLogic::importBookArchive(QuestionImportPorts hooks, QString folder, QString name)
{
    QuestionsById questions = hooks.existingQuestions();
    QuestionBooksById books = hooks.existingBooks();
    ImportQuestionFromFQZResult result;
    QString error;
    bool failed = false;
    try {
        StudioBusy busy;
        result = co_await hooks.listBookArchive(folder, name, std::move(books), std::move(questions));
    } catch (const std::exception &e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    }
    if (failed) {
        co_await reportFailure(std::move(hooks), name, error);
        co_return;
    }
    const QString unzipFolder = result.unZipDirectoryPath;
    // Each path through this block leads on to removeFolder: the dialog closed, there was nothing
    // to import, or a step threw a std::exception.
    try {
        if (result.nothingToImport)
            co_await hooks.showSuccess(0);
        else
            co_await hooks.showByBook(std::move(result));
        co_await hooks.reloadQuestions();
    } catch (const std::exception &e) {
        failed = true;
        error = QString::fromUtf8(e.what());
    }
    co_await hooks.removeFolder(unzipFolder);
    if (failed)
        co_await reportFailure(std::move(hooks), name, error);
}
