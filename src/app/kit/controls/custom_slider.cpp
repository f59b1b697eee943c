/*
 * A slider for fractional values on top of QSlider, which counts whole steps. Mouse positions
 * become steps in stepAt(), the base class stores the step, and its change signal reports the
 * value through onChanged_, so keyboard and mouse share one path. Painting is done here entirely:
 * track, ticks, thumb and focus ring, all placed by trackRect() and thumbCentre(). A helper at the
 * end makes a matching pair of minus and plus buttons.
 */
#include "app/kit/controls/custom_slider.h"
#include "app/kit/controls/control_icon.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVariantAnimation>

#include <cmath>

namespace {
const QColor trackGrey(207, 207, 207);
const QColor tickGrey(188, 188, 188);
constexpr double trackHeight = 2;
constexpr double tickRadius = 1;
const BorderRoundSliderThumbShape thumbShape(6, Qt::black, 1);

QColor lerp(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}
} // namespace

// enableValue scales the thumb from nothing at 0 to full size at 1 and blends its fill between the
// two colours. activationValue raises the shadow while the thumb is held.
void BorderRoundSliderThumbShape::paint(QPainter &painter, QPointF centre, double enableValue, double activationValue,
                                        QColor disabledThumbColor, QColor thumbColor) const
{
    const double r = thumbRadius * enableValue;
    if (r <= 0)
        return;
    const double elevation = 1 + (6 - 1) * activationValue;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The shadow: a soft dark disc below, deeper with the elevation.
    const int layers = 3;
    // Three discs of alpha 13 overlap, so the shadow is darkest near the thumb and fades outwards.
    // With radius 6 and full activation the elevation is 6, which gives discs of radius 9, 8 and
    // 7, moved down by 3.
    for (int i = layers; i >= 1; --i) {
        const double spread = elevation * i / layers;
        painter.setBrush(QColor(0, 0, 0, qRound(40.0 / layers)));
        painter.drawEllipse(centre + QPointF(0, elevation / 2), r + spread / 2, r + spread / 2);
    }
    painter.setBrush(lerp(disabledThumbColor, thumbColor, enableValue));
    painter.drawEllipse(centre, r, r);
    QPen pen(borderColor);
    pen.setWidthF(borderWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, r, r);
    painter.restore();
}

void LineSliderTrackShape::paint(QPainter &painter, QRectF track, double thumbCentreX, double trackHeight,
                                 QColor activeColor, QColor inactiveColor, bool rightToLeft) const
{
    // Written as a negation so that a height that is not a number returns as well.
    if (!(trackHeight > 0))
        return;
    const QColor left = rightToLeft ? inactiveColor : activeColor;
    const QColor right = rightToLeft ? activeColor : inactiveColor;
    const double radius = trackHeight / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Draws one side of the track, rounded at its outer end only. A side without width, when the
    // thumb is at that end, is left out.
    auto piece = [&](QRectF r, bool roundLeft, const QColor &colour) {
        if (r.width() <= 0)
            return;
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        // Square the end at the thumb.
        QPainterPath square;
        square.addRect(roundLeft ? QRectF(r.right() - radius, r.top(), radius, r.height())
                                 : QRectF(r.left(), r.top(), radius, r.height()));
        painter.fillPath(path.united(square), colour);
    };
    piece(QRectF(track.left(), track.top(), thumbCentreX - track.left(), track.height()), true, left);
    piece(QRectF(thumbCentreX, track.top(), track.right() - thumbCentreX, track.height()), false, right);
    painter.restore();
}

// With divisions the slider has that many steps; without them 1000 steps stand in for a continuous
// range.
CustomSlider::CustomSlider(std::function<void(double)> onChanged, double value, double min, double max, int divisions,
                           QWidget *parent)
    : QSlider(Qt::Horizontal, parent), onChanged_(std::move(onChanged)), min_(min), max_(max),
      divisions_(divisions), steps_(divisions > 0 ? divisions : 1000)
{
    setRange(0, steps_);
    setSingleStep(1);
    setPageStep(qMax(1, steps_ / 10));
    setFocusPolicy(Qt::StrongFocus);
    // Set before valueChanged is connected, so the starting value is not reported to onChanged_.
    // Later calls of setDoubleValue() do report when the step changes.
    setDoubleValue(value);
    activationAnimation_ = new QVariantAnimation(this);
    activationAnimation_->setDuration(100);
    connect(activationAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        activation_ = v.toDouble();
        update();
    });
    // Keyboard steps and drags alike report the new value.
    connect(this, &QSlider::valueChanged, this, [this] {
        if (onChanged_)
            onChanged_(doubleValue());
    });
}

// Maps a step to the value range; with 10 to 20 and 1000 steps, step 250 gives 12.5. The product
// is a double before the division, so no fraction is lost. An empty or reversed range gives the
// minimum.
double CustomSlider::valueOf(int step) const
{
    if (steps_ <= 0 || max_ <= min_)
        return min_;
    return min_ + (max_ - min_) * step / steps_;
}

double CustomSlider::doubleValue() const
{
    return valueOf(value());
}

// Clamps the value to the range and rounds it to the nearest step, so doubleValue() may differ
// from what was set. From 0 to 10 with 5 divisions, 3.2 lies at step 1.6, is stored as step 2 and
// reads back as 4.
void CustomSlider::setDoubleValue(double v)
{
    // Without a real range the division below would be by zero or turn the slider round.
    if (max_ <= min_) {
        setValue(0);
        return;
    }
    const double t = (qBound(min_, v, max_) - min_) / (max_ - min_);
    setValue(qRound(t * steps_));
}

// The inset comes to 12 pixels on each side. That holds the focus ring at the ends of the track,
// which reaches 11 pixels from the thumb's centre: radius 6 + 4 and half of its 2-pixel pen.
QRectF CustomSlider::trackRect() const
{
    // As wide as the slider less the room for the thumb, centred vertically.
    const double inset = qMax(thumbShape.thumbRadius, 12.0);
    return {inset, (height() - trackHeight) / 2, width() - 2 * inset, trackHeight};
}

QPointF CustomSlider::thumbCentre() const
{
    const QRectF track = trackRect();
    double t = steps_ > 0 ? double(value()) / steps_ : 0;
    // Right to left, the minimum lies at the right end. stepAt() mirrors in the same way, and the
    // two must agree or the thumb would not follow the pointer.
    if (layoutDirection() == Qt::RightToLeft)
        t = 1 - t;
    return {track.left() + t * track.width(), track.center().y()};
}

// The inverse of thumbCentre(). In a slider 224 wide the track runs from 12 to 212, so x = 62 is a
// quarter of the way: step 250 of 1000, or 750 right to left.
int CustomSlider::stepAt(double x) const
{
    const QRectF track = trackRect();
    double t = track.width() > 0 ? (x - track.left()) / track.width() : 0;
    // A drag past either end of the track stays at the first or last step.
    t = qBound(0.0, t, 1.0);
    if (layoutDirection() == Qt::RightToLeft)
        t = 1 - t;
    return qRound(t * steps_);
}

void CustomSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    const QPointF thumb = thumbCentre();
    // Both sides get the same grey, so the track looks alike before and after the thumb.
    LineSliderTrackShape().paint(p, track, thumb.x(), trackHeight, trackGrey, trackGrey,
                                 layoutDirection() == Qt::RightToLeft);
    if (divisions_ > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(tickGrey);
        // Both ends have a tick, so there is one more than there are divisions. The ticks lie
        // evenly, which makes mirroring them needless.
        for (int i = 0; i <= divisions_; ++i) {
            const double x = track.left() + track.width() * i / divisions_;
            p.drawEllipse(QPointF(x, track.center().y()), tickRadius, tickRadius);
        }
    }
    thumbShape.paint(p, thumb, enable_, activation_, QColor(0x9E, 0x9E, 0x9E), Qt::white);
    if (showsFocusRing(this)) {
        p.setPen(QPen(QColor(0, 0x7A, 0xFF, 120), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(thumb, thumbShape.thumbRadius + 4, thumbShape.thumbRadius + 4);
    }
}

void CustomSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        event->ignore();
        return;
    }
    dragging_ = true;
    // The base class's mouse handler is not called, so the pressed state has to be set here.
    setSliderDown(true);
    activationAnimation_->stop();
    // Starting from the current activation lets a press during the fade-out go on smoothly instead
    // of jumping back to 0.
    activationAnimation_->setStartValue(activation_);
    activationAnimation_->setEndValue(1.0);
    activationAnimation_->start();
    // The thumb jumps to the pressed point at once, and a drag goes on from there.
    setValue(stepAt(event->position().x()));
    event->accept();
}

void CustomSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!dragging_) {
        event->ignore();
        return;
    }
    setValue(stepAt(event->position().x()));
    event->accept();
}

void CustomSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (!dragging_) {
        event->ignore();
        return;
    }
    dragging_ = false;
    // The last position is stored before the slider is marked as released, so whoever listens for
    // the release finds the final value.
    setValue(stepAt(event->position().x()));
    setSliderDown(false);
    activationAnimation_->stop();
    activationAnimation_->setStartValue(activation_);
    activationAnimation_->setEndValue(0.0);
    activationAnimation_->start();
    event->accept();
}

void CustomSlider::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // A disabled slider shows no thumb.
        enable_ = isEnabled() ? 1 : 0;
        update();
    }
    QSlider::changeEvent(event);
}

// Makes the two buttons without connecting them; the caller does that and passes the wording for
// screen readers, as the signs alone say little. The object names are the same for every pair, so
// a lookup by name should start from the pair's own parent.
std::pair<QPushButton *, QPushButton *> sliderStepButtons(QWidget *parent, const QString &smaller,
                                                          const QString &larger)
{
    auto *minus = new QPushButton(QStringLiteral("−"), parent);
    minus->setObjectName(QStringLiteral("sizeMinus"));
    minus->setAccessibleName(smaller);
    auto *plus = new QPushButton(QStringLiteral("+"), parent);
    plus->setObjectName(QStringLiteral("sizePlus"));
    plus->setAccessibleName(larger);
    for (QPushButton *b : {minus, plus}) {
        b->setFlat(true);
        b->setFixedSize(40, 40);
        b->setStyleSheet(QStringLiteral("QPushButton { font-size: 22px; color: #333333; border: none; }"));
    }
    return {minus, plus};
}
