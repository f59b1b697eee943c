#pragma once

#include "app/runner/runner_ports.h"
#include "questions/published_question_book.h"

#include <QCoroTask>

class Navigator;
class StateScope;

// The question books beside the screens: their side of the synchronisation
// and running them.

// Gives the synchronisation run its question-book side: published question
// books follow the user across machines and stored results are resent.
void installQuestionBookSync();

namespace RunnerWiring {

// What the run screens reach outside themselves: the window's navigator and
// holders, the pause records in the preferences store, the server (results),
// a fresh random source per run, the signed-in user and the media page.
RunnerPorts context(StateScope &scope, Navigator *navigator);

// The published start page of the book in the scope's
// currentPublishedQuestionBookProvider; completes when it has closed.
QCoro::Task<> openPublishedStartPage(RunnerPorts context);
// The preview start page of the scope's currentQuestionBookProvider.
QCoro::Task<> openPreviewStartPage(RunnerPorts context);

} // namespace RunnerWiring
