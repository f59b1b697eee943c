#pragma once

#include <QCoroTask>
#include <QString>

// The server side of a book's map view pictures. MapViewService keeps the
// map view on this machine and calls no server; this is the one place that
// tells the server about its pictures.
class MapViewFiles {
public:
    // Asks the server, in `account`'s session only, to delete a picture of
    // the book's map view; true when it did. Nothing local changes.
    static QCoro::Task<bool> deleteMapViewContent(QString bookId, QString fileName, QString account);
};
