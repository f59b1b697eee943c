#pragma once

#include <QtGlobal>

#include <functional>

// What the archive operations (ImportUtil, QuestionsImportUtil) and the
// steps they share (archive_work) both name, kept below both.
struct ArchiveBasics {
    // 0 to 100, on the calling thread.
    using Progress = std::function<void(int percent)>;
    // The largest picture a cover may claim to be; larger ones are skipped.
    static constexpr qint64 maxCoverPixels = 64LL * 1024 * 1024;
};
