#pragma once

#include "app/studio/archives/export_questions_ports.h"
#include "app/studio/library/reorderable_question_picker.h"
#include "questions/question.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// What the export dialog does: it offers every library question once,
// unticked; ticks, the search text and select-all change what is offered;
// Save asks for a folder and writes the ticked questions as a question
// archive, exam questions in one book and questionnaire questions in the
// other. A failed export is reported (the archive is written under a
// temporary name, so a failure leaves no partial file). Tested without the
// dialog.
class ExportQuestionsLogic : public ReorderableQuestionPicker {
    Q_OBJECT
public:
    explicit ExportQuestionsLogic(ExportQuestionsPorts hooks, QObject *parent = nullptr);

    // Empties the search text and offers each question of the library once
    // (the first of a question id), unticked, numbered from 0.
    void setInitProviderValue(const std::vector<Question> &library);

    // "Select All" while nothing is ticked, else "Unselect all"; over the
    // whole list, hidden rows included.
    QString selectAllLabel() const;
    void selectAllOrNone();

    // The exam and the questionnaire questions among `questions`, each in
    // their order; a question of neither kind is in neither.
    static std::pair<std::vector<Question>, std::vector<Question>> split(const std::vector<Question> &questions);

    bool saving() const { return _saving; }
    bool busy() const override { return _saving; }
    // Save: false when the folder choice was cancelled (the dialog stays);
    // otherwise the export has run (reported when it failed), the list is
    // emptied and true comes back.
    QCoro::Task<bool> save();

    static QString failureText();

private:
    ExportQuestionsPorts _hooks;
    bool _saving = false;
};
