/*
 * Declares a ring whose diameter is fixed at construction while its colour can change later; the
 * timer moves the angle that painting reads.
 */
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// An indeterminate progress ring: an arc turning while the widget is shown.
class SpinnerRing : public QWidget {
    Q_OBJECT
public:
    explicit SpinnerRing(int diameter = 36, QWidget *parent = nullptr);

    void setColor(QColor color) { _color = color; update(); }
    QSize sizeHint() const override { return QSize(_diameter, _diameter); }
    bool isTurning() const { return _timer.isActive(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _diameter;
    // Degrees the arc's start has turned clockwise from the top, 0 to 359.
    int _angle = 0;
    QColor _color{0x3F, 0x5B, 0x66};
    QTimer _timer;
};
