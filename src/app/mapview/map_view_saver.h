#pragma once

#include "app/mapview/map_view_state.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

// What Done of the map editor did.
struct MapViewSaveResult {
    bool ok = false;
    // Shown to the user when the save stopped; the editor stays open.
    QString error;
    // Pictures of the book's previous map view that the server may delete
    // once it holds the book's new map view (the caller uploads the book
    // first: until then other devices still read the old one).
    QStringList replacedPictures;
};

// Saves the editor's working map view as the book's, or removes the book's
// map view. The order keeps the book folder consistent at every step: the
// new picture is copied in first, "MapView.json" is replaced atomically,
// the database follows, and only then is the old picture deleted.
class MapViewSaver {
public:
    static QCoro::Task<MapViewSaveResult> save(MapViewConfigModel model, PreviewImageModel picture);
    static QCoro::Task<MapViewSaveResult> remove(MapViewConfigModel model);

    // The text of a save whose chosen picture is gone from the temporary
    // folder.
    static QString missingPictureText();
};
