#pragma once

#include "base/records/record_ptr.h"

#include <QRectF>

#include <vector>

class QPainter;
class TileThumbnails;

// The collage of a list of files, the same in every list that shows one
// (section tiles, the bookmark list, the map view's areas and its section
// chooser): the previews of the first six files in two rows. The first row
// holds files 1 and 2 (1, 2 and 3 when there are five or more), the second
// the next ones, and takes its share of the height only when there are more
// than two files. In a row every preview present takes an equal share of the
// width and a file without preview takes none; neighbours are `sizeWidth`
// apart, and so are the rows. One file fills the collage, three are two
// above one, five are three above two.
class FileCollage {
public:
    struct Cell {
        // The file's place in the list.
        int index;
        QRectF rect;
    };

    // Where each preview goes in `box`, for files whose preview is present
    // or not (`present`, in list order).
    static std::vector<Cell> cells(const QRectF &box, const std::vector<bool> &present, double sizeWidth);

    // Paints the collage of `files` into `box`: each preview whole, centred
    // in its cell; a picture still being made shows its type's icon.
    static void getFiles(QPainter &painter, const QRectF &box, const std::vector<FilePtr> &files,
                         TileThumbnails &thumbnails, double sizeWidth = 2);
};
