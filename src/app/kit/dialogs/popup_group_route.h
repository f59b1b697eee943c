#pragma once

#include "app/kit/navigator.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QVariant>

#include <functional>

// A light modal route for a small popup over the page: the page behind is
// not dimmed, a tap beside the popup's content closes it with nothing, and
// the content fades in over 150 ms. The content closes the route with a
// value of its own (closeWith); the route yields that value, or an invalid
// one when it was dismissed.
class PopupGroupRoute : public QDialog {
    Q_OBJECT
public:
    // Where the content goes, given the route's size (it fills the
    // navigator's host).
    using Placement = std::function<QRect(QSize)>;

    static constexpr int transitionMs = 150;

    PopupGroupRoute(QWidget *content, Placement placement, QWidget *parent = nullptr);

    QWidget *content() const { return _content; }
    // Closes the route with `value`.
    void closeWith(QVariant value);
    const QVariant &value() const { return _value; }

    // Shows `content` in a route over the navigator's page and waits until
    // it closes.
    static QCoro::Task<QVariant> open(QWidget *content, Placement placement, Navigator *navigator = nullptr);

protected:
    // Enter on a focused button presses it, as Space does.
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QWidget *_content;
    Placement _placement;
    QVariant _value;
};
