/*
 * Draws a progress ring with an icon in its middle. The widget keeps the values and repaints on a
 * change; on each paint a short-lived painter object turns the percent into an arc.
 */
#include "app/kit/controls/circular_percent_indicator.h"

#include <QPainter>

#include <cmath>

// Only the fraction counts: 0.25 and 1.25 both give 90 degrees, and 1.0 gives 0.
double CircleLinePainter::sweepDegrees() const
{
    return (percent - std::floor(percent)) * 360.0;
}

void CircleLinePainter::paint(QPainter &painter, QPointF centre, double radius) const
{
    const double sweep = sweepDegrees();
    if (sweep <= 0)
        return;
    QPen pen(color);
    pen.setWidthF(lineWidth);
    // Flat ends stop exactly at the swept angle; other caps would add half a line width at each
    // end.
    pen.setCapStyle(Qt::FlatCap);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    // Qt counts angles anticlockwise from 3 o'clock in 1/16 degrees.
    painter.drawArc(circle, 90 * 16, -qRound(sweep * 16));
    painter.restore();
}

CircularPercentIndicator::CircularPercentIndicator(double percent, double radius, double lineWidth,
                                                   QColor progressColor, QIcon icon, int iconSize, QWidget *parent)
    : QWidget(parent), percent_(percent), radius_(radius), lineWidth_(lineWidth),
      progressColor_(progressColor), icon_(std::move(icon)), iconSize_(iconSize)
{
    setFixedSize(28, 28);
}

void CircularPercentIndicator::setPercent(double percent)
{
    // An unchanged value costs no repaint.
    if (percent == percent_)
        return;
    percent_ = percent;
    update();
}

void CircularPercentIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPointF centre(width() / 2.0, height() / 2.0);
    // The ring is drawn inside the box so that the whole stroke shows.
    CircleLinePainter(percent_, progressColor_, lineWidth_).paint(p, centre, radius_ - lineWidth_ / 2);
    if (!icon_.isNull()) {
        // In the 28-pixel box a 16-pixel icon starts at 14 - 8 = 6 on both axes.
        const QRect r(qRound(centre.x() - iconSize_ / 2.0), qRound(centre.y() - iconSize_ / 2.0), iconSize_, iconSize_);
        icon_.paint(&p, r);
    }
}
