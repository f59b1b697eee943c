#pragma once

#include <QRectF>

class QPainter;
class Sections;
class TileThumbnails;

// What a section looks like in a small box: the picture of a web section's
// page (its address's host until the picture is made), the collage of the
// previews of its first files (at most six, in up to two rows), or else the
// preview of its headlines. Used by the editor's areas
// and the section chooser's tiles.
void paintSectionPreview(QPainter &painter, const QRectF &box, const Sections &section, TileThumbnails *thumbnails,
                         bool normaliseLineBreaks);
