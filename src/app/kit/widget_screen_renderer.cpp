/*
 * Grabs a widget into an image; a part that is no widget, or one without a size, ends in an
 * exception for the awaiting caller.
 */
#include "app/kit/widget_screen_renderer.h"

#include <QPointer>
#include <QWidget>

#include <stdexcept>

QCoro::Task<QImage> WidgetScreenRenderer::render(QObject *part)
{
    QPointer<QWidget> widget = qobject_cast<QWidget *>(part);
    if (!widget)
        throw std::invalid_argument("Only a widget can be rendered");
    if (widget->size().isEmpty())
        throw std::runtime_error("The widget has no size to render");
    co_return widget->grab().toImage();
}
