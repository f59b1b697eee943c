/*
 * Lays out a dialog as a fixed-size rounded box centred on a transparent page, and animates
 * switches between named panes inside such a box. Each pane sits in a slot that is moved and faded
 * by hand: refresh() picks the incoming and outgoing slots, the animation feeds its progress to
 * place(), and finishSwitch() hides all but the current ones. Controllers only forward to an
 * attached frame. The pane names and the switching flag are the shared state, so they must be set
 * before place() runs.
 */
#include "app/kit/dialogs/dialog_frame.h"
#include "app/kit/dialogs/enter_key.h"

#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>
#include <cmath>

// The rounded box: fills itself with the frame colour and clips the content
// to its outline.
class FrameBox : public QWidget {
public:
    explicit FrameBox(QColor color)
        : _color(color)
    {
        // Made here because setChild() adds to this layout.
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    void setChild(QWidget *child) { layout()->addWidget(child); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(_color);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }

    void resizeEvent(QResizeEvent *) override
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius, radius);
        // The mask cuts the square corners of the content, which would otherwise paint over the
        // rounded outline. It works in whole pixels, so it is rebuilt from the new size on each
        // resize.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    static constexpr double radius = 4;
    QColor _color;
};

// The delegated constructor builds the box first; setContent() needs it.
BaseDialog::BaseDialog(QWidget *child, double width, double height, QColor color, bool canPop,
                       QWidget *parent)
    : BaseDialog(width, height, color, canPop, parent)
{
    setContent(child);
}

BaseDialog::BaseDialog(double width, double height, QColor color, bool canPop, QWidget *parent)
    : QDialog(parent)
    , _width(width)
    , _height(height)
    , _canPop(canPop)
{
    build(color);
}

// Meant for one call per frame: the box's layout only adds, so an earlier child would stay beside
// the new one.
void BaseDialog::setContent(QWidget *child)
{
    _child = child;
    _box->setChild(child);
}

void BaseDialog::build(QColor color)
{
    // The page around the box is transparent: the navigator's backdrop shows
    // through, and a press beside the box lands here and closes nothing.
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    // Focus goes to the content's first field, not to the scroll area.
    _scroll->setFocusPolicy(Qt::NoFocus);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The holder grows to the size of the viewport, which gives the stretches above and below the
    // box the room they need to centre it.
    _scroll->setWidgetResizable(true);
    _scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    _scroll->viewport()->setAutoFillBackground(false);

    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _box = new FrameBox(color);
    column->addStretch(1);
    column->addWidget(_box, 0, Qt::AlignHCenter);
    column->addStretch(1);
    _scroll->setWidget(holder);
    // setWidget() turns the holder's background on: keep the page see-through.
    holder->setAutoFillBackground(false);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_scroll);
}

// The frame does not enforce _canPop itself; the flag takes effect through the options handed to
// the navigator here.
Navigator::DialogOptions BaseDialog::routeOptions() const
{
    Navigator::DialogOptions options;
    options.barrierDismissible = true;
    options.canPop = _canPop;
    options.fillHost = true;
    return options;
}

// A 540 x 620 box keeps its size on a 1000 x 700 page and shrinks to 540 x 610 on a 1000 x 610
// one. At 1000 x 580 the shorter side is below 600, so the box takes the full 1000 x 580.
void BaseDialog::layoutBox()
{
    const int w = width();
    const int h = height(); // the top inset of a desktop window is 0
    int boxWidth = 0;
    int boxHeight = 0;
    if (std::min(w, h) < 600) {
        boxWidth = w;
        boxHeight = h;
    } else {
        boxWidth = int(std::lround(_width));
        boxHeight = std::min(int(std::lround(_height)), h);
    }
    // At least one pixel each way, even while the page has no size yet.
    _box->setFixedSize(std::max(boxWidth, 1), std::max(boxHeight, 1));
}

QRect BaseDialog::boxGeometry() const
{
    return QRect(_box->mapTo(this, QPoint(0, 0)), _box->size());
}

void BaseDialog::resizeEvent(QResizeEvent *event)
{
    layoutBox();
    QDialog::resizeEvent(event);
}

void BaseDialog::showEvent(QShowEvent *event)
{
    // Sizes the box even when no resize event came before the first show.
    layoutBox();
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------------------

void MultiStateController::setState(bool isBack, const QString &name)
{
    // The pointer turns null when the frame is deleted, so a controller may outlive its frame.
    if (_state)
        _state->refresh(isBack, name);
}

namespace {

constexpr QRgb paneBackground = BaseDialog::greyBackground;

// The curve runs from (0,0) to (1,1); the arguments are the two control points between them.
QEasingCurve bezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

const QEasingCurve &easeOutCirc()
{
    static const QEasingCurve curve = bezier(0.075, 0.82, 0.165, 1.0);
    return curve;
}

const QEasingCurve &easeInCirc()
{
    static const QEasingCurve curve = bezier(0.6, 0.04, 0.98, 0.335);
    return curve;
}

// Full opacity removes the effect, which also deletes it, so a pane at rest is painted directly.
// Below that, one effect per widget is made on first use and reused for the following animation
// steps.
void setOpacity(QWidget *widget, double opacity)
{
    if (!widget)
        return;
    if (opacity >= 1.0) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(std::clamp(opacity, 0.0, 1.0));
}

QWidget *emptyPane()
{
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("emptyPane"));
    return w;
}

} // namespace


// A pane on its own holder: the holder is what slides and fades, and paints
// the opaque pane colour after a forward switch.
class PaneSlot : public QWidget {
public:
    explicit PaneSlot(QWidget *pane)
    {
        // The layout makes the pane a child of the slot, so moving or fading the slot carries the
        // pane along.
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(pane);
    }
    void setOpaque(bool opaque)
    {
        if (_opaque == opaque)
            return;
        _opaque = opaque;
        update();
    }
    bool isOpaque() const { return _opaque; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (_opaque)
            QPainter(this).fillRect(rect(), QColor(paneBackground));
    }

private:
    bool _opaque = false;
};

// An area whose panes are placed by hand, so that they can slide.
class PaneArea : public QWidget {
public:
    // Slots in this area have no layout to follow its size, so the owner must place them again
    // from here. May be left empty.
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (onResize)
            onResize();
    }
};

SwitchMultiBaseDialog::SwitchMultiBaseDialog(Panes titles, Panes contents,
                                             MultiStateController *controller, int durationMs,
                                             QWidget *parent)
    : BaseDialog(540, 620, QColor(paneBackground), true, parent)
{
    Q_ASSERT(!contents.empty());
    // The surface comes first because it creates the two areas that become the slots' parents.
    setContent(buildSurface());
    for (auto &[name, widget] : titles) {
        auto *slot = new PaneSlot(widget ? widget : emptyPane());
        slot->setParent(_titleArea);
        slot->hide();
        _titleSlots.emplace_back(name, slot);
    }
    for (auto &[name, widget] : contents) {
        auto *slot = new PaneSlot(widget ? widget : emptyPane());
        slot->setParent(_contentArea);
        slot->hide();
        _contentSlots.emplace_back(name, slot);
    }
    _emptyTitle = new PaneSlot(emptyPane());
    _emptyTitle->setParent(_titleArea);
    _emptyTitle->hide();
    _emptyContent = new PaneSlot(emptyPane());
    _emptyContent->setParent(_contentArea);
    _emptyContent->hide();

    const QString first = contents.empty() ? QString() : contents.front().first;
    // Incoming and fading pane start out the same; finishSwitch() below shows it without
    // animation.
    _currentPane = first;
    _fadingPane = first;
    _isBack = true;

    _animation = new QVariantAnimation(this);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    _animation->setDuration(durationMs);
    connect(_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { place(v.toDouble()); });
    connect(_animation, &QVariantAnimation::finished, this, [this] { finishSwitch(); });

    if (controller)
        attach(controller);
    finishSwitch();
}

QWidget *SwitchMultiBaseDialog::buildSurface()
{
    auto *surface = new QWidget;
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *titleArea = new PaneArea;
    titleArea->setMinimumHeight(56);
    // A resize in mid-switch recomputes the positions at the current progress; at rest it places
    // the pane as finished. The animation is read only while switching, as it does not exist yet
    // when this is set.
    titleArea->onResize = [this] { place(_switching ? _animation->currentValue().toDouble() : 1.0); };
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:#DADCE0;"));
    auto *contentArea = new PaneArea;
    contentArea->onResize = titleArea->onResize;
    column->addWidget(titleArea);
    column->addWidget(divider);
    column->addWidget(contentArea, 1);
    _titleArea = titleArea;
    _contentArea = contentArea;
    return surface;
}

// The first match wins if a name occurs twice.
QWidget *SwitchMultiBaseDialog::slotFor(const std::vector<std::pair<QString, QWidget *>> &list,
                                        QWidget *empty, const QString &name) const
{
    for (const auto &[slotName, slot] : list)
        if (slotName == name)
            return slot;
    return empty;
}

QWidget *SwitchMultiBaseDialog::contentSlot(const QString &name) const
{
    return slotFor(_contentSlots, _emptyContent, name);
}

bool SwitchMultiBaseDialog::isContentOpaque(const QString &name) const
{
    return static_cast<PaneSlot *>(contentSlot(name))->isOpaque();
}

QWidget *SwitchMultiBaseDialog::titleSlot(const QString &name) const
{
    return slotFor(_titleSlots, _emptyTitle, name);
}

bool SwitchMultiBaseDialog::isAnimating() const
{
    return _animation->state() == QAbstractAnimation::Running;
}

void SwitchMultiBaseDialog::refresh(bool isBack, const QString &name)
{
    if (name == _currentPane)
        return; // same pane: updated in place, no animation
    // stop() does not emit finished(), so the running switch is settled by hand before the names
    // change.
    if (_switching) {
        _animation->stop();
        finishSwitch();
    }
    // Of the two panes, the one further back fades in both directions. Going forward from "before"
    // to "after" the fading pane is "before"; going back to "before" it is "before" again, and
    // "after" slides.
    _fadingPane = isBack ? name : _currentPane;
    _outgoingPane = _currentPane;
    _currentPane = name;
    _isBack = isBack;

    QWidget *in = contentSlot(_currentPane);
    QWidget *out = contentSlot(_outgoingPane);
    // A pane arriving forward lies on top and must cover the old one; one arriving by a back
    // switch lies beneath and can let the box show through.
    static_cast<PaneSlot *>(in)->setOpaque(!_isBack);
    // Two different unknown names share the empty slot, which leaves nothing to animate.
    if (in == out) {
        finishSwitch();
        return;
    }
    _switching = true;
    in->show();
    out->show();
    titleSlot(_currentPane)->show();
    titleSlot(_outgoingPane)->show();
    // Forward: the new pane above the old; back: the old one above the new.
    if (_isBack)
        out->raise();
    else
        in->raise();
    // Sets the starting positions at once, so the incoming pane is not seen where it last stood.
    place(0.0);
    _animation->start();
}

void SwitchMultiBaseDialog::place(double t)
{
    const QRect contentRect = _contentArea->rect();
    const QRect titleRect = _titleArea->rect();

    // Here value is how far a pane is present: 1 in place, 0 gone. An empty fading name is tested
    // apart because every string contains the empty string.
    auto placePane = [&](QWidget *slot, const QString &name, double value) {
        // A pane whose name contains the fading pane's name fades; every
        // other one slides in from (or out to) the right.
        if (!_fadingPane.isEmpty() ? name.contains(_fadingPane) : name.isEmpty()) {
            slot->setGeometry(contentRect);
            setOpacity(slot, value);
        } else {
            // With a width of 540 and a value of 0.25 the pane stands 405 pixels to the right; at
            // 1 the shift is 0.
            const int dx = int(std::lround((1.0 - value) * contentRect.width()));
            slot->setGeometry(contentRect.translated(dx, 0));
            setOpacity(slot, 1.0);
        }
    };

    QWidget *in = contentSlot(_currentPane);
    QWidget *inTitle = titleSlot(_currentPane);
    // At rest only the current pane matters; the others are hidden and get their geometry when
    // they next take part in a switch.
    if (!_switching || t >= 1.0) {
        in->setGeometry(contentRect);
        setOpacity(in, 1.0);
        inTitle->setGeometry(titleRect);
        setOpacity(inTitle, 1.0);
        return;
    }
    placePane(in, _currentPane, easeOutCirc().valueForProgress(t));
    // Progress is reversed for the leaving pane, so its value falls from 1 to 0 while the other
    // rises.
    placePane(contentSlot(_outgoingPane), _outgoingPane, easeInCirc().valueForProgress(1.0 - t));
    // Titles cross-fade linearly, both centred in the area.
    QWidget *outTitle = titleSlot(_outgoingPane);
    inTitle->setGeometry(titleRect);
    outTitle->setGeometry(titleRect);
    // At 0.25 the new title has opacity 0.25 and the old one 0.75. A title slot shared by both
    // panes is left alone, or it would fade out and in for nothing.
    if (inTitle != outTitle) {
        setOpacity(inTitle, t);
        setOpacity(outTitle, 1.0 - t);
    }
}

// Settles the frame on the current pane; calling it again changes nothing. It serves the end of
// the animation, an interrupted switch, a switch without animation and the first display.
void SwitchMultiBaseDialog::finishSwitch()
{
    _switching = false;
    QWidget *in = contentSlot(_currentPane);
    QWidget *inTitle = titleSlot(_currentPane);
    // Searches direct children only, so widgets inside a pane keep their own visibility.
    for (QWidget *slot : _contentArea->findChildren<PaneSlot *>(Qt::FindDirectChildrenOnly)) {
        if (slot != in)
            slot->hide();
        setOpacity(slot, 1.0);
    }
    for (QWidget *slot : _titleArea->findChildren<PaneSlot *>(Qt::FindDirectChildrenOnly)) {
        if (slot != inTitle)
            slot->hide();
        setOpacity(slot, 1.0);
    }
    in->show();
    inTitle->show();
    // Brings the pane back to the full area, since an interrupted slide leaves it shifted to the
    // right.
    place(1.0);
}

// ---------------------------------------------------------------------------

QWidget *dialogTitleBar(QWidget *left, QLabel *title, QWidget *right, const TitleBarLook &look)
{
    auto *bar = new QWidget;
    if (look.height > 0)
        bar->setFixedHeight(look.height);
    if (!look.barStyle.isEmpty())
        bar->setStyleSheet(look.barStyle);
    auto *row = new QHBoxLayout(bar);
    if (look.margins)
        row->setContentsMargins(*look.margins);
    // The title is required, unlike the two controls, which may be null.
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(look.titleStyle);
    // A title longer than the room between the controls (a Japanese one,
    // say) takes a second line rather than being cut at both ends under
    // them.
    title->setWordWrap(true);
    if (left)
        row->addWidget(left);
    // The title takes all the spare width. With a control on one side only, it is centred in what
    // remains, not in the whole bar.
    row->addWidget(title, 1);
    if (right)
        row->addWidget(right);
    return bar;
}

QFrame *dialogTitleLine(const QString &colour)
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    // The line is drawn in the frame's foreground colour, hence color and not background.
    line->setStyleSheet(QStringLiteral("color: %1;").arg(colour));
    return line;
}

// ---------------------------------------------------------------------------

void StateController::setState(bool before)
{
    if (_state)
        _state->refresh(before);
}

SwitchBaseDialog::SwitchBaseDialog(QWidget *beforeTitle, QWidget *afterTitle,
                                   QWidget *beforeContent, QWidget *afterContent,
                                   StateController *controller, QWidget *parent)
    : SwitchMultiBaseDialog({{QStringLiteral("before"), beforeTitle}, {QStringLiteral("after"), afterTitle}},
                            {{QStringLiteral("before"), beforeContent},
                             {QStringLiteral("after"), afterContent}},
                            nullptr, 300, parent)
{
    // The base got a null controller because _multi, a member, is constructed only after it;
    // attaching has to wait until here.
    attach(&_multi);
    if (controller)
        controller->_state = this;
}

void SwitchBaseDialog::refresh(bool before)
{
    // Moving to "before" always counts as going back, so one flag gives both direction and pane.
    // Asking for the pane already shown does nothing.
    _multi.setState(before, before ? QStringLiteral("before") : QStringLiteral("after"));
}

void BaseDialog::keyPressEvent(QKeyEvent *event)
{
    // Other keys keep QDialog's own handling.
    if (!enterPressesFocusedButton(this, event))
        QDialog::keyPressEvent(event);
}
