#pragma once

#include <QImage>
#include <QSize>
#include <QString>

class QImageReader;

// Large pictures whose pixels live in memory mapped for them alone, so that
// the memory goes straight back to the system when the last copy of the
// picture goes.
//
// Pictures made one after another (a slide show, PDF page turns) would
// otherwise come from the heap: once one large block has been freed, the
// allocator takes blocks of that size from its arenas instead of mapping
// them, and what those pictures freed stays with the process, growing with
// every step. Small pictures (below `mappedBytes`) come from the heap as
// usual.
namespace MappedImage {

inline constexpr qsizetype mappedBytes = 256 * 1024;

// An image of `size` and `format`, its pixels not set; null when the size is
// empty or the memory cannot be had.
QImage create(QSize size, QImage::Format format);

// Whether an image of `size` and `format` stays within the image reader's
// allocation limit (QImageReader::allocationLimit).
bool withinAllocationLimit(QSize size, QImage::Format format);

// Reads the reader's picture into a mapped image when it says its size and
// format up front (the decoders fill an image of those as given) and that
// size keeps to the reader's allocation limit; else, or below
// `mappedBytes`, as QImageReader::read() would, so the limit refuses what it
// refuses there. A scaled size the decoder itself honours counts as the
// picture's size. A null image when the picture cannot be read.
QImage read(QImageReader &reader);

// A copy of `image` in memory of its own (see above); null when `image` is.
QImage copyOf(const QImage &image);

} // namespace MappedImage

// A picture decoded for the screen: no larger than the area it can be seen
// in, so that a picture of 14000 x 14000 pixels takes the memory of the
// screen, not of its own pixels.
//
// Formats that can decode straight to a smaller size (SVG, JPEG) do so.
// The others are decoded whole and then scaled down, which is allowed only
// while the whole picture stays within the image reader's allocation limit
// (`capBytes`); a larger one is refused before any pixel is read. Whole
// decodes of the whole process share that one budget: while one runs,
// another that would pass it waits, so a page and its neighbours decoding
// at once never hold more than the cap between them.
namespace DisplayPicture {

enum class Outcome {
    Shown,
    // Not a picture, damaged, or missing.
    Unreadable,
    // Its decoded size would pass the cap.
    TooLarge,
};

struct Picture {
    Outcome outcome = Outcome::Unreadable;
    // At most the size that fits the box; null unless shown.
    QImage image;
    // The picture's own size, upright (after its orientation tag); empty
    // when the file does not say.
    QSize size;
};

// The most a decode may hold at once, in bytes: the image reader's
// allocation limit.
qint64 capBytes();

// How a decoded picture meets its box.
enum class Fit {
    // Scaled down (never up) to fit inside the box, its proportions kept.
    Inside,
    // Scaled (up or down) to cover the box and cropped to it about its
    // centre: the image is the box's size exactly.
    Cover,
};

// Decodes the picture at `path` for `box` as `fit` says. Safe on any thread.
Picture decode(const QString &path, QSize box, Fit fit = Fit::Inside);

} // namespace DisplayPicture
