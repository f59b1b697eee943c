#pragma once

#include "books/map_view_config_model.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class Book;

// Keeps the map view of a book in "MapView.json" among the files of the
// book's copy (BookCopyFiles: the account's own folder for the book, the
// book folder for a book of no account); its picture lies in the book
// folder. Stateless.
class MapViewService {
public:
    // The book's map view; none when the file does not exist. An unreadable
    // file (not JSON, not a map view) also gives none, with the reason in
    // *error: callers tell the two apart by the error text. A book whose id
    // is not a UUID names no folder and is an error too.
    static std::optional<MapViewConfig> load(const Book &book, QString *error = nullptr);
    // Creates the book folder when missing and writes the compact JSON text
    // of the map view, replacing any earlier file, where load reads it.
    // False (with the reason) when it cannot be written.
    static bool saveSync(const Book &book, const MapViewConfig &mapView, QString *error = nullptr);
    // As saveSync, completing when the file is written.
    static QCoro::Task<bool> save(const Book &book, const MapViewConfig &mapView);
    // Gives the map view's picture a new name (a new lower-case UUID and the
    // old extension) in the same folder and returns it; the empty text when
    // the picture is missing. The record is not changed.
    static QString renameFile(const Book &book, const MapViewConfig &mapView);

    // The book folder, or the empty text when the id is not a UUID.
    static QString bookFolder(const Book &book);
    // Where the book's copy keeps "MapView.json"; empty as above.
    static QString copyFolder(const Book &book);
};
