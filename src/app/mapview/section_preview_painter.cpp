/*
 * Paints a small likeness of a section into a box and clips everything to it. A web address comes
 * first, then files, and headlines only when there is neither; paintSectionPreview() makes that
 * choice and restores the painter on each way out. Headline texts go through paintLines(), which
 * breaks and cuts them and returns the height used, so that paintHeadlines() can place the next
 * part below.
 */
#include "app/mapview/section_preview_painter.h"

#include "app/kit/controls/colour_circle.h"
#include "app/kit/thumbnails/file_collage.h"
#include "app/kit/thumbnails/tile_thumbnails.h"
#include "app/kit/thumbnails/web_page_pictures.h"
#include "books/attachments.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QUrl>

#include <vector>

namespace {
// Draws `text` in lines of `lineHeight` inside `width`, at most `maxHeight`
// high, the last line cut with an ellipsis; returns the height used.
double paintLines(QPainter &p, const QString &text, const QFont &font, const QPointF &at, double width, double lineHeight,
                  double maxHeight)
{
    // Only whole lines count: a height of 43 with lines of 17 gives 2. Without room for one line,
    // nothing is drawn and the caller's position does not move.
    const int maxLines = int(maxHeight / lineHeight);
    if (maxLines <= 0 || width <= 0)
        return 0;
    QTextLayout layout(text, font);
    layout.beginLayout();
    std::vector<QString> lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where the line breaks, so it is set before the start and length are
        // read; the next createLine() goes on from that break.
        line.setLineWidth(width);
        lines.push_back(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    const QFontMetricsF metrics(font);
    const int shown = std::min<int>(int(lines.size()), maxLines);
    p.setFont(font);
    for (int i = 0; i < shown; ++i) {
        QString line = lines[size_t(i)].trimmed();
        // Lines were left out, so the ellipsis is added even when the last shown line is short;
        // elidedText() cuts further if the two together are too wide.
        if (i == shown - 1 && shown < int(lines.size()))
            line = metrics.elidedText(line + QStringLiteral("…"), Qt::ElideRight, width);
        p.drawText(QRectF(at.x(), at.y() + i * lineHeight, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
    }
    return shown * lineHeight;
}

void paintHeadlines(QPainter &p, const QRectF &box, const std::vector<HeadlinePtr> &headlines, bool normalise)
{
    // Limits the lines of each text and falls by 20 with each divider. At 43 the first headline
    // may take two title lines and two description lines; at 23 the second gets one of each; at 3
    // the rest are skipped.
    double budget = 43;
    double y = box.top() + 14;
    const double x = box.left() + 20;
    // A box up to 40 wide leaves no room between the margins; paintLines() then draws nothing.
    const double width = std::max(0.0, box.width() - 40);
    QFont title = p.font();
    title.setPixelSize(15);
    title.setBold(true);
    QFont description = p.font();
    description.setPixelSize(13);
    description.setBold(false);
    for (const HeadlinePtr &headline : headlines) {
        if (budget <= 19)
            continue;
        const QColor colour = namedColour(headline->headlineColor);
        p.setPen(colour);
        const double used = paintLines(p, headline->headlineTitle.value_or(QString()), title, QPointF(x, y), width, 17, budget);
        y += used;
        if (headline->headlineDescription && budget > 19) {
            QString text = *headline->headlineDescription;
            if (normalise) {
                // The pair goes first: replacing the lone CR first would turn one CR LF into two
                // line breaks.
                text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            }
            y += paintLines(p, text, description, QPointF(x, y), width, 20, budget);
        }
        if (budget > 20) {
            p.setPen(QColor(0xDD, 0xDD, 0xDD));
            p.drawLine(QPointF(x, y + 10), QPointF(x + width, y + 10));
            y += 20;
            budget -= 20;
        }
    }
}
} // namespace

void paintSectionPreview(QPainter &p, const QRectF &box, const Sections &section, TileThumbnails *thumbnails,
                         bool normaliseLineBreaks)
{
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    if (section.webUrl && !section.webUrl->isEmpty()) {
        // A picture of the page stands for the live page: a web view per
        // area would cost a browser process's worth of memory each. Until
        // it is made, the link's host does.
        const QSize size(std::max(1, int(box.width())), std::max(1, int(box.height())));
        // Without thumbnails the picture is null, which leads to the host text below.
        const QPixmap page = thumbnails ? thumbnails->webPicture(section, size) : QPixmap();
        if (!page.isNull()) {
            WebPagePictures::paint(p, box, page);
            p.restore();
            return;
        }
        p.fillRect(box, QColor(0xFA, 0xFA, 0xFA));
        QFont font = p.font();
        font.setPixelSize(11);
        p.setFont(font);
        p.setPen(QColor(0x0A, 0x7A, 0xFF));
        // Text in which QUrl finds no host, such as an address without a scheme, is shown whole.
        const QString host = QUrl(*section.webUrl).host();
        p.drawText(box.adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextWrapAnywhere,
                   host.isEmpty() ? *section.webUrl : host);
        p.restore();
        return;
    }
    std::vector<FilePtr> files;
    std::vector<HeadlinePtr> headlines;
    for (const AttachmentsPtr &item : section.attachments) {
        if (!item)
            continue;
        // In an attachment that has both, the file wins over the headline.
        if (item->file)
            files.push_back(item->file);
        else if (item->headline)
            headlines.push_back(item->headline);
    }
    // A single file is enough to leave out all headlines. With files but no thumbnails the box
    // stays empty.
    if (!files.empty()) {
        if (thumbnails)
            FileCollage::getFiles(p, box, files, *thumbnails);
    }
    else
        paintHeadlines(p, box, headlines, normaliseLineBreaks);
    p.restore();
}
