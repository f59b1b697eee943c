#pragma once

#include "app/session/media_widget_ports.h"
#include "platform/file_picker.h"
#include "questions/question.h"
#include "questions/question_type.h"
#include "studio/editors/question_editor_draft.h"
#include "studio/editors/question_editor_save.h"
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// What the editor reaches outside itself. Every member is required; the
// shell's wiring fills them (tests give their own).
struct QuestionEditorPorts {
    // A notice with an OK button (the empty detail, a refused save, a picked
    // file that cannot be used): the message and the title, the standard
    // "Alert" when none, no title when empty.
    std::function<QCoro::Task<>(QString, std::optional<QString>)> alert;
    // One file of a purpose ("media", "image"); none when cancelled.
    std::function<QCoro::Task<std::optional<PickedFile>>(QString)> pickFile;
    // Where the row of the user is stored.
    std::function<QuestionRowStore(const QString &userId)> store;
};
