#pragma once

#include <QString>

#include <optional>

class PublishedQuestionBook;

// The cover a published question book shows. The book-list tile, the start
// page and the studio's result rows all ask here, so one book never shows
// two different covers in two places.
struct QuestionBookCover {
    // The book's own cover file; empty when the built-in cover shows.
    QString file;
    // The built-in cover by name, "DefaultCover1" ... "DefaultCover12",
    // shown when there is no file.
    QString builtIn;

    bool hasFile() const { return !file.isEmpty(); }
};

// The built-in cover shown for a book's default-cover name: the name itself
// when it is one of the twelve, otherwise (none, or a name this version does
// not know) "DefaultCover2".
QString builtInCoverName(const std::optional<QString> &defaultCover);

// The book's own cover file when it exists (its time stamp plays no part: a
// file that is there is the book's cover), else its built-in cover.
QuestionBookCover questionBookCover(const PublishedQuestionBook &book);
