/*
 * Paints the tiles of a book's sections, either as square cards in the grid or as rows 64 pixels
 * high in the list, and reports their size and the clickable area of the bookmark icon. paint()
 * picks the layout from the page's grid setting, and both layouts share the preview, ring and
 * check mark painters. The section, its transfer state and the selection are read from the models
 * on each call, so no tile data is kept here. Positions are fixed pixel offsets, and
 * bookmarkRect() and sizeHint() repeat some of the painters' arithmetic, so these have to change
 * together.
 */
#include "app/sections/section_tile_delegate.h"

#include "app/sections/section_model.h"
#include "app/sections/section_list_model.h"
#include "app/kit/controls/colour_circle.h"
#include "app/kit/controls/control_icon.h"
#include "app/kit/thumbnails/file_collage.h"
#include "app/kit/thumbnails/tile_thumbnails.h"
#include "app/kit/thumbnails/web_page_pictures.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {
const QColor kFocus(0x8C, 0xC8, 0xFF);
const QColor kBlue(0x00, 0x7A, 0xFF);
const QColor kPreviewGround(0xF5, 0xF5, 0xF5);

// Sizes are in pixels, not points, because the text goes into boxes of fixed pixel height.
QFont font(int pixelSize, int weight = QFont::Normal)
{
    QFont f;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// Lays out text in a width, at most maxLines lines, the last cut with an
// ellipsis; draws it at the top-left and answers the height used.
int drawLines(QPainter *p, const QString &text, const QRect &box, const QFont &f, int lineHeight, int maxLines)
{
    // The painter's pen is left as the caller set it, so the caller chooses the text colour.
    if (maxLines <= 0 || text.isEmpty())
        return 0;
    QFontMetrics metrics(f);
    p->setFont(f);
    QTextLayout layout(text, f);
    layout.beginLayout();
    QStringList lines;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where this line ends, so it has to be set before textLength() is read
        // and before the next line is created.
        line.setLineWidth(box.width());
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    const int shown = std::min<int>(int(lines.size()), maxLines);
    for (int i = 0; i < shown; ++i) {
        QString line = lines[i].trimmed();
        // Only a last line with more text after it gets the ellipsis: of five lines with room for
        // three, the third is marked. elidedText() shortens it further if the added sign no longer
        // fits.
        if (i == shown - 1 && shown < lines.size())
            line = metrics.elidedText(line + QStringLiteral("…"), Qt::ElideRight, box.width());
        p->drawText(QRect(box.left(), box.top() + i * lineHeight, box.width(), lineHeight),
                    Qt::AlignLeft | Qt::AlignVCenter, line);
    }
    return shown * lineHeight;
}

// Counts the lines text needs at a width, without drawing. It wraps the same way as drawLines(),
// so a height computed from the count fits what is drawn, provided both get the same font and
// width.
int laidOutLines(const QString &text, const QFont &f, int width)
{
    QTextLayout layout(text, f);
    layout.beginLayout();
    int n = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        ++n;
    }
    layout.endLayout();
    return n;
}
} // namespace

// The model is used without a null check by the other methods, so it must be given and must
// outlive the painting.
SectionTileDelegate::SectionTileDelegate(SectionListModel *model, QObject *parent)
    : QStyledItemDelegate(parent), model_(model)
{
}

// One mapping from colour name to colour for bookmark bands, icons and texts as well as for
// headlines, so the same name looks the same everywhere on a tile.
QColor SectionTileDelegate::bookmarkColor(const std::optional<QString> &name)
{
    return namedColour(name);
}

// Repeats the icon position of paintGrid() and paintList() and widens it by 6 pixels on each side,
// from 22 to 34 pixels square. The result is empty where no icon is drawn: in edit mode, and in
// the grid while a transfer ratio differs from 1. The list still has its icon during a transfer,
// as the ring is drawn on the thumbnail there.
QRect SectionTileDelegate::bookmarkRect(const QRect &rect, int row) const
{
    SectionModel *page = model_->pageModel();
    const SectionsPtr s = model_->sectionAt(row);
    const SectionTileState *st = model_->tileState(row);
    if (!page || !s || !st || page->isEdit())
        return {};
    // A controller without a section is enough here, because isGrid() reads only the page's
    // settings.
    if (SectionController(nullptr, page).isGrid()) {
        if (st->downloadRatio != 1 || st->uploadRatio != 1)
            return {};
        const int bandHeight = s->bookMarkText && !s->bookMarkText->isEmpty() ? 14 : 8;
        // In a tile at 0,0 that is 240 pixels wide, right() is 239. Without bookmark text the icon
        // starts at 207,18 and the area at 201,12.
        return QRect(rect.right() - 32, rect.top() + bandHeight + 10, 22, 22).adjusted(-6, -6, 6, 6);
    }
    const bool selected = page->isSelected(s);
    const bool wide = page->itemWidth >= 600;
    const QRect r = rect.adjusted(wide ? 64 : 0, selected ? 4 : 0, wide ? -64 : 0, selected ? -4 : 0);
    // The row's box ends one pixel before the tile's edge.
    return QRect(r.right() - 33, r.top() + 21, 22, 22).adjusted(-6, -6, 6, 6);
}

QSize SectionTileDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    SectionModel *page = model_->pageModel();
    if (!page)
        return {};
    // The width is cut to whole pixels and kept at 1 or more, since itemWidth is 0 until the page
    // has set it.
    const int w = std::max(1, int(page->itemWidth));
    if (SectionController(nullptr, page).isGrid())
        return QSize(w, w); // square tiles
    const auto section = model_->sectionAt(index.row());
    // A selected row is 72 pixels high. The extra 8 are the gaps of 4 above and below that
    // paintList() and bookmarkRect() take off again, so the row itself stays 64.
    return QSize(w, 64 + (section && page->isSelected(section) ? 8 : 0));
}

void SectionTileDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    SectionModel *page = model_->pageModel();
    // paintGrid(), paintList() and the preview painters dereference the page or the tile state
    // unchecked, so they rely on this test. It comes before save(), which keeps save() and
    // restore() paired.
    if (!page || !model_->tileState(index.row()))
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool focused = option.state.testFlag(QStyle::State_HasFocus);
    if (SectionController(nullptr, page).isGrid())
        paintGrid(p, option.rect, index.row(), focused);
    else
        paintList(p, option.rect, index.row(), focused);
    p->restore();
}

// Works from back to front: clipped ground, header and preview first, then the edit mode veil, and
// last the corner sign and the border without the clip.
void SectionTileDelegate::paintGrid(QPainter *p, const QRect &r, int row, bool focused) const
{
    SectionModel *page = model_->pageModel();
    const SectionsPtr s = model_->sectionAt(row);
    const SectionTileState &st = *model_->tileState(row);
    const bool edit = page->isEdit();
    const bool selected = page->isSelected(s);

    QPainterPath shape;
    shape.addRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p->setClipPath(shape);
    p->fillRect(r, Qt::white);

    // Header: the bookmark band and the title row.
    const bool band = s->bookMarkText && !s->bookMarkText->isEmpty() && !edit;
    // Without a band 8 pixels still stay free at the top, so the title moves by only 6 when a band
    // appears. Edit mode hides the band.
    const int bandHeight = band ? 14 : 8;
    if (band) {
        const QRect bandRect(r.left(), r.top(), r.width(), 14);
        p->fillRect(bandRect, bookmarkColor(s->bookMarkColor));
        p->setPen(Qt::white);
        p->setFont(font(11));
        p->drawText(bandRect.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(font(11)).elidedText(*s->bookMarkText, Qt::ElideRight, r.width() - 16));
    }
    int x = r.left() + 16;
    if (st.showCloud) {
        p->drawPixmap(r.left() + 4, r.top() + bandHeight + 10,
                      controlIcon(QStringLiteral(":/icons/download.svg"), 20, QColor(0x9B, 0x9B, 0x9B)));
        x = r.left() + 28;
    }
    // A ratio of exactly 1 in both directions means there is no ring to show, which leaves the
    // corner to the bookmark icon.
    const bool showMark = st.downloadRatio == 1 && st.uploadRatio == 1;
    const int right = r.right() - (showMark || edit ? 36 : 12);
    p->setPen(Qt::black);
    const QFont titleFont = font(18, QFont::Medium);
    p->setFont(titleFont);
    p->drawText(QRect(x, r.top() + bandHeight + 4, right - x, 24), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(titleFont).elidedText(s->title.value_or(QString()), Qt::ElideRight, right - x));
    if (!edit) {
        p->setPen(QColor(0, 0, 0, 150));
        p->setFont(font(12));
        p->drawText(QRect(x, r.top() + bandHeight + 28, right - x, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(font(12)).elidedText(s->sectionDescription.value_or(QString()), Qt::ElideRight,
                                                      right - x));
    }
    if (showMark && !edit) {
        const QColor mark = s->bookMarkColor ? bookmarkColor(s->bookMarkColor) : QColor(0x9B, 0x9B, 0x9B);
        p->drawPixmap(r.right() - 32, r.top() + bandHeight + 10,
                      controlIcon(QStringLiteral(":/icons/bookmark.svg"), 22, mark));
    }

    // The header takes the top 65 pixels whether or not there is a band, so a tile 240 pixels
    // square leaves a preview of 240 by 175.
    paintPreview(p, QRect(r.left(), r.top() + 65, r.width(), r.height() - 65), row, false);

    // Fades the tiles that are not selected. The clip is still on, so the veil keeps the rounded
    // corners, and the check mark drawn afterwards is not faded.
    if (edit && !selected)
        p->fillRect(r, QColor(255, 255, 255, 110));
    p->setClipping(false);
    const QPoint corner(r.right() - 16 - 14, r.top() + 16 + 14);
    // The corner holds one sign at a time: the check mark in edit mode, otherwise the download
    // ring, and the upload ring only when the download ratio is 1.
    if (edit)
        paintCheck(p, corner, selected);
    else if (st.downloadRatio != 1)
        paintRing(p, corner, st.downloadRatio, true, kBlue);
    else if (st.uploadRatio != 1)
        paintRing(p, corner, st.uploadRatio, false, kBlue);

    // paintCheck() leaves a filled brush behind, and without this reset the border's rounded
    // rectangle would be filled over the whole tile.
    p->setBrush(Qt::NoBrush);
    if (focused || st.dropOnSectionItem) {
        // The pen is 4 wide and centred on its path, so moving the path in by 2 keeps the frame
        // inside the tile.
        p->setPen(QPen(kFocus, 4));
        p->drawRoundedRect(QRectF(r).adjusted(2, 2, -2, -2), 8, 8);
    } else {
        p->setPen(QPen(QColor(0, 0, 0, 66), 0.5));
        p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }
}

void SectionTileDelegate::paintList(QPainter *p, const QRect &rect, int row, bool focused) const
{
    SectionModel *page = model_->pageModel();
    const SectionsPtr s = model_->sectionAt(row);
    const SectionTileState &st = *model_->tileState(row);
    const bool edit = page->isEdit();
    const bool selected = page->isSelected(s);
    const bool wide = page->itemWidth >= 600;
    // Rows of 600 pixels or more get side margins of 64: a tile 800 wide draws a row 672 wide.
    // bookmarkRect() has to use the same adjustment.
    QRect r = rect.adjusted(wide ? 64 : 0, selected ? 4 : 0, wide ? -64 : 0, selected ? -4 : 0);
    if (selected) {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0x00, 0x7A, 0xFF, 26));
        p->drawRoundedRect(r, 4, 4);
    } else if (focused) {
        p->setPen(QPen(kFocus, 4));
        p->setBrush(Qt::NoBrush);
        p->drawRect(r.adjusted(2, 2, -2, -2));
    }
    int x = r.left();
    // Moves the content right to make room for the check mark: by 24 + 28 + 24 = 76 pixels in a
    // wide row and 12 + 28 + 4 = 44 in a narrow one.
    if (edit) {
        x += wide ? 24 : 12;
        paintCheck(p, QPoint(x + 14, r.center().y()), selected);
        x += 28 + (wide ? 24 : 4);
    } else if (!wide) {
        x += 12;
    }
    const QRect box(x, r.top(), r.right() - x, 64);
    if (!selected) {
        p->setPen(QPen(QColor(0xE0, 0xE0, 0xE0), 1));
        p->drawLine(box.bottomLeft(), box.bottomRight());
    }
    const QRect thumb(box.left(), box.top() + (64 - 43) / 2, 57, 43);
    {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(thumb), 2, 2);
        // The inner save and restore limit the rounded clip to the picture and its dark veil, so
        // the frame and the transfer signs that follow are not cut by it.
        p->save();
        p->setClipPath(clip);
        paintPreview(p, thumb, row, true);
        if (st.showCloud || st.downloadRatio != 1 || st.uploadRatio != 1)
            p->fillRect(thumb, QColor(0, 0, 0, 110));
        p->restore();
        p->setPen(QPen(QColor(0xCC, 0xCC, 0xCC), 0.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(thumb), 2, 2);
        if (st.showCloud)
            p->drawPixmap(thumb.center() - QPoint(10, 10),
                          controlIcon(QStringLiteral(":/icons/download.svg"), 20, Qt::white));
        else if (st.downloadRatio != 1)
            paintRing(p, thumb.center(), st.downloadRatio, true, Qt::white);
        else if (st.uploadRatio != 1)
            paintRing(p, thumb.center(), st.uploadRatio, false, Qt::white);
    }
    int tx = thumb.right() + 16;
    int textRight = box.right() - (edit ? 8 : 40);
    // The bookmark's text needs a wide row and a set colour, and takes a quarter of the row up to
    // 200 pixels. In a box 671 wide that is 167, and the title gives up 191 with the gap.
    if (!edit && wide && s->bookMarkColor) {
        const int markWidth = std::min(200, box.width() / 4);
        p->setPen(bookmarkColor(s->bookMarkColor));
        p->setFont(font(17));
        p->drawText(QRect(textRight - markWidth, box.top(), markWidth, 64), Qt::AlignRight | Qt::AlignVCenter,
                    QFontMetrics(font(17)).elidedText(s->bookMarkText.value_or(QString()), Qt::ElideRight, markWidth));
        textRight -= markWidth + (wide ? 24 : 0);
    }
    const QString description = s->sectionDescription.value_or(QString());
    p->setPen(Qt::black);
    p->setFont(font(18, QFont::Medium));
    // A title alone is centred, with 20 pixels above and below its 24. With a description it moves
    // up to 10, so the second line fits at 36.
    const int titleTop = description.isEmpty() ? box.top() + 20 : box.top() + 10;
    p->drawText(QRect(tx, titleTop, textRight - tx, 24), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(font(18, QFont::Medium)).elidedText(s->title.value_or(QString()), Qt::ElideRight, textRight - tx));
    if (!description.isEmpty()) {
        p->setPen(QColor(0, 0, 0, 150));
        p->setFont(font(12));
        p->drawText(QRect(tx, box.top() + 36, textRight - tx, 18), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(font(12)).elidedText(description, Qt::ElideRight, textRight - tx));
    }
    if (!edit) {
        const QColor mark = s->bookMarkColor ? bookmarkColor(s->bookMarkColor) : QColor(0x9B, 0x9B, 0x9B);
        p->drawPixmap(box.right() - 32, box.top() + 21, controlIcon(QStringLiteral(":/icons/bookmark.svg"), 22, mark));
    }
}

// Shows the first kind of content the section has: web address, then files, then headlines. A
// section with files never falls through to its headlines, even when there is no thumbnail source
// and only the ground is painted. The small form, for list rows, leaves out the address text and
// the headlines.
void SectionTileDelegate::paintPreview(QPainter *p, const QRect &r, int row, bool small) const
{
    const SectionsPtr s = model_->sectionAt(row);
    const SectionTileState &st = *model_->tileState(row);
    p->fillRect(r, kPreviewGround);
    if (s->webUrl) {
        // The picture of the page once it is made; the link's sign until then.
        const QPixmap page = thumbnails_ ? thumbnails_->webPicture(*s, r.size()) : QPixmap();
        if (!page.isNull()) {
            WebPagePictures::paint(*p, QRectF(r), page);
            return;
        }
        p->setPen(QColor(0x55, 0x55, 0x55));
        p->setFont(font(small ? 9 : 13));
        p->drawPixmap(r.center().x() - (small ? 8 : 16), r.top() + r.height() / 3 - (small ? 8 : 16),
                      controlIcon(QStringLiteral(":/icons/link.svg"), small ? 16 : 32, QColor(0x55, 0x55, 0x55)));
        if (!small)
            p->drawText(r.adjusted(12, r.height() / 2, -12, 0), Qt::AlignHCenter | Qt::AlignTop,
                        QFontMetrics(font(13)).elidedText(*s->webUrl, Qt::ElideMiddle, r.width() - 24));
        return;
    }
    if (!st.files.empty()) {
        if (thumbnails_)
            FileCollage::getFiles(*p, QRectF(r), st.files, *thumbnails_);
        return;
    }
    if (!st.headlines.empty() && !small)
        paintHeadlines(p, r, row);
}

void SectionTileDelegate::paintHeadlines(QPainter *p, const QRect &r, int row) const
{
    const SectionTileState &st = *model_->tileState(row);
    const int w = r.width();
    int b = r.height() - 16;
    int y = r.top() + 14;
    const QFont titleFont = font(15, QFont::Bold);
    const QFont textFont = font(13);
    for (const auto &headline : st.headlines) {
        if (b < 20)
            break;
        // Set anew for each headline, because the separator changes the pen to grey. The
        // description is drawn in this colour too.
        p->setPen(bookmarkColor(headline->headlineColor));
        const QString title = headline->headlineTitle.value_or(QString());
        const int titleHeight = std::min(laidOutLines(title, titleFont, w - 40) * 17, b);
        drawLines(p, title, QRect(r.left() + 20, y, w - 40, titleHeight), titleFont, 17, titleHeight / 17);
        y += titleHeight;
        b -= titleHeight;
        QString description = headline->headlineDescription.value_or(QString());
        if (!description.isEmpty() && b >= 20) {
            // The pair has to be replaced before the single carriage return, otherwise each "\r\n"
            // would become two line feeds.
            description.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
            // The height is capped by what is left, and the division below rounds down to whole
            // lines: ten lines need 200, but with 142 left seven are drawn, the last with an
            // ellipsis.
            const int d = std::min(laidOutLines(description, textFont, w - 40) * 20, b);
            drawLines(p, description, QRect(r.left() + 20, y, w - 40, d), textFont, 20, d / 20);
            y += d;
            b -= d;
        }
        if (b > 20) {
            p->setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 1));
            p->drawLine(r.left() + 20, y + 10, r.right() - 20, y + 10);
            y += 20;
            b -= 20;
        }
    }
}

void SectionTileDelegate::paintRing(QPainter *p, const QPoint &centre, double ratio, bool down, const QColor &color) const
{
    const QRectF ring(centre.x() - 14, centre.y() - 14, 28, 28);
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(QColor(color.red(), color.green(), color.blue(), 70), 1));
    p->drawEllipse(ring);
    p->setPen(QPen(color, 2));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // therefore starts at the top, and the negative span runs clockwise: a ratio of 0.25 gives
    // -1440, a quarter turn. Ratios outside 0 to 1 are clamped.
    p->drawArc(ring, 90 * 16, -int(360 * 16 * std::clamp(ratio, 0.0, 1.0)));
    p->drawPixmap(centre.x() - 8, centre.y() - 8,
                  controlIcon(down ? QStringLiteral(":/icons/download.svg") : QStringLiteral(":/icons/upload.svg"),
                              16, color));
}

// Changes the painter's pen and brush without restoring them, so callers set their own before
// drawing further shapes.
void SectionTileDelegate::paintCheck(QPainter *p, const QPoint &centre, bool selected) const
{
    const QRectF circle(centre.x() - 12, centre.y() - 12, 24, 24);
    if (selected) {
        p->setPen(Qt::NoPen);
        p->setBrush(kBlue);
        p->drawEllipse(circle);
        p->drawPixmap(centre.x() - 8, centre.y() - 8, controlIcon(QStringLiteral(":/icons/check.svg"), 16, Qt::white));
    } else {
        p->setPen(QPen(QColor(0x9B, 0x9B, 0x9B), 1.5));
        p->setBrush(QColor(255, 255, 255, 200));
        p->drawEllipse(circle);
    }
}
