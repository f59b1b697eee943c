/*
 * Holds the process's one replaceable preview starter, which until replaced reports unavailability
 * and completes.
 */
#include "app/session/question_runner_hooks.h"

#include "base/loading_manager.h"

QuestionRunnerHooks::QuestionRunnerHooks()
    : startQuestionBookPreview([]() -> QCoro::Task<> {
        LoadingManager::notAvailable();
        // Makes the lambda a coroutine, so callers can await the default too.
        co_return;
    })
{
}

QuestionRunnerHooks &QuestionRunnerHooks::get()
{
    static QuestionRunnerHooks hooks;
    return hooks;
}

void QuestionRunnerHooks::resetForTests() { get() = QuestionRunnerHooks(); }
