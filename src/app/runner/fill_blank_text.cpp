#include "app/runner/fill_blank_text.h"

#include <QElapsedTimer>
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
    // A line break of the text is a forced break of the one layout.
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    _layout.setText(shown);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _layout.setTextOption(option);
    _layout.setCacheEnabled(true);
    qsizetype start = 0;
    for (qsizetype end = text.indexOf(QLatin1Char('\n')); end >= 0; end = text.indexOf(QLatin1Char('\n'), start)) {
        _lines.push_back(end - start);
        start = end + 1;
    }
    _lines.push_back(text.size() - start);

    // The text is set before the font: a font change starts a new layout.
    QFont font = this->font();
    font.setPixelSize(17);
    font.setWeight(QFont::Medium);
    setFont(font);

    restart();
}

FillBlankText::~FillBlankText() = default;

void FillBlankText::restart()
{
    // The layout itself starts when the first line is needed: a block that
    // is resized a few times before it shows is not itemized each time.
    _pending = true;
    const QFontMetricsF metrics(font());
    _charWidth = std::max(1.0, metrics.averageCharWidth());
    _lineHeight = std::max(1.0, metrics.height());
    _width = width();
    _bottom = 0;
    _consumed = 0;
    _complete = false;
    emit layoutRestarted();
}

void FillBlankText::layOutTo(qreal bottom, qint64 budgetMs)
{
    if (_pending && !_complete && _bottom < bottom) {
        if (_inLayout)
            _layout.endLayout();
        _layout.setFont(font());
        _layout.beginLayout();
        _inLayout = true;
        _pending = false;
    }
    QElapsedTimer clock;
    clock.start();
    int made = 0;
    while (!_complete && _bottom < bottom) {
        // Look at the clock only now and then: a line is cheap.
        if (budgetMs >= 0 && ++made % 16 == 0 && clock.elapsed() >= budgetMs)
            return;
        QTextLine line = _layout.createLine();
        if (!line.isValid()) {
            _layout.endLayout();
            _inLayout = false;
            _complete = true;
            break;
        }
        line.setLineWidth(std::max(1, _width));
        line.setPosition(QPointF(0, _bottom));
        _bottom += line.height();
        _consumed = line.textStart() + line.textLength();
    }
    if (_complete && std::lround(_bottom) != height())
        updateGeometry();
}

bool FillBlankText::layOutMore(qint64 budgetMs)
{
    // Not placed yet: its width is not known.
    if (width() <= 0)
        return _complete;
    if (width() != _width)
        restart();
    layOutTo(std::numeric_limits<qreal>::max(), budgetMs);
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
        return int(std::ceil(_bottom + (_consumed < _text.size() ? estimateFrom(_consumed + 1, width) : 0)));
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
    // The lines stand in order from the top: skip to the first one in the
    // area.
    int lo = 0;
    int hi = _layout.lineCount();
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        const QTextLine line = _layout.lineAt(mid);
        if (line.y() + line.height() <= area.top())
            lo = mid + 1;
        else
            hi = mid;
    }
    for (int i = lo; i < _layout.lineCount(); ++i) {
        const QTextLine line = _layout.lineAt(i);
        if (line.y() > area.bottom())
            break;
        line.draw(&painter, QPointF(0, 0));
    }
}
