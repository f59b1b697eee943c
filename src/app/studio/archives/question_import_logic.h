#pragma once

#include "app/studio/archives/question_import_ports.h"
#include "platform/file_picker.h"
#include "archives/question_import_results.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>

// The Import button of the question list: picks an archive and takes its
// questions into the signed-in user's library, then says how many came (or
// lets the user settle the conflicts) and reloads the list. The file's
// ending decides, exactly as written: ".qbz" a question archive, ".fqz" a
// question-book archive whose books the user picks, anything else an old
// book archive.
//
// An archive import unpacks into a fresh folder of its own; once the import
// has handed it over, this run owns it and removes it after the dialogs,
// also when they fail. A failed import leaves nothing to remove.
//
// Nothing here is a widget: the archive routines, the dialogs and the
// list's reload are reached through the ports, every one of them filled.
class QuestionImportLogic {
public:
    explicit QuestionImportLogic(QuestionImportPorts hooks);

    // The Import button: the picker, then importPicked.
    QCoro::Task<> importQuestions();
    // The import of the first of the picked files (none: the user is asked
    // to pick an archive).
    QCoro::Task<> importPicked(QList<PickedFile> files);

    // The folder (ending with its separator) and the name the importers
    // are given for a picked file.
    static std::pair<QString, QString> folderAndName(const PickedFile &file);
    // The maps the archive imports compare with.
    static QuestionsById questionsById(const std::vector<Question> &questions);
    static QuestionBooksById booksById(const std::vector<QuestionBook> &books);

    const QuestionImportPorts &hooks() const { return _hooks; }

private:
    static QCoro::Task<> run(QuestionImportPorts hooks, QList<PickedFile> files);
    static QCoro::Task<> importQuestionArchive(QuestionImportPorts hooks, QString folder, QString name);
    static QCoro::Task<> importBookArchive(QuestionImportPorts hooks, QString folder, QString name);
    // The alert of a failed import, with the error's text.
    static QCoro::Task<> reportFailure(QuestionImportPorts hooks, QString name, QString error);
    QuestionImportPorts _hooks;
};
