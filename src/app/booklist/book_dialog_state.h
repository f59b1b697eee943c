#pragma once

#include "books/book.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The state and the rules of the book dialog (create or edit a book's title,
// description and cover) apart from its widgets: what the preview shows,
// the album pick, the default-cover grid, and "Done", which writes the cover
// picture and changes the book in place. Nothing else is stored here; the
// caller stores and sends the book.
class BookDialogState {
public:
    // "DefaultCover1" ... "DefaultCover12".
    static const QStringList defaultCovers;

    // `book` none: a new book of the signed-in user with a default cover
    // chosen by `randomIndex` (0..11; default: uniformly at random).
    explicit BookDialogState(BookPtr book, std::function<int()> randomIndex = {});

    BookPtr book;
    const bool editing;
    QString title;
    QString description;
    // The custom picture shown (the book's own cover, or a picked file).
    std::optional<QString> coverFile;
    // The default cover in use; wins over coverFile.
    std::optional<QString> defaultCover;
    // The cover ticked in the grid, not yet taken.
    std::optional<QString> selectedCover;
    std::optional<QString> coverUpdateTime;

    // What the preview shows: a default cover name, or the picture's path.
    QString previewCover() const;

    // Asks for a picture; a cancelled pick changes nothing. The picker is
    // the program's own unless replaced.
    std::function<QCoro::Task<std::optional<QString>>()> pickPicture;
    QCoro::Task<> pickAlbum();

    // The grid: opening ticks the cover in use; Done takes the ticked one.
    void openCoverGrid() { selectedCover = defaultCover; }
    void tickCover(const QString &name) { selectedCover = name; }
    void takeTickedCover();

    // "Title can not be empty!" (localised) when the title is empty; none
    // when it may be saved.
    std::optional<QString> check() const;
    // "Done": writes a newly picked picture as the book's "Cover.png" and
    // changes the book. False (nothing changed) when the title is empty or
    // the picture cannot be written.
    QCoro::Task<bool> save();

    // Decodes the picture and writes it as PNG to `target` through a
    // temporary file: a picked JPEG never lands under a ".png" name, and a
    // failed write leaves any earlier cover in place.
    static bool writeCoverPng(const QString &source, const QString &target);
};
