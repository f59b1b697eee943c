#pragma once

#include "questions/question.h"
#include "questions/question_type.h"

#include <QCoroTask>

#include <functional>

// What the question studio needs of the features around it: the question
// editor, question execution (the preview run), the window's page stack and
// the archive imports and exports with their dialogs.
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
    // The questions tab's Export: the export dialog over the root scope's
    // question list; completes when it has closed.
    std::function<QCoro::Task<>()> exportQuestions;
    // The questions tab's Import: picks an archive and takes its questions
    // into the library, with the dialogs that settle it; completes when
    // they have closed and the list has been read again.
    std::function<QCoro::Task<>()> importQuestions;
    // The question books tab's Export of the selected books into a chosen
    // folder, and its Import of a question-book archive with the dialogs
    // that settle it; each completes when its last dialog has closed.
    std::function<QCoro::Task<>()> exportQuestionBooks;
    std::function<QCoro::Task<>()> importQuestionBooks;
};
