#pragma once

#include "app/studio/archives/export_questions_ports.h"
#include "app/studio/archives/import_choice_ports.h"
#include "app/studio/archives/question_book_archive_ports.h"
#include "app/studio/archives/question_import_ports.h"

class Navigator;
class StateScope;

// The question studio's archive imports and exports: the archive routines
// they run and the dialogs that settle them. The dialogs open over the
// navigator given, or over the program's one as it is when they are shown;
// one given that has gone since opens nothing. The tabs' own imports and
// exports open over the program's one.
namespace StudioArchiveWiring {

// The questions tab's export dialog: the platform's folder chooser, the
// question archive's writer and the kit's alert.
ExportQuestionsPorts exportQuestionsPorts();

// The conflict dialogs' routines (the files copied on workers, the busy
// overlay showing how far) and what follows them: the result, success and
// alert dialogs and the further question conflict dialogs.
ImportChoicePorts importChoicePorts(Navigator *navigator = nullptr);

// The questions tab's Import over the window's root scope: its question
// list and question book list, read for what the archive already holds and
// the question list read again afterwards.
QuestionImportPorts questionImportPorts(StateScope &scope);

// The question books tab's Export (the folder chooser, the selected books of
// the scope's book list) and Import (both of the scope's lists read for
// what the archive holds, and again afterwards).
QuestionBookArchivePorts questionBookArchivePorts(StateScope &scope);

} // namespace StudioArchiveWiring
