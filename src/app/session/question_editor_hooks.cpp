/*
 * Holds the process's one set of replaceable editor openers; the defaults report unavailability
 * and complete at once.
 */
#include "app/session/question_editor_hooks.h"

#include "base/loading_manager.h"

QuestionEditorHooks::QuestionEditorHooks()
    : showEditDialog([](QuestionType, Question) -> QCoro::Task<> {
        LoadingManager::notAvailable();
        co_return;
    })
    , showNewQuestionDialog([]() -> QCoro::Task<> {
        LoadingManager::notAvailable();
        co_return;
    })
{
}

QuestionEditorHooks &QuestionEditorHooks::get()
{
    static QuestionEditorHooks hooks;
    return hooks;
}

// Assigns into the one object, so references from get() stay valid.
void QuestionEditorHooks::resetForTests() { get() = QuestionEditorHooks(); }
