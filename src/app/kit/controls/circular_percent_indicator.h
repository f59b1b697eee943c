#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;

// Draws the progress arc: from the top, clockwise, over the fractional part
// of percent (a whole 1 draws nothing), with no track beneath.
class CircleLinePainter {
public:
    CircleLinePainter(double percent, QColor color, double lineWidth = 1)
        : percent(percent), color(color), lineWidth(lineWidth)
    {
    }
    const double percent;
    const QColor color;
    const double lineWidth;
    void paint(QPainter &painter, QPointF centre, double radius) const;
    // Degrees swept clockwise from 12 o'clock.
    double sweepDegrees() const;
};

// A thin progress ring around a small icon, 28 x 28.
class CircularPercentIndicator : public QWidget {
    Q_OBJECT
public:
    CircularPercentIndicator(double percent, double radius, double lineWidth, QColor progressColor, QIcon icon,
                             int iconSize = 16, QWidget *parent = nullptr);

    double percent() const { return percent_; }
    void setPercent(double percent);

    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double percent_;
    double radius_;
    double lineWidth_;
    QColor progressColor_;
    QIcon icon_;
    int iconSize_;
};
