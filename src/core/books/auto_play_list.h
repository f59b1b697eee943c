#pragma once

#include "books/book.h"
#include "books/file.h"
#include "books/file_or_web_section.h"
#include "books/sections.h"

#include <memory>
#include <vector>

// One playable entry of a book: an image or video file, or a web section
// linking to the video site (no file).
class AutoPlayObject {
public:
    FilePtr file;
    SectionsPtr section;
    bool isImage = false;
    bool selected = true;
    // Seconds an image stays on screen.
    int duration = 5;

    // The key of the entry in a stored play list: its file id, else the
    // section id.
    QString key() const;
    // The viewer page of the entry.
    FileOrWebSection viewerItem() const;
};
using AutoPlayObjectPtr = std::shared_ptr<AutoPlayObject>;

// The play list of a run. Each step of a run advances a fresh clone, so the
// list the dialog keeps is never advanced; the entries are shared, so a
// duration changed in the dialog is seen by a run started afterwards.
class AutoPlayList {
public:
    bool repeat = false;
    // Position of the next entry to open.
    int index = 0;
    std::vector<AutoPlayObjectPtr> items;
    BookPtr book;
    bool fullScreen = true;

    std::shared_ptr<AutoPlayList> clone() const { return std::make_shared<AutoPlayList>(*this); }
};
using AutoPlayListPtr = std::shared_ptr<AutoPlayList>;
