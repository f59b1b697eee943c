#pragma once

#include "books/file_or_web_section.h"

#include <QString>

#include <optional>

// What kind of page an item of the file viewer gets, and where its file is.
enum class ViewerPageKind {
    Empty, // an unknown type
    Web, // a web link
    Pdf,
    Image,
    Text,
    LocalHtml, // attachment type "html"
    Media, // "Video", "Audio"
    Office, // "Word", "PPT", "Excel": the PDF rendition, else the online preview
};

class ViewerPaths {
public:
    static ViewerPageKind kindOf(const FileOrWebSection &item);
    // A PDF or Office item: its app bar holds the PDF controls.
    static bool hasPdfControls(const FileOrWebSection &item);
    // Built only while it is the page on screen (documents and players are
    // heavy): PDF, video and audio files and links to the video site.
    static bool isCurrentOnly(const FileOrWebSection &item);
    // Image, text and PDF pages (an Office document shown as PDF too) zoom.
    static bool isZoomable(ViewerPageKind kind);

    // The file in the book folder; none when the record cannot name one.
    static std::optional<QString> bookPath(const File &file);
    // The copy fetched for viewing: the per-user cache folder, the file's id
    // and `name` (the original name or its PDF rendition's). None when the
    // id or name is not a plain name, or no one's cache folder is known.
    static std::optional<QString> cachePath(const File &file, const QString &name);
    static std::optional<QString> cachePath(const File &file);
    // The book-folder file when it exists, else the cache copy's path
    // (which may not exist yet); the address of a web item. Empty when the
    // record names no place at all.
    static QString pathOf(const FileOrWebSection &item);
    // The file is on the machine (in the book folder or the cache).
    static bool isPresent(const File &file);

    // "Title(2/5)".
    static QString pageTitle(const FileOrWebSection &item, int index, int count);
};
