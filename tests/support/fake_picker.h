#pragma once

#include "platform/file_picker.h"

// A file picker that answers every pick with `answer` (none: cancelled) and
// counts the picks; folder choices read as cancelled.
class FakePicker : public FilePicker {
public:
    std::optional<QList<PickedFile>> answer;
    int asked = 0;
    QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(std::optional<QStringList>, bool) override
    {
        ++asked;
        // A copy: a task returning a member by name would move it out.
        const std::optional<QList<PickedFile>> copy = answer;
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> getDirectoryPath() override { co_return std::nullopt; }
};
