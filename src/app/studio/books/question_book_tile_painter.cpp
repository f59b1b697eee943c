/*
 * Paints a tile in layers, from the cover up to the focus ring, with positions computed from the
 * card's rectangle. The order matters because later layers cover earlier ones: the veil dims the
 * cover and the texts but not the marks, and the ring comes after the rounded clip is lifted.
 * Empty texts and None marks skip their layer. The painter's state is saved and restored around it
 * all, so the caller's pen, font and clip survive.
 */
#include "app/studio/books/question_book_tile_painter.h"

#include "app/studio/home/studio_icons.h"
#include "app/studio/home/studio_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {
// Black at an alpha of 52 out of 255, about 20 percent, so the cover shows through.
const QColor strip(0, 0, 0, 0x34);
}

void QuestionBookTilePainter::paint(QPainter &p, const QRectF &card, const Content &c)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(card, 12, 12);
    p.setClipPath(clip);
    if (c.cover.isNull())
        p.fillRect(card, QColor(0xD8, 0xDC, 0xE4));
    else
        p.drawImage(card, c.cover);

    // Along the bottom: the type label over the title strip.
    const double stripH = stripHeight(card.width());
    // A card 366 wide gets a strip of 366 * 32 / 183 = 64.
    const QRectF stripBox(card.left(), card.bottom() - stripH, card.width(), stripH);
    if (!c.typeLabel.isEmpty()) {
        const QFont labelFont = StudioStyle::font(12, QFont::Medium);
        const double labelW = QFontMetricsF(labelFont).horizontalAdvance(c.typeLabel) + 32;
        // The label sits directly on the strip without overlapping it; two translucent fills on
        // top of each other would show a darker band. The 32 added to its width leave 16 on either
        // side of the text.
        const QRectF label(card.left(), stripBox.top() - 26, labelW, 26);
        QPainterPath shape;
        // A rectangle whose top right corner alone is rounded, by 6; the left side runs along the
        // card's edge.
        shape.moveTo(label.bottomLeft());
        shape.lineTo(label.topLeft());
        shape.lineTo(label.topRight() - QPointF(6, 0));
        shape.quadTo(label.topRight(), label.topRight() + QPointF(0, 6));
        shape.lineTo(label.bottomRight());
        shape.closeSubpath();
        p.fillPath(shape, strip);
        p.setFont(labelFont);
        p.setPen(Qt::white);
        p.drawText(label, Qt::AlignCenter, c.typeLabel);
    }
    p.fillRect(stripBox, strip);
    const QRectF text = stripBox.adjusted(16, 0, -16, 0);
    QFont titleFont = StudioStyle::font(int(c.titleFontSize), QFont::Medium);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.27);
    const QFontMetricsF titleMetrics(titleFont);
    // Line breaks become spaces before measuring, so the title stays on one line and is shortened
    // to the width that is really drawn.
    const QString title = titleMetrics.elidedText(QString(c.title).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                                  Qt::ElideRight, text.width());
    p.setPen(Qt::white);
    if (c.detailLine.isEmpty()) {
        p.setFont(titleFont);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, title);
    } else {
        QFont lineFont = StudioStyle::font(13);
        lineFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.08);
        const QFontMetricsF lineMetrics(lineFont);
        // Both lines are centred as one block: heights of 27 and 17 in a strip of 64 leave 10
        // above and 10 below.
        const double both = titleMetrics.height() + lineMetrics.height();
        const double top = text.center().y() - both / 2;
        p.setFont(titleFont);
        p.drawText(QRectF(text.left(), top, text.width(), titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   title);
        p.setFont(lineFont);
        p.drawText(QRectF(text.left(), top + titleMetrics.height(), text.width(), lineMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, lineMetrics.elidedText(c.detailLine, Qt::ElideRight, text.width()));
    }

    if (c.veiled)
        p.fillRect(card, QColor(255, 255, 255, 31));
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (c.published != PublishedMark::None) {
        const QString icon = c.published == PublishedMark::Unchanged
                                 ? QStringLiteral(":/images/questions/icon_published.svg")
                                 : QStringLiteral(":/images/questions/icon_published_diff.svg");
        p.drawPixmap(QRectF(card.left() + 16, card.top() + 16, 28, 28).toRect(), StudioIcons::pixmap(icon, 28, dpr));
    }
    if (c.selection != SelectionMark::None) {
        const QString icon = c.selection == SelectionMark::Selected ? QStringLiteral(":/icons/icon_checked.png")
                                                                    : QStringLiteral(":/icons/icon_unselected.svg");
        // Mirrors the published mark on the left with the same inset of 16, so a book can show
        // both.
        p.drawPixmap(QRectF(card.right() - 16 - 28, card.top() + 16, 28, 28).toRect(),
                     StudioIcons::pixmap(icon, 28, dpr));
    }
    // The ring's line is 2.5 wide around an outline inset by 1, so it reaches 0.25 beyond the
    // card, which the clip would cut off.
    p.setClipping(false);
    if (c.focused) {
        p.setPen(QPen(StudioStyle::active, 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(card.adjusted(1, 1, -1, -1), 12, 12);
    }
    p.restore();
}
