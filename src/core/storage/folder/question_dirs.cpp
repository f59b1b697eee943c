/*
 * Resolves the question folder tree once and keeps the folders for the whole process. An
 * asynchronous step fills one shared set of handles, and the accessors then read from it without
 * waiting. Until that step has finished, each accessor throws instead of returning an unusable
 * folder.
 */
#include "storage/folder/question_dirs.h"

#include "util/stack_trace.h"

#include <optional>

namespace {
struct Handles {
    std::optional<AppData> root, questions, published, publishedDb, publishedResult, questionDb, questionTemp,
        questionImport, questionExport;
};

Handles &handles()
{
    static Handles h;
    return h;
}

// Returns a reference into the shared set, not a copy, so it is valid only while that handle stays
// set.
const AppData &read(const std::optional<AppData> &handle)
{
    if (!handle)
        throw AppError(QStringLiteral("QuestionDirs is not initialised: call QuestionDirs.init first"));
    return *handle;
}
} // namespace

QCoro::Task<> QuestionDirs::init()
{
    // Filled locally and published in one move at the end: if a folder fails with an exception,
    // the shared handles stay as they were, and no reader sees half a tree between two awaits.
    Handles h;
    h.root = co_await AppData::_findOrCreate2(QStringLiteral("Folvane"));
    // Parents come before children, because each child is looked up through its parent's handle.
    h.questions = co_await h.root->child(QStringLiteral("questions"));
    h.published = co_await h.root->child(QStringLiteral("published"));
    h.publishedDb = co_await h.published->child(QStringLiteral("db"));
    h.publishedResult = co_await h.published->child(QStringLiteral("result"));
    h.questionDb = co_await h.questions->child(QStringLiteral("db"));
    h.questionTemp = co_await h.questions->child(QStringLiteral("temp"));
    h.questionImport = co_await h.questions->child(QStringLiteral("import"));
    h.questionExport = co_await h.questions->child(QStringLiteral("export"));
    handles() = std::move(h);
}

const AppData &QuestionDirs::rootDir() { return read(handles().root); }
const AppData &QuestionDirs::questionsDir() { return read(handles().questions); }
const AppData &QuestionDirs::publishedDir() { return read(handles().published); }
const AppData &QuestionDirs::publishedDbDir() { return read(handles().publishedDb); }
const AppData &QuestionDirs::publishedResultDir() { return read(handles().publishedResult); }
const AppData &QuestionDirs::questionDbDir() { return read(handles().questionDb); }
const AppData &QuestionDirs::questionTempDir() { return read(handles().questionTemp); }
const AppData &QuestionDirs::questionImportDir() { return read(handles().questionImport); }
const AppData &QuestionDirs::questionExportDir() { return read(handles().questionExport); }

// References obtained from the accessors earlier must not be used after this.
void QuestionDirs::resetForTesting() { handles() = Handles{}; }
