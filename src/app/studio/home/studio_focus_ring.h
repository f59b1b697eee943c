#pragma once

#include "app/kit/controls/control_icon.h"
#include "app/studio/home/studio_style.h"

#include <QPainter>

// A button of the studio that outlines itself while it holds the keyboard's
// focus, and only then: a click or a window coming up draws nothing.
template <typename Button>
class WithFocusRing : public Button {
public:
    using Button::Button;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        Button::paintEvent(event);
        if (!showsFocusRing(this))
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(StudioStyle::active, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(this->rect()).adjusted(1, 1, -1, -1), 5, 5);
    }
};
