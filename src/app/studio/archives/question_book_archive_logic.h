#pragma once

#include "app/studio/archives/question_book_archive_ports.h"
#include "platform/file_picker.h"
#include "archives/question_import_results.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

// The books tab's Export (the selected books as one question-book archive
// in a chosen folder) and "Import Book" (a question-book archive's books
// into the studio, with the dialogs that settle its conflicts).
//
// An export is written under a temporary name and reported when it fails.
// An import unpacks into a fresh folder of its own; once the import has
// handed it over, this run removes it after the dialogs, also when they
// fail. A failed import leaves nothing to remove and is reported.
//
// Nothing here is a widget: the folder chooser, the archive routines, the
// dialogs and the lists' reloads are reached through the ports, every one of
// them filled.
class QuestionBookArchiveLogic {
public:
    explicit QuestionBookArchiveLogic(QuestionBookArchivePorts hooks);

    // Export: the folder chooser, then the archive.
    QCoro::Task<> exportBooks();
    // "Import Book": the picker, then importPicked.
    QCoro::Task<> importBooks();
    // The import of the first of the picked files (none: the user is asked
    // to pick one; a name not ending exactly in ".fqz" is ignored).
    QCoro::Task<> importPicked(QList<PickedFile> files);

    static QString exportFailureText();

    const QuestionBookArchivePorts &hooks() const { return _hooks; }

private:
    static QCoro::Task<> runExport(QuestionBookArchivePorts hooks);
    static QCoro::Task<> runImport(QuestionBookArchivePorts hooks, QList<PickedFile> files);
    QuestionBookArchivePorts _hooks;
};
