#pragma once

#include <QString>

#include <optional>

// The outcome of a book upload for the screen that asked for it.
enum class ErrorState { deleted, uneditable, unsharable };

inline QString errorStateName(ErrorState state)
{
    switch (state) {
    case ErrorState::deleted:
        return QStringLiteral("ErrorState.deleted");
    case ErrorState::uneditable:
        return QStringLiteral("ErrorState.uneditable");
    case ErrorState::unsharable:
        return QStringLiteral("ErrorState.unsharable");
    }
    return {};
}

using UploadResult = std::optional<ErrorState>;
