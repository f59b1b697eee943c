#pragma once

#include "books/file.h"

#include <QString>

#include <optional>

// One page of the file viewer: a file item's File, or a web section's link.
class FileOrWebSection {
public:
    bool isFile = false;
    FilePtr file;
    // The web section's webUrl.
    std::optional<QString> url;
    // The file's title, or the web section's title.
    std::optional<QString> title;
    // A PDF opens at this page (from 0), as a search hit inside it asks; the
    // first page otherwise. Not part of equals().
    std::optional<int> pdfPage;

    // The page of a file item.
    static FileOrWebSection fromFile(const FilePtr &file);
    // A web page: the section's link and title.
    static FileOrWebSection fromWeb(const std::optional<QString> &url, const std::optional<QString> &title);

    // Same kind, link and title, and either no files or files of the same id.
    bool equals(const FileOrWebSection &other) const;
};
