#pragma once

#include <QString>

#include <filesystem>
#include <system_error>

// How many of the process's open files are this one (its /proc/self/fd
// entries that lead to it).
inline int openCopies(const QString &path)
{
    const std::filesystem::path wanted = std::filesystem::canonical(path.toStdString());
    int count = 0;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == wanted)
            ++count;
    }
    return count;
}
