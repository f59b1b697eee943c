#include "app/runner/fill_blank_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>

FillBlankText::FillBlankText(const QString &text, QWidget *parent) : QWidget(parent), _text(text)
{
    setObjectName(QStringLiteral("fillBlankText"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    qsizetype start = 0;
    for (qsizetype end = text.indexOf(QLatin1Char('\n')); end >= 0; end = text.indexOf(QLatin1Char('\n'), start)) {
        _lines.push_back(end - start);
        start = end + 1;
    }
    _lines.push_back(text.size() - start);

    QFont font = this->font();
    font.setPixelSize(17);
    font.setWeight(QFont::Medium);
    setFont(font);

    restart();
}

FillBlankText::~FillBlankText() = default;

void FillBlankText::restart()
{
    // The chunks themselves are laid out when they are needed: a block that
    // is resized a few times before it shows lays nothing out in between.
    const QFontMetricsF metrics(font());
    _charWidth = std::max(1.0, metrics.averageCharWidth());
    _lineHeight = std::max(1.0, metrics.height());
    _width = width();
    _chunks.clear();
    _lineCount = 0;
    _bottom = 0;
    _consumed = 0;
    _complete = false;
    emit layoutRestarted();
}

void FillBlankText::layOutChunk()
{
    const qsizetype size = _text.size();
    const qsizetype start = _consumed;
    // The chunk is [start, end); the next one starts at `next`.
    qsizetype end = size;
    qsizetype next = size;
    bool midParagraph = false;
    if (size - start > chunkLimit) {
        // Only the chunk's own text is searched: a long run without a
        // break costs no search back through the text before it.
        const QStringView window = QStringView(_text).mid(start, chunkLimit);
        const qsizetype lineBreak = window.lastIndexOf(QLatin1Char('\n'));
        if (lineBreak >= 0) {
            end = start + lineBreak;
            next = end + 1;
        } else {
            const qsizetype space = window.lastIndexOf(QLatin1Char(' '));
            end = space > 0 ? start + space + 1 : start + chunkLimit;
            // A cut inside a word without spaces: never between the two
            // halves of a surrogate pair.
            if (space <= 0 && _text.at(end).isLowSurrogate() && _text.at(end - 1).isHighSurrogate())
                --end;
            next = end;
            midParagraph = true;
        }
    }

    QString piece = _text.mid(start, end - start);
    // A line break inside the chunk is a forced break of its layout.
    piece.replace(QLatin1Char('\n'), QChar::LineSeparator);
    auto layout = std::make_unique<QTextLayout>(piece, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal height = 0;
    int lines = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(std::max(1, _width));
        line.setPosition(QPointF(0, height));
        height += line.height();
        ++lines;
    }
    layout->endLayout();
    // A chunk cut inside a paragraph ends in a line that may be short only
    // because the chunk ends there: the next chunk lays it out again from
    // its start, so the paragraph wraps as it would in one piece.
    if (midParagraph && lines >= 2) {
        const QTextLine last = layout->lineAt(lines - 1);
        next = start + last.textStart();
        height -= last.height();
        --lines;
    }

    _longestLayout = std::max(_longestLayout, end - start);
    _chunks.push_back(Chunk{std::move(layout), start, lines, _bottom, height});
    _bottom += height;
    _lineCount += lines;
    _consumed = next;
    _complete = end == size && next == size;
    if (_complete && std::lround(_bottom) != this->height())
        updateGeometry();
}

void FillBlankText::layOutTo(qreal bottom)
{
    while (!_complete && _bottom < bottom)
        layOutChunk();
}

bool FillBlankText::layOutNextChunk()
{
    // Not placed yet: its width is not known.
    if (width() <= 0)
        return _complete;
    if (width() != _width)
        restart();
    if (!_complete)
        layOutChunk();
    return _complete;
}

qreal FillBlankText::estimateFrom(qsizetype from, int width) const
{
    const double perLine = std::max(1.0, std::floor(std::max(1, width) / _charWidth));
    double lines = 0;
    qsizetype start = 0;
    for (const qsizetype length : _lines) {
        const qsizetype end = start + length;
        if (end >= from) {
            const qsizetype left = end - std::max(start, from);
            lines += std::max(1.0, std::ceil(double(left) / perLine));
        }
        start = end + 1;
    }
    return lines * _lineHeight;
}

int FillBlankText::heightForWidth(int width) const
{
    if (width == _width && _complete)
        return int(std::lround(_bottom));
    if (width == _width && _consumed > 0)
        return int(std::ceil(_bottom + estimateFrom(_consumed, width)));
    return int(std::ceil(estimateFrom(0, width)));
}

QSize FillBlankText::sizeHint() const
{
    const int width = _width > 0 ? _width : 400;
    return QSize(width, heightForWidth(width));
}

QSize FillBlankText::minimumSizeHint() const { return QSize(0, int(std::ceil(_lineHeight))); }

void FillBlankText::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (width() != _width)
        restart();
}

void FillBlankText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        restart();
        updateGeometry();
    }
}

void FillBlankText::paintEvent(QPaintEvent *event)
{
    if (width() != _width)
        restart();
    const QRect area = event->rect();
    layOutTo(area.bottom() + 1);
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.setFont(font());
    // The chunks stand in order from the top: skip to the first one in the
    // area, and in it to the first line in the area.
    auto chunk = std::partition_point(_chunks.begin(), _chunks.end(),
                                      [&](const Chunk &c) { return c.top + c.height <= area.top(); });
    for (; chunk != _chunks.end() && chunk->top <= area.bottom(); ++chunk) {
        for (int i = 0; i < chunk->lines; ++i) {
            const QTextLine line = chunk->layout->lineAt(i);
            const qreal y = chunk->top + line.y();
            if (y + line.height() <= area.top())
                continue;
            if (y > area.bottom())
                break;
            line.draw(&painter, QPointF(0, chunk->top));
        }
    }
}
