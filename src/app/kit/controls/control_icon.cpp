/*
 * Renders tinted icons from vector drawings and decides when a control shows its focus ring.
 */
#include "app/kit/controls/control_icon.h"

#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

QPixmap controlIcon(const QString &resource, int size, const QColor &color, qreal devicePixelRatio)
{
    const int px = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(px, px);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(0, 0, px, px));
    // Keeps the alpha already drawn and takes only the colour from the fill.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    // Set after painting, which works in real pixels: size 24 at ratio 2 gives 48 pixels shown as
    // 24.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

bool showsFocusRing(const QWidget *widget)
{
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}
