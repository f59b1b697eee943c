/*
 * Builds viewer pages from a file record or a link and tells whether two pages show the same
 * thing.
 */
#include "books/file_or_web_section.h"

FileOrWebSection FileOrWebSection::fromFile(const FilePtr &file)
{
    FileOrWebSection page;
    page.isFile = true;
    page.file = file;
    page.title = file ? file->title : std::nullopt;
    return page;
}

FileOrWebSection FileOrWebSection::fromWeb(const std::optional<QString> &url, const std::optional<QString> &title)
{
    FileOrWebSection page;
    page.isFile = false;
    page.url = url;
    page.title = title;
    return page;
}

bool FileOrWebSection::equals(const FileOrWebSection &other) const
{
    if (isFile != other.isFile || url != other.url || title != other.title)
        return false;
    if (!file && !other.file)
        return true;
    // Files compare by id alone, so differing digests don't matter; a file on one side only makes
    // the pages differ.
    return file && other.file && file->id == other.file->id;
}
