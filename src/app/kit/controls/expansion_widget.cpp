/*
 * Shows a header row that folds a block of rows open and shut beneath it. One progress number,
 * value_, runs from 0 to 1 and decides the arrow's angle, the body's visible height and the
 * widget's own fixed height. A click or key on the header reaches toggle(), which flips the open
 * flag and starts the animation; its ticks come back through setValue(), which stores the progress
 * and lays everything out again. Header and body are placed by hand in layoutBody(), not by a
 * layout manager.
 */
#include "app/kit/controls/expansion_widget.h"

#include "app/kit/page_state_storage.h"
#include "app/kit/controls/control_icon.h"

#include <QEasingCurve>
#include <QScopeGuard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {
double easeIn(double t)
{
    // Built on the first call and shared by every widget after that.
    static const QEasingCurve curve(QEasingCurve::InCubic);
    return curve.valueForProgress(t);
}
} // namespace

// The clickable header: the arrow, then the caller's header.
class ExpansionHeader : public QWidget {
public:
    ExpansionHeader(ExpansionWidget &owner, QWidget *header) : QWidget(&owner), owner(owner)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        // The 24 px on the left are kept free for the arrow that paintEvent draws there.
        row->setContentsMargins(24, 0, 0, 0);
        row->setSpacing(0);
        if (header) {
            header->setParent(this);
            row->addWidget(header, 1);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPixmap chevron =
            controlIcon(QStringLiteral(":/icons/controls/chevron_right.svg"), 24, QColor(0, 0, 0, 138), devicePixelRatioF());
        // The origin moves to the arrow's centre, so the rotation turns it on the spot; the pixmap
        // then starts half its 24 px size up and left.
        p.translate(12, height() / 2.0);
        p.rotate(360.0 * owner.iconTurns());
        p.drawPixmap(QPointF(-12, -12), chevron);
        // The focus ring needs plain widget coordinates, not the arrow's turned ones.
        p.resetTransform();
        if (showsFocusRing(this)) {
            p.setPen(QPen(QColor(0, 0x7A, 0xFF), 1.5));
            // Insetting by half the 1.5 px pen keeps the whole stroke inside the widget.
            p.drawRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go outside the header cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            owner.toggle();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            owner.toggle();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    ExpansionWidget &owner;
};

ExpansionWidget::ExpansionWidget(int durationMs, bool initiallyExpanded, std::function<void(bool)> onExpansionChanged,
                                 QWidget *header, QList<QWidget *> children, PageStateStorage *storage,
                                 QString storageKey, QWidget *parent)
    : QWidget(parent), onExpansionChanged_(std::move(onExpansionChanged)), storage_(storage),
      storageKey_(std::move(storageKey)), durationMs_(durationMs)
{
    headerRow_ = new ExpansionHeader(*this, header);
    body_ = new QWidget(this);
    auto *column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget *child : children)
        column->addWidget(child);
    // Rows that change size (a new font, a longer text) move the block's end.
    body_->installEventFilter(this);

    // A stored state wins over initiallyExpanded, which counts only when the variant is invalid,
    // as it is without storage.
    const QVariant stored = storage_ ? storage_->readState(storageKey_) : QVariant();
    isExpanded_ = stored.isValid() ? stored.toBool() : initiallyExpanded;
    // Open from the start: no animation on first show.
    value_ = isExpanded_ ? 1.0 : 0.0;

    animation_ = new QVariantAnimation(this);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setValue(v.toDouble()); });
    connect(animation_, &QVariantAnimation::finished, this, [this] { setValue(animation_->endValue().toDouble()); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layoutBody();
}

double ExpansionWidget::heightFactor() const
{
    // value_ itself stays linear and the curve is applied on reading: halfway, 0.5 gives 0.125.
    return easeIn(value_);
}

double ExpansionWidget::iconTurns() const
{
    // In turns, not degrees: at value_ 0.5 this is 0.03125, which the header paints as 11.25
    // degrees.
    return 0.25 * easeIn(value_);
}

bool ExpansionWidget::rowsBuilt() const
{
    // Stays true while closing, until value_ reaches 0, so the rows remain visible as they fold.
    return isExpanded_ || value_ > 0;
}

void ExpansionWidget::toggle()
{
    // The flag changes before any movement, so isExpanded() tells where the widget is heading, not
    // what is on screen.
    isExpanded_ = !isExpanded_;
    const double target = isExpanded_ ? 1.0 : 0.0;
    // A second tap while moving turns the running animation round.
    animation_->stop();
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->setDuration(qMax(1, qRound(durationMs_ * std::abs(target - value_))));
    animation_->start();
    if (storage_)
        storage_->writeState(storageKey_, isExpanded_);
    // Called last, when the flag and the storage already hold the new state, but without waiting
    // for the animation to end.
    if (onExpansionChanged_)
        onExpansionChanged_(isExpanded_);
}

void ExpansionWidget::setValue(double v)
{
    value_ = v;
    layoutBody();
    // The header keeps its size while the body moves, so the arrow needs its own repaint request.
    headerRow_->update();
}

QSize ExpansionWidget::sizeHint() const
{
    const QSize header = headerRow_->sizeHint().expandedTo(QSize(0, 48));
    // For a body 200 px high at value_ 0.5, this gives 25 px. layoutBody() repeats the formula,
    // and the two must stay in step.
    const int bodyHeight = rowsBuilt() ? qRound(body_->sizeHint().height() * heightFactor()) : 0;
    // The body's width counts even when closed, so opening does not change the preferred width.
    return {qMax(header.width(), body_->sizeHint().width()), header.height() + bodyHeight};
}

QSize ExpansionWidget::minimumSizeHint() const
{
    return sizeHint();
}

void ExpansionWidget::layoutBody()
{
    // While this is set, eventFilter() queues no further layout for the body's requests.
    inLayout_ = true;
    const auto done = qScopeGuard([this] { inLayout_ = false; });
    // Closed and at rest, the rows are not laid out at all.
    const bool built = rowsBuilt();
    const int shown = built ? qRound(body_->sizeHint().height() * heightFactor()) : 0;
    body_->setVisible(shown > 0);
    updateGeometry();
    // This can trigger resizeEvent(), which calls layoutBody() again; the height then already
    // matches, so the recursion ends.
    setFixedHeight(sizeHint().height());
    const int headerHeight = headerRow_->sizeHint().expandedTo(QSize(0, 48)).height();
    headerRow_->setGeometry(0, 0, width(), headerHeight);
    if (shown > 0) {
        // The rows unfold from the top: laid out at full height, clipped to
        // the visible part.
        body_->setGeometry(0, headerHeight, width(), body_->sizeHint().height());
        body_->setMask(QRegion(0, 0, width(), shown));
    }
}

bool ExpansionWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The filter runs before body_ handles the request itself, so the layout is queued to run
    // afterwards. The event is still passed on.
    if (watched == body_ && event->type() == QEvent::LayoutRequest && !inLayout_)
        QMetaObject::invokeMethod(this, [this] { layoutBody(); }, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void ExpansionWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutBody();
}
