#pragma once

// The process-wide state of the program back at its start: what the shell
// tests clear between tests, and what the end-to-end test clears between two
// runs of the program on the same folders. The book store, the
// synchronisation and the transfers are the core's, which the test or the
// program's start-up owns: they go with it.

#include "support/http_test_env.h"
#include "support/run_task.h"

#include "base/keyed_turns.h"

#include "app/session/global_config.h"
#include "books/store/sqlite_service.h"
#include "sync/synchronization_service.h"

#include <memory>

// `config` is the configuration the test made, if any: it goes once what
// the program asked of secure storage has landed.
inline void settleProgramState(std::unique_ptr<GlobalConfig> *config = nullptr)
{
    // What the program asked of secure storage lands first (a slow keyring
    // may still be writing a sign-in's password): those operations go on to
    // the book store, which must still be there when they do (the test's
    // core goes after this).
    waitUntil([] { return KeyedTurns::allEnded(); }, 30000);
    if (config)
        config->reset();
    connectDirectly();
}
