#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

// The body that uploads the user's background picture.
class BackgroundFile {
public:
    BackgroundFile() = default;
    explicit BackgroundFile(std::optional<QString> path) : path(std::move(path)) {}

    // The path of a local picture file; none removes the picture.
    std::optional<QString> path;

    // {"image": the standard base64 text of the whole file} or
    // {"image": null} without a path. None when the file cannot be read
    // (the reason in *error), so a missing picture is never sent as empty.
    std::optional<Json> toJson(QString *error = nullptr) const;
};
