/*
 * Runs a popup as a dialog that fills the navigator's host and hands its result back to a waiting
 * coroutine. open() wraps the content in a route and awaits it; closeWith() or a press beside the
 * content stores a value and calls done(), whose finished signal copies that value out. The
 * placement function sets the content's geometry on show and again on resize.
 */
#include "app/kit/dialogs/popup_group_route.h"
#include "app/kit/dialogs/enter_key.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPropertyAnimation>

#include <memory>

PopupGroupRoute::PopupGroupRoute(QWidget *content, Placement placement, QWidget *parent)
    : QDialog(parent), _content(content), _placement(std::move(placement))
{
    setObjectName(QStringLiteral("popupGroupRoute"));
    setAttribute(Qt::WA_TranslucentBackground);
    _content->setParent(this);
    setFocusProxy(_content);
}

void PopupGroupRoute::closeWith(QVariant value)
{
    // Stored before done(), because done() emits finished and the handler connected in open()
    // reads _value then.
    _value = std::move(value);
    done(QDialog::Accepted);
}

void PopupGroupRoute::mousePressEvent(QMouseEvent *event)
{
    // A tap beside the content closes the popup with nothing.
    if (!_content->geometry().contains(event->position().toPoint())) {
        _value = QVariant();
        done(Navigator::Dismissed);
        return;
    }
    QDialog::mousePressEvent(event);
}

void PopupGroupRoute::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (_placement)
        _content->setGeometry(_placement(size()));
}

void PopupGroupRoute::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (_placement)
        _content->setGeometry(_placement(size()));
    auto *fade = new QGraphicsOpacityEffect(_content);
    _content->setGraphicsEffect(fade);
    auto *animation = new QPropertyAnimation(fade, "opacity", this);
    animation->setDuration(transitionMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    // Once shown the effect goes: the content paints directly again.
    QPointer<QWidget> content = _content;
    connect(animation, &QPropertyAnimation::finished, this, [content] {
        if (content)
            content->setGraphicsEffect(nullptr);
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QCoro::Task<QVariant> PopupGroupRoute::open(QWidget *content, Placement placement, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    // open() takes ownership of the content: with no navigator it is deleted here, so the caller
    // must not use it afterwards.
    if (!nav) {
        delete content;
        co_return QVariant();
    }
    auto *route = new PopupGroupRoute(content, std::move(placement));
    auto value = std::make_shared<QVariant>();
    // The value is copied to shared storage as the route finishes, so the code after the wait need
    // not touch the route, which may be gone.
    QObject::connect(route, &QDialog::finished, route, [route, value] { *value = route->value(); });
    Navigator::DialogOptions options;
    options.fillHost = true;
    options.dimBackdrop = false;
    co_await nav->showDialog(route, options);
    co_return *value;
}

void PopupGroupRoute::keyPressEvent(QKeyEvent *event)
{
    if (!enterPressesFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}
