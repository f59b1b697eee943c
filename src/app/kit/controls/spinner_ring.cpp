/*
 * Draws a faint full circle with a stronger arc over it, and turns the arc with a timer that the
 * show and hide events start and stop, so a hidden ring asks for no repaints.
 */
#include "app/kit/controls/spinner_ring.h"

#include <QPainter>

SpinnerRing::SpinnerRing(int diameter, QWidget *parent)
    : QWidget(parent)
    , _diameter(diameter)
{
    setFixedSize(diameter, diameter);
    _timer.setInterval(16);
    connect(&_timer, &QTimer::timeout, this, [this] {
        // At 8 degrees a tick, 45 ticks or about 0.72 s make a full turn; the remainder keeps the
        // angle below 360.
        _angle = (_angle + 8) % 360;
        update();
    });
}

void SpinnerRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = qMax<qreal>(3.0, _diameter / 10.0);
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QColor track = _color;
    track.setAlpha(40);
    painter.setPen(QPen(track, stroke));
    painter.drawEllipse(box);
    QPen pen(_color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // A quarter-and-a-bit arc, turning clockwise.
    painter.drawArc(box, (90 - _angle) * 16, -100 * 16);
}

void SpinnerRing::showEvent(QShowEvent *event)
{
    _timer.start();
    QWidget::showEvent(event);
}

void SpinnerRing::hideEvent(QHideEvent *event)
{
    _timer.stop();
    QWidget::hideEvent(event);
}
