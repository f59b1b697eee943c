#pragma once

#include <QString>

#include <optional>

// A picture file shown with the time it was last replaced: two are the same
// picture only when path and time are, so a cover rewritten under the same
// path shows anew once its time changes.
struct UpdateFileImage {
    QString path;
    std::optional<QString> updateTime;
    bool operator==(const UpdateFileImage &other) const = default;

    // The version key a cover cache keys the decoded picture by.
    QString version() const { return updateTime.value_or(QString()); }
};
size_t qHash(const UpdateFileImage &image, size_t seed = 0);
