#pragma once

#include "questions/question.h"
#include "questions/question_type.h"

#include <QCoroTask>

#include <functional>

// How the question studio opens the question editor, which lives in a
// feature of its own: the editor installs these at start-up. Until it does,
// each says that the function is not available yet.
class QuestionEditorHooks {
public:
    static QuestionEditorHooks &get();
    // Back to the defaults (tests).
    static void resetForTests();

    // Opens the editor of that type for the question (prepared for it);
    // completes when the editor has closed.
    std::function<QCoro::Task<>(QuestionType, Question)> showEditDialog;
    // Opens the editor on its template picker, on the exam templates, for a
    // new question; completes when it has closed.
    std::function<QCoro::Task<>()> showNewQuestionDialog;

private:
    QuestionEditorHooks();
};
