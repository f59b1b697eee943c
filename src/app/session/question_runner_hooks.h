#pragma once

#include <QCoroTask>

#include <functional>

// How the question studio starts a question book, which question execution
// (a feature of its own) does: it installs these at start-up. Until it
// does, each says that the function is not available yet.
class QuestionRunnerHooks {
public:
    static QuestionRunnerHooks &get();
    // Back to the defaults (tests).
    static void resetForTests();

    // Pushes the start page of a preview run of the book held by the root
    // scope's currentQuestionBookProvider; completes when that page closes.
    std::function<QCoro::Task<>()> startQuestionBookPreview;

private:
    QuestionRunnerHooks();
};
