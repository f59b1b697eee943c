// Where the collage puts the previews of n files, the same for every list.

#include "app/kit/thumbnails/file_collage.h"

#include <gtest/gtest.h>

#include <QRectF>

#include <map>
#include <vector>

namespace {

using Cells = std::map<int, QRectF>;

Cells placed(const QRectF &box, const std::vector<bool> &present, double sizeWidth)
{
    Cells out;
    for (const FileCollage::Cell &cell : FileCollage::cells(box, present, sizeWidth))
        out.emplace(cell.index, cell.rect);
    return out;
}

std::vector<bool> all(int n) { return std::vector<bool>(size_t(n), true); }

TEST(FileCollageCells, NFilesFromNoneToSeven)
{
    // 304 by 202 with gaps of 2: rows of 100, halves of 151, thirds of 100.
    const QRectF box(0, 0, 304, 202);
    const QRectF top1(0, 0, 304, 202), half1(0, 0, 151, 202), half2(153, 0, 151, 202);
    const QRectF a(0, 0, 151, 100), b(153, 0, 151, 100), c(0, 102, 151, 100), d(153, 102, 151, 100);
    const QRectF t1(0, 0, 100, 100), t2(102, 0, 100, 100), t3(204, 0, 100, 100);
    const QRectF u1(0, 102, 100, 100), u2(102, 102, 100, 100), u3(204, 102, 100, 100);
    struct Case {
        int n;
        Cells expected;
    };
    const Case cases[] = {
        {0, {}},
        // One file fills the collage; two share it side by side.
        {1, {{0, top1}}},
        {2, {{0, half1}, {1, half2}}},
        // Three: two above one that spans the width.
        {3, {{0, a}, {1, b}, {2, QRectF(0, 102, 304, 100)}}},
        {4, {{0, a}, {1, b}, {2, c}, {3, d}}},
        // Five or more: three above the rest.
        {5, {{0, t1}, {1, t2}, {2, t3}, {3, QRectF(0, 102, 151, 100)}, {4, QRectF(153, 102, 151, 100)}}},
        {6, {{0, t1}, {1, t2}, {2, t3}, {3, u1}, {4, u2}, {5, u3}}},
        // Only the first six are shown.
        {7, {{0, t1}, {1, t2}, {2, t3}, {3, u1}, {4, u2}, {5, u3}}},
    };
    for (const Case &test : cases)
        EXPECT_EQ(placed(box, all(test.n), 2), test.expected) << "n = " << test.n;
}

TEST(FileCollageCells, AFileWithoutPreviewTakesNoRoomAndTheGapIsTheCallers)
{
    const QRectF box(0, 0, 304, 202);
    // The second of three has none: the first spans the first row; the
    // second row is there all the same.
    EXPECT_EQ(placed(box, {true, false, true}, 2), (Cells{{0, QRectF(0, 0, 304, 100)}, {2, QRectF(0, 102, 304, 100)}}));
    // Two files, one without preview: the other fills the collage.
    EXPECT_EQ(placed(box, {false, true}, 2), (Cells{{1, box}}));
    // The bookmark list's preview, 57 by 43 with gaps of 1.
    EXPECT_EQ(placed(QRectF(10, 20, 57, 43), all(4), 1),
              (Cells{{0, QRectF(10, 20, 28, 21)}, {1, QRectF(39, 20, 28, 21)},
                     {2, QRectF(10, 42, 28, 21)}, {3, QRectF(39, 42, 28, 21)}}));
}

} // namespace
