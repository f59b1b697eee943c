#pragma once

#include <QEvent>
#include <QPointer>
#include <QWidget>

// Lets a widget that lays itself out by the width of its window hear about
// that window's resizes: the owner filters the events of the top-level
// window it sits in and moves along when it is re-parented.
class WindowResizeWatch
{
public:
    explicit WindowResizeWatch(QWidget *owner) : owner_(owner) {}

    // Call on Show and ParentChange: watches the owner's current window,
    // unless the owner is that window itself.
    void follow()
    {
        QWidget *window = owner_->window();
        if (window == owner_ || window_ == window)
            return;
        if (window_)
            window_->removeEventFilter(owner_);
        window_ = window;
        window_->installEventFilter(owner_);
    }

    // True for a resize of the watched window, seen in the owner's eventFilter().
    bool isWindowResize(QObject *watched, QEvent *event) const
    {
        return watched == window_ && event->type() == QEvent::Resize;
    }

private:
    QWidget *owner_;
    QPointer<QWidget> window_;
};
