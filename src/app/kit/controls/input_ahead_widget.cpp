/*
 * Shows a list of suggestions under a line edit and keeps it in step with the field. The list is a
 * child of the window, and an event filter on the field and its ancestors moves, limits and hides
 * it. Typing reaches the subclass through onTextEdited(); showList() then rebuilds the rows from
 * the subclass's current list, and updateVisibility() decides whether they show. A click or Enter
 * ends in selectIndex(). The box is created only once the field is visible inside a window, so
 * box_ must be checked before use.
 */
#include "app/kit/controls/input_ahead_widget.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {
// A suggestion's row: clickable, tinted while picked from the keyboard.
class SuggestionRow : public QWidget {
public:
    // The content becomes a child and is deleted with the row; null gives an empty row. Neither
    // may take the focus: a click would pull it from the field, and the list hides when the field
    // loses it.
    SuggestionRow(QWidget *content, QWidget *parent) : QWidget(parent)
    {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (content) {
            content->setParent(this);
            content->setFocusPolicy(Qt::NoFocus);
            // Clicks land on the row, whatever the content is made of.
            content->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(content);
        }
    }

    bool highlighted = false;
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!highlighted && !underMouse())
            return;
        QPainter p(this);
        p.fillRect(rect(), highlighted ? QColor(0, 0x7A, 0xFF, 40) : QColor(0, 0, 0, 12));
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
};
} // namespace

SuggestionBox::SuggestionBox(QWidget *window) : QFrame(window)
{
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 2);
    scroll_ = new QScrollArea(this);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(true);
    scroll_->viewport()->setPalette(pal);
    content_ = new QWidget;
    content_->setFocusPolicy(Qt::NoFocus);
    content_->setAutoFillBackground(true);
    content_->setPalette(pal);
    column_ = new QVBoxLayout(content_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
    column_->addStretch(1);
    scroll_->setWidget(content_);
    layout->addWidget(scroll_);
    hide();
}

// The box owns what it is given: old rows and separators are deleted, new ones become children of
// content_. A separator after the last row is deleted too: of three separators for three rows, 0
// and 1 stay and 2 goes. The highlight is cleared because its index belonged to the old rows.
void SuggestionBox::setRows(std::vector<QWidget *> rows, std::vector<QWidget *> separators)
{
    for (QWidget *w : rows_)
        delete w;
    for (QWidget *w : separators_)
        delete w;
    rows_.clear();
    separators_.clear();
    highlighted_ = -1;
    // Deleting the widgets already removed their items. What is left is the stretch, which must go
    // or the new rows would land below it.
    while (QLayoutItem *item = column_->takeAt(0))
        delete item;
    for (size_t i = 0; i < rows.size(); ++i) {
        auto *row = new SuggestionRow(rows[i], content_);
        const int index = int(i);
        row->onClick = [this, index] { emit rowClicked(index); };
        column_->addWidget(row);
        rows_.push_back(row);
        // Separators stand only between rows.
        if (i + 1 < rows.size() && i < separators.size() && separators[i]) {
            separators[i]->setParent(content_);
            column_->addWidget(separators[i]);
            separators_.push_back(separators[i]);
        } else if (i < separators.size()) {
            delete separators[i];
        }
    }
    column_->addStretch(1);
    relayout();
}

int SuggestionBox::separatorCount() const
{
    return int(separators_.size());
}

void SuggestionBox::setMaxHeight(double height)
{
    if (height == maxHeight_)
        return;
    maxHeight_ = height;
    relayout();
}

void SuggestionBox::setHighlighted(int index)
{
    if (index < -1 || index >= rowCount())
        return;
    highlighted_ = index;
    for (int i = 0; i < rowCount(); ++i) {
        auto *row = static_cast<SuggestionRow *>(rows_[size_t(i)]);
        row->highlighted = i == index;
        row->update();
    }
    if (index >= 0)
        scroll_->ensureWidgetVisible(rows_[size_t(index)], 0, 0);
}

// The 3 is the layout's top and bottom margin, 1 + 2. Rows 100 high give 103; a limit of 80.6 cuts
// that to 80 and the rest scrolls; a negative limit gives 0. Infinity is handled first because it
// cannot be converted to int.
int SuggestionBox::boxHeight() const
{
    if (rows_.empty())
        return 0;
    const int content = content_->sizeHint().height() + 3;
    if (std::isinf(maxHeight_))
        return content;
    return qMax(0, qMin(content, int(std::floor(maxHeight_))));
}

void SuggestionBox::relayout()
{
    content_->adjustSize();
    resize(width(), boxHeight());
}

void SuggestionBox::paintEvent(QPaintEvent *)
{
    // A surface lifted above the page (elevation 4): a hairline all round,
    // a darker edge below.
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(0, 0, 0, 40));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.fillRect(QRect(0, height() - 2, width(), 2), QColor(0, 0, 0, 50));
}

InputAheadWidgetBase::InputAheadWidgetBase(QPointF offset, QWidget *parent) : QWidget(parent), offset_(offset)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    field_ = new QLineEdit(this);
    layout->addWidget(field_);
    setFocusProxy(field_);
    field_->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText(), so writing a chosen suggestion
    // into the field starts no new search. Typing also lifts an earlier Escape.
    connect(field_, &QLineEdit::textEdited, this, [this] {
        dismissed_ = false;
        onTextEdited();
    });
}

InputAheadWidgetBase::~InputAheadWidgetBase()
{
    // The list lives in the window, not under the field.
    delete box_.data();
}

// Tried after a show and on focus-in; does nothing once the box exists or while the field has no
// window around it to float in.
void InputAheadWidgetBase::createOverlayEntry()
{
    if (box_ || !field_->isVisible())
        return;
    QWidget *window = this->window();
    if (window == this)
        return;
    // The field's size is taken once, here: the list keeps this width.
    fieldSize_ = field_->size();
    box_ = new SuggestionBox(window);
    // place() shifts the list right by offset_.x(), so the same amount comes off its width to keep
    // the right edges level: 300 wide with offset 20 gives 280.
    box_->resize(qMax(0, qRound(fieldSize_.width() - offset_.x())), 0);
    connect(box_, &SuggestionBox::rowClicked, this, [this](int index) { selectIndex(index); });
    watchAncestors();
    showList();
}

// A child gets no move event when its parent moves, so each ancestor up to the window is watched.
// Old filters are removed first, so that a former ancestor is no longer followed.
void InputAheadWidgetBase::watchAncestors()
{
    for (const QPointer<QWidget> &w : watched_)
        if (w)
            w->removeEventFilter(this);
    watched_.clear();
    for (QWidget *w = this; w; w = w->parentWidget()) {
        w->installEventFilter(this);
        watched_.emplace_back(w);
        if (w->isWindow())
            break;
    }
}

void InputAheadWidgetBase::place()
{
    if (!box_)
        return;
    QWidget *window = box_->parentWidget();
    const QPoint topLeft = field_->mapTo(window, QPoint(0, 0));
    box_->move(topLeft.x() + qRound(offset_.x()), topLeft.y() + field_->height() + qRound(offset_.y()));
}

// Decides whether the built list shows. The height is taken afresh because the rows may have
// changed, and raise() puts the list over siblings added to the window since.
void InputAheadWidgetBase::updateVisibility()
{
    if (!box_)
        return;
    const bool show = field_->hasFocus() && field_->isVisible() && !dismissed_ && box_->rowCount() > 0;
    if (show) {
        place();
        box_->resize(box_->width(), box_->boxHeight());
        box_->raise();
        box_->show();
    } else {
        box_->hide();
    }
}

bool InputAheadWidgetBase::suggestionsShown() const
{
    return box_ && box_->isVisible();
}

void InputAheadWidgetBase::showList()
{
    if (!box_)
        return;
    std::vector<QWidget *> rows;
    std::vector<QWidget *> separators;
    const int count = suggestionCount();
    for (int i = 0; i < count; ++i) {
        rows.push_back(buildRow(i));
        separators.push_back(buildSeparator(i));
    }
    box_->setRows(std::move(rows), std::move(separators));
    updateVisibility();
}

// In a window 600 high, a field 40 high at y 100 with offset 10 leaves 600 - 100 - 40 - 10 = 450.
// The result can be negative; boxHeight() clamps it.
double InputAheadWidgetBase::getMaxHeight(std::optional<double> bottomInset) const
{
    if (!box_ || !field_->isVisible())
        return std::numeric_limits<double>::infinity();
    QWidget *window = box_->parentWidget();
    const double top = field_->mapTo(window, QPoint(0, 0)).y();
    return window->height() - top - field_->height() - bottomInset.value_or(0.0) - offset_.y();
}

void InputAheadWidgetBase::changeHeight()
{
    // A desktop window has no on-screen keyboard: the bottom inset is always
    // 0 and steady, so the limit follows at once.
    if (box_)
        box_->setMaxHeight(getMaxHeight(0.0));
    updateVisibility();
}

bool InputAheadWidgetBase::event(QEvent *event)
{
    // The timer has this widget as its context, so it does not fire after the widget is gone.
    // Focus may create the box before then, which createOverlayEntry() checks for.
    if (event->type() == QEvent::Show && !box_) {
        // After the first layout, when the field has its size.
        QTimer::singleShot(0, this, [this] {
            createOverlayEntry();
            changeHeight();
        });
    }
    return QWidget::event(event);
}

bool InputAheadWidgetBase::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == field_) {
        switch (event->type()) {
        case QEvent::FocusIn:
            createOverlayEntry();
            updateVisibility();
            break;
        case QEvent::FocusOut:
        case QEvent::Hide:
            updateVisibility();
            break;
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            // Keys handled below return true and do not reach the line edit; without rows, every
            // key goes on to it.
            if (!box_ || box_->rowCount() == 0)
                break;
            const int count = box_->rowCount();
            switch (key->key()) {
            case Qt::Key_Down:
                dismissed_ = false;
                // The highlight starts at -1, so the first Down picks row 0; with three rows it
                // stops at 2. Down also brings back a list put away by Escape.
                box_->setHighlighted(qMin(box_->highlighted() + 1, count - 1));
                updateVisibility();
                return true;
            case Qt::Key_Up:
                box_->setHighlighted(qMax(box_->highlighted() - 1, 0));
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (suggestionsShown() && box_->highlighted() >= 0) {
                    selectIndex(box_->highlighted());
                    return true;
                }
                break;
            // Taken only while the list is up; otherwise Escape goes on to the field.
            case Qt::Key_Escape:
                if (suggestionsShown()) {
                    dismissed_ = true;
                    updateVisibility();
                    return true;
                }
                break;
            default:
                break;
            }
            break;
        }
        default:
            break;
        }
        return QWidget::eventFilter(watched, event);
    }
    // The field or one of its ancestors moved, or the window changed size.
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        if (box_) {
            place();
            // getMaxHeight() starts from the window's height, so a window resize needs a new
            // limit. changeHeight() ends in updateVisibility() too, so both branches refresh the
            // list.
            if (event->type() == QEvent::Resize && watched == box_->parentWidget())
                changeHeight();
            else
                updateVisibility();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QWidget *plainTextSuggestionRow(const QString &text)
{
    auto *row = new QLabel(text);
    row->setTextFormat(Qt::PlainText);
    row->setContentsMargins(12, 10, 12, 10);
    return row;
}

void writeSuggestionIntoField(const QString &suggestion, QLineEdit *field)
{
    field->setText(suggestion);
    field->setCursorPosition(int(suggestion.size()));
    // For a type-ahead's field, losing the focus also hides the list, through the FocusOut case of
    // its event filter.
    field->clearFocus();
}
