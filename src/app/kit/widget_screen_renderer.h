#pragma once

#include "platform/screen_renderer.h"

// Renders a widget off-screen with QWidget::grab(); works under the
// offscreen platform too.
class WidgetScreenRenderer : public ScreenRenderer {
public:
    // part must be a QWidget; anything else throws.
    QCoro::Task<QImage> render(QObject *part) override;
};
