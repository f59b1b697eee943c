#pragma once

#include "questions/question.h"
#include "questions/question_type.h"

#include <QCoroTask>

#include <functional>

// What the question studio needs of the features around it: the question
// editor, question execution (the preview run) and the window's page stack.
// The shell fills one in (StudioWiring::ports) and hands it to the studio's
// pages when it makes them; a test hands its own. Every member is required:
// the wiring test catches one left empty.
struct StudioPorts {
    // Opens the editor of that type for the question (prepared for it);
    // completes when the editor has closed.
    std::function<QCoro::Task<>(QuestionType, Question)> showEditDialog;
    // Opens the editor on its template picker, on the exam templates, for a
    // new question; completes when it has closed.
    std::function<QCoro::Task<>()> showNewQuestionDialog;
    // Starts a preview run of the book held by the root scope's
    // currentQuestionBookProvider; completes when its start page closes.
    std::function<QCoro::Task<>()> startQuestionBookPreview;
    // Pushes the question book page, which draws the book held by the root
    // scope's currentQuestionBookProvider; completes once it has closed.
    std::function<QCoro::Task<>()> openQuestionBookPage;
};
