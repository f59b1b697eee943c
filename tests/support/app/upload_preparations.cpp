// Every program linking the app's test support waits for the book texts that
// the screens build on their worker before an upload is queued: the wait for
// idle transfers counts them from the start, before main runs.
#include "support/transfer_idle.h"

#include "library/book_json_snapshot.h"

namespace {
const bool installed = [] {
    testing_support::pendingUploadPreparations() = [] { return BookJsonSnapshot::pending(); };
    return true;
}();
} // namespace
