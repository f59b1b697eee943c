#pragma once

#include <QImage>
#include <QSize>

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

// Reads the reader's picture into a mapped image when it says its size and
// format up front (the decoders fill an image of those as given); else, or
// below `mappedBytes`, as QImageReader::read() would. A null image when the
// picture cannot be read.
QImage read(QImageReader &reader);

} // namespace MappedImage
