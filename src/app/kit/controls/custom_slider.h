#pragma once

#include <QColor>
#include <QSlider>

#include <functional>
#include <utility>

class QPainter;
class QPushButton;
class QVariantAnimation;

// The slider's round thumb with a border; its shadow rises while pressed.
class BorderRoundSliderThumbShape {
public:
    BorderRoundSliderThumbShape(double thumbRadius = 6, QColor borderColor = Qt::black, double borderWidth = 1)
        : thumbRadius(thumbRadius), borderColor(borderColor), borderWidth(borderWidth)
    {
    }
    double thumbRadius;
    QColor borderColor;
    double borderWidth;

    QSizeF preferredSize(bool /*enabled*/) const { return {2 * thumbRadius, 2 * thumbRadius}; }
    // enableValue: 0 disabled to 1 enabled; activationValue: 0 at rest to 1
    // pressed.
    void paint(QPainter &painter, QPointF centre, double enableValue, double activationValue, QColor disabledThumbColor,
               QColor thumbColor) const;
};

// A flat track split at the thumb: active colour before it, inactive after
// (swapped for right-to-left text).
class LineSliderTrackShape {
public:
    void paint(QPainter &painter, QRectF track, double thumbCentreX, double trackHeight, QColor activeColor,
               QColor inactiveColor, bool rightToLeft) const;
};

// A slider in a flat grey look with a bordered round thumb, snapping to the
// given number of divisions between min and max. The arrow keys step one
// division; a click or drag moves to the nearest one.
class CustomSlider : public QSlider {
    Q_OBJECT
public:
    // divisions <= 0: continuous.
    CustomSlider(std::function<void(double)> onChanged, double value, double min, double max, int divisions,
                 QWidget *parent = nullptr);

    double doubleValue() const;
    void setDoubleValue(double value);
    double minimumValue() const { return min_; }
    double maximumValue() const { return max_; }
    int divisions() const { return divisions_; }

    // The track and the thumb's centre (tests).
    QRectF trackRect() const;
    QPointF thumbCentre() const;

    QSize sizeHint() const override { return {200, 32}; }
    QSize minimumSizeHint() const override { return {48, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int stepAt(double x) const;
    double valueOf(int step) const;

    std::function<void(double)> onChanged_;
    double min_;
    double max_;
    int divisions_;
    int steps_;
    bool dragging_ = false;
    double activation_ = 0;
    double enable_ = 1;
    QVariantAnimation *activationAnimation_;
};

// The flat − and + buttons that stand either side of a size slider
// ("sizeMinus", "sizePlus"), 40 square, named for screen readers by the
// caller's own texts.
std::pair<QPushButton *, QPushButton *> sliderStepButtons(QWidget *parent, const QString &smaller,
                                                          const QString &larger);
