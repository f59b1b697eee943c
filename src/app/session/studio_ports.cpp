/*
 * Gives the editor, preview and book page ports a default that shows the not-available notice and
 * completes at once.
 */
#include "app/session/studio_ports.h"

#include "base/loading_manager.h"

namespace {
QCoro::Task<> notAvailable()
{
    LoadingManager::notAvailable();
    co_return;
}
} // namespace

StudioPorts::StudioPorts()
    : showEditDialog([](QuestionType, Question) { return notAvailable(); }),
      showNewQuestionDialog(&notAvailable),
      startQuestionBookPreview(&notAvailable),
      openQuestionBookPage(&notAvailable)
{
}
