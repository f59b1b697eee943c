/*
 * Keeps one program-wide set of hooks; until it is replaced, the preview hook calls the
 * not-available notice and finishes at once.
 */
#include "app/shell/question_runner_hooks.h"

#include "util/loading_manager.h"

QuestionRunnerHooks::QuestionRunnerHooks()
    : startQuestionBookPreview([]() -> QCoro::Task<> {
        LoadingManager::notAvailable();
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
