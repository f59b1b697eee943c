/*
 * Divides a box among file previews and paints them. cells() is plain geometry over presence
 * flags; getFiles() derives those flags from the files, asks the thumbnails for a picture per cell
 * and draws it centred. Files without a preview get no cell, so each cell carries the index that
 * leads back to its file.
 */
#include "app/kit/thumbnails/file_collage.h"

#include "app/kit/thumbnails/tile_thumbnails.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace {
constexpr int kMostShown = 6;
} // namespace

std::vector<FileCollage::Cell> FileCollage::cells(const QRectF &box, const std::vector<bool> &present, double sizeWidth)
{
    std::vector<Cell> out;
    const int n = int(present.size());
    const int shown = std::min(n, kMostShown);
    // The columns follow the length of the list, not the previews present: the third file is in
    // the first row of five files but starts the second row of four.
    const int perRow = n >= 5 ? 3 : 2;
    const bool secondRow = n > 2;
    // A box 102 high with a gap of 2 gives two rows of 50.
    const double rowHeight = secondRow ? (box.height() - sizeWidth) / 2 : box.height();
    for (int row = 0; row < (secondRow ? 2 : 1); ++row) {
        std::vector<int> inRow;
        for (int i = row * perRow; i < std::min(shown, (row + 1) * perRow); ++i)
            if (present[size_t(i)])
                inRow.push_back(i);
        // A row without previews is left blank; the other row keeps its height.
        if (inRow.empty())
            continue;
        const int k = int(inRow.size());
        // Two previews in a width of 202, 2 apart, get 100 each and start at 0 and 102.
        const double width = (box.width() - sizeWidth * (k - 1)) / k;
        const double top = box.top() + row * (rowHeight + sizeWidth);
        for (int j = 0; j < k; ++j)
            out.push_back({inRow[size_t(j)], QRectF(box.left() + j * (width + sizeWidth), top, width, rowHeight)});
    }
    return out;
}

void FileCollage::getFiles(QPainter &painter, const QRectF &box, const std::vector<FilePtr> &files,
                           TileThumbnails &thumbnails, double sizeWidth)
{
    std::vector<bool> present;
    present.reserve(files.size());
    for (const FilePtr &file : files)
        present.push_back(file && TileThumbnails::hasPreview(*file));
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const Cell &cell : cells(box, present, sizeWidth)) {
        // Rounded down but at least 1, so a very small box still asks for a non-empty picture.
        const QSize size(std::max(1, int(cell.rect.width())), std::max(1, int(cell.rect.height())));
        const QPixmap picture = thumbnails.picture(files[size_t(cell.index)], size);
        if (picture.isNull())
            continue;
        // Pictures come at least as big as their cell and are fitted into
        // it; an icon keeps its own size unless the cell is smaller.
        QSizeF fitted = picture.deviceIndependentSize();
        // Only shrinks, keeping the proportions: a 200 x 100 picture in a 100 x 100 cell becomes
        // 100 x 50.
        if (fitted.width() > cell.rect.width() || fitted.height() > cell.rect.height())
            fitted = fitted.scaled(cell.rect.size(), Qt::KeepAspectRatio);
        const QRectF target(cell.rect.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        painter.drawPixmap(target, picture, QRectF(picture.rect()));
    }
    painter.restore();
}
