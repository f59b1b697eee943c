/*
 * Connects question-book syncing to the synchronisation service in one call.
 */
#include "app/shell/question_book_wiring.h"

#include "sync/question_book_sync.h"
#include "sync/synchronization_service.h"

void installQuestionBookSync() { QuestionBookSync::install(SynchronizationService::getInstance()); }
