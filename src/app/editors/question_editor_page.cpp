/*
 * Builds the page on which one question is edited and keeps its widgets in step with the draft
 * held by the logic object. An edit in a widget is written to the logic; the logic answers with
 * rowsChanged, which throws the answer rows away and draws them again, or with changed, which
 * updates the parts that stay. Because rows are short-lived, handlers and focus find them by the
 * draft's ids, kept on each row widget as the "rowId" property. Closing and saving both end in the
 * closed signal, and the shared _leaving flag keeps it from being sent twice.
 */
#include "app/editors/question_editor_page.h"

#include "app/editors/editor_media_control.h"
#include "app/editors/point_picture_view.h"
#include "app/editors/question_editor_logic.h"
#include "base/async.h"
#include "questions/question_dirs.h"
#include "questions/question_files.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The button comes back without a parent; the layout it is added to gives it one. The object name
// matters beyond styling, since focusRowControl looks controls up by such names.
QToolButton *pageIconButton(const QString &icon, const QString &tip, int size, const char *name)
{
    auto *button = new QToolButton;
    button->setObjectName(QLatin1String(name));
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(size, size));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QFrame *pageDivider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #D8D8D8;"));
    return line;
}

QLabel *pageHeading(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold; color: #333333;"));
    return label;
}

QLabel *pageHint(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #8E8E93;"));
    return label;
}

QLineEdit *pageField(const QString &text, const QString &placeholder, const char *name)
{
    auto *edit = new QLineEdit(text);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    edit->setFrame(false);
    edit->setStyleSheet(QStringLiteral("font-size: 17px; color: #525452; background: transparent;"));
    return edit;
}

// The object name must be set before this is called, because it becomes the selector: a widget
// named textRow gets " QWidget#textRow { background: white; }". Naming the widget keeps the white
// from being handed down to its labels and fields. The rule is appended, so a style sheet set
// earlier stays. A height of 0 leaves the minimum height alone.
QWidget *pageWhiteRow(QWidget *child, int height = 0)
{
    child->setAutoFillBackground(true);
    child->setStyleSheet(child->styleSheet() + QStringLiteral(" QWidget#") + child->objectName()
                         + QStringLiteral(" { background: white; }"));
    if (height > 0)
        child->setMinimumHeight(height);
    return child;
}

QIcon pageMarkIcon(bool on)
{
    return QIcon(on ? QStringLiteral(":/images/questions/icon_check_on.svg")
                    : QStringLiteral(":/images/questions/icon_check_off.svg"));
}

// The step of a keyboard move of an Order row: Alt+Up or Alt+Down in the
// row's field, Up or Down on its handle; 0 for any other key.
int rowMoveStep(const QKeyEvent &event, bool onHandle)
{
    // The keypad flag is masked out because some platforms, macOS among them, set it for the
    // ordinary arrow keys too. What remains is compared for equality, so Alt+Shift+Up is not a
    // move and gives 0.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::AltModifier && !(onHandle && mods == Qt::NoModifier))
        return 0;
    return event.key() == Qt::Key_Up ? -1 : event.key() == Qt::Key_Down ? 1 : 0;
}

// Moves an Order row with the keyboard from its text field.
class RowMoveKeys : public QObject {
public:
    // The text field is both the parent and the watched object, so the filter is destroyed with
    // the field and needs no removal.
    RowMoveKeys(QObject *parent, std::function<void(int)> move) : QObject(parent), _move(std::move(move)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            // A step of 0 falls through to the field, so plain arrows and typing work as usual.
            // For a move, true is returned so the field does not handle the key as well. The move
            // redraws the rows while this function is still running; that works because
            // rebuildRows deletes old rows later, and this filter with them.
            if (const int step = rowMoveStep(*static_cast<QKeyEvent *>(event), false)) {
                _move(step);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(int)> _move;
};

// The drag handle of an Order row: pressed, dragged and released over
// another row, it moves its row there. It takes the focus too, and Up and
// Down move its row one place.
class EditorDragHandle : public QLabel {
public:
    // The handle has to be a direct child of the row it moves, as parentWidget() is taken to be
    // that row, and the row has to sit in the layout of rows. The container is borrowed, not
    // owned.
    EditorDragHandle(QWidget *rows, std::function<void(int, int)> move, std::function<void(int)> step)
        : _rows(rows), _move(std::move(move)), _step(std::move(step))
    {
        setObjectName(QStringLiteral("dragHandle"));
        setPixmap(QIcon(QStringLiteral(":/images/questions/icon_drag.png")).pixmap(22, 22));
        setCursor(Qt::SizeVerCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QuestionEditorPage::tr("Move"));
        setToolTip(QuestionEditorPage::tr("Move (Alt+Up, Alt+Down)"));
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (const int step = rowMoveStep(*event, true)) {
            _step(step);
            return;
        }
        QLabel::keyPressEvent(event);
    }
    // The frame is the handle's sign of keyboard focus; a plain label draws none, and without it
    // the user could not tell which row Up and Down will move.
    void focusInEvent(QFocusEvent *event) override
    {
        setFrameStyle(QFrame::Box);
        QLabel::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        setFrameStyle(QFrame::NoFrame);
        QLabel::focusOutEvent(event);
    }

    // The row follows the pointer while the handle is held: it takes the
    // place of the row under the pointer at once, and the move is made in
    // the draft when the handle is let go.
    void mousePressEvent(QMouseEvent *event) override
    {
        // Taken, so that the moves and the release come back here wherever
        // they happen.
        event->accept();
        // The starting place is kept because follow() shifts the row during the drag, and the
        // release needs the old index to report the move. The value is -1 if the row is not in the
        // layout, which leaves the drag off.
        if (event->button() == Qt::LeftButton)
            _pressedAt = _rows->layout()->indexOf(parentWidget());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (_pressedAt >= 0 && (event->buttons() & Qt::LeftButton))
            follow(event->position().toPoint());
    }
    // Letting go of another button leaves the drag running. The release point is followed once
    // more, since the pointer may have moved after the last move event. The mark of a running drag
    // is cleared before the move is reported, so the handle is already at rest when the rows are
    // redrawn.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton || _pressedAt < 0)
            return;
        follow(event->position().toPoint());
        const int from = _pressedAt;
        _pressedAt = -1;
        // With rows A B C D, dragging B to the end gives from 1 and to 3, reported as 4, the place
        // after D while B is still counted. Dragging D to second place gives from 3 and to 1,
        // reported unchanged as 1. A row brought back to where it started reports nothing.
        const int to = _rows->layout()->indexOf(parentWidget());
        if (to < 0 || to == from)
            return;
        // Reported as a list view does: below the dragged row, the place
        // counts the dragged row still in it.
        _move(from, to > from ? to + 1 : to);
    }

private:
    // Puts the dragged row where the point (the handle's) lies among the
    // rows; above the first or below the last it goes to that end.
    void follow(const QPoint &at)
    {
        // Only the layout changes here; the draft keeps its order until the release. A layout that
        // is not a box layout, or one without this row, ends the call.
        auto *column = qobject_cast<QBoxLayout *>(_rows->layout());
        QWidget *row = parentWidget();
        const int from = column ? column->indexOf(row) : -1;
        if (from < 0 || column->count() == 0)
            return;
        // The handle lies inside the rows: the point goes up to them.
        const int y = mapTo(_rows, at).y();
        int to = -1;
        // Both edges count as inside, since bottom() is the last pixel row of a widget. The rows
        // are laid out 1 pixel apart: with rows 50 high, the first covers 0 to 49 and the second
        // 51 to 100, so at 50 no row matches and the dragged row stays put.
        for (int i = 0; i < column->count(); ++i) {
            const QWidget *other = column->itemAt(i)->widget();
            if (other && y >= other->geometry().top() && y <= other->geometry().bottom())
                to = i;
        }
        // Reached in a gap between rows or outside them all. Past an end, the row goes to that
        // end, so a drag that overshoots still lands; in a gap, to stays -1.
        if (to < 0) {
            const QWidget *first = column->itemAt(0)->widget();
            const QWidget *last = column->itemAt(column->count() - 1)->widget();
            if (first && y < first->geometry().top())
                to = 0;
            else if (last && y > last->geometry().bottom())
                to = column->count() - 1;
        }
        if (to < 0 || to == from)
            return;
        // Once the row is taken out, the index to is exactly where it must go in to end up there,
        // so no correction is needed in either direction. The layout is activated at once because
        // the next mouse move reads the rows' geometry and the handle's own position; stale values
        // would make the row jump back and forth.
        column->removeWidget(row);
        column->insertWidget(to, row);
        column->activate();
    }

    // Layout index of the row when the left button went down; -1 while no drag is running.
    int _pressedAt = -1;
    QWidget *_rows;
    // Takes the old index and the target place, the latter counted with the dragged row still in
    // the list.
    std::function<void(int, int)> _move;
    // Takes -1 for up and 1 for down.
    std::function<void(int)> _step;
};

// A check box that spans its row and toggles on a click anywhere on it, not
// only on its box and label.
class RowCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    // The button base class asks this when the mouse is pressed and released, so widening the
    // answer to the whole rectangle is enough to make the full row clickable.
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};
} // namespace

// The page takes the logic over as a child, so the logic must not be owned elsewhere and goes when
// the page goes. The question type is read once and decides which widgets exist; _rows, _add and
// _changePicture are made just for some types, which is why refresh and rebuildRows test them for
// null.
QuestionEditorPage::QuestionEditorPage(QuestionEditorLogic *logic, MediaWidgetPorts media, QWidget *parent)
    : QWidget(parent), _logic(logic)
{
    setObjectName(QStringLiteral("questionEditorPage"));
    _logic->setParent(this);
    const QuestionType type = _logic->type();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("editorBar"));
    bar->setFixedHeight(56);
    bar->setStyleSheet(QStringLiteral("#editorBar { background: white; }"));
    auto *barRow = new QHBoxLayout(bar);
    _close = new QToolButton;
    _close->setObjectName(QStringLiteral("closeButton"));
    _close->setText(QStringLiteral("✕"));
    _close->setToolTip(tr("Close"));
    _close->setAutoRaise(true);
    _close->setStyleSheet(QStringLiteral("font-size: 20px; color: #007AFF;"));
    _title = new QLabel(_logic->title());
    _title->setObjectName(QStringLiteral("editorTitle"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    _save = new QToolButton;
    _save->setObjectName(QStringLiteral("saveButton"));
    _save->setText(tr("Save"));
    _save->setAutoRaise(true);
    _save->setStyleSheet(QStringLiteral("font-size: 17px; color: #007AFF; font-weight: bold;"));
    barRow->addWidget(_close);
    barRow->addWidget(_title, 1);
    barRow->addWidget(_save);
    column->addWidget(bar);
    column->addWidget(pageDivider());

    _scroll = new QScrollArea;
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("editorBody"));
    body->setStyleSheet(QStringLiteral("#editorBody { background: #F5F6F9; }"));
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(20, 20, 20, 20);
    bodyColumn->setSpacing(6);
    _scroll->setWidget(body);
    column->addWidget(_scroll, 1);

    _media = new EditorMediaControl(*_logic, std::move(media));
    bodyColumn->addWidget(_media);

    _detail = new QPlainTextEdit(_logic->draft().description);
    _detail->setObjectName(QStringLiteral("detailField"));
    _detail->setPlaceholderText(tr("Please input question detail."));
    _detail->setFixedHeight(130);
    _detail->setFrameShape(QFrame::NoFrame);
    _detail->setStyleSheet(QStringLiteral("background: white; font-size: 17px;"));
    bodyColumn->addWidget(_detail);
    bodyColumn->addWidget(pageDivider());
    // This signal also fires when the text is set from code, so refresh has to block it while it
    // copies the draft into the field.
    connect(_detail, &QPlainTextEdit::textChanged, this, [this] { _logic->setDescription(_detail->toPlainText()); });

    if (_logic->draft().hasRequiredSetting()) {
        _required = new RowCheckBox(tr("Require the answer"));
        _required->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        _required->setMinimumHeight(36);
        _required->setCursor(Qt::PointingHandCursor);
        _required->setObjectName(QStringLiteral("requiredCheckBox"));
        // Set before the signal is connected, so that showing the stored value is not taken for an
        // edit by the user.
        _required->setChecked(_logic->draft().answerRequired);
        connect(_required, &QCheckBox::toggled, this, [this](bool on) { _logic->setAnswerRequired(on); });
        bodyColumn->addWidget(_required);
        bodyColumn->addWidget(pageDivider());
    }

    // Scale, FreeText and Selective fall to the default and get no heading; the hint for Selective
    // is added further down, beneath its rows.
    switch (type) {
    case QuestionType::Select:
    case QuestionType::SelPic:
        bodyColumn->addWidget(pageHeading(tr("Answer")));
        bodyColumn->addWidget(pageHint(tr("Each line is a canddiate answer. Select the checkbox for the correct answer.")));
        break;
    case QuestionType::Connect:
        bodyColumn->addWidget(pageHeading(tr("Answer")));
        bodyColumn->addWidget(pageHint(tr("Each line is a canddiate answer.")));
        break;
    case QuestionType::Order:
        bodyColumn->addWidget(pageHeading(tr("Answer")));
        bodyColumn->addWidget(pageHint(tr("Please set the answers in the correct order from the top.")));
        break;
    case QuestionType::FillBlank:
        bodyColumn->addWidget(pageHeading(tr("Answer")));
        bodyColumn->addWidget(pageHint(tr("You can create a fill-blank question by clicking Add blank and correct answer "
                                      "input fields button.\nThe part where the number is enclosed in Half-width "
                                      "double brackets is the fill-blank answer column.")));
        break;
    case QuestionType::Point: {
        bodyColumn->addWidget(pageHeading(tr("Answer")));
        auto *pictureRow = new QHBoxLayout;
        auto *picture = new PointPictureView(*_logic);
        pictureRow->addWidget(picture, 1);
        // Offered once there is a picture to change; before that the
        // placeholder itself picks one.
        _changePicture = new QPushButton(tr("Change picture"));
        _changePicture->setObjectName(QStringLiteral("changePictureButton"));
        _changePicture->setFlat(true);
        _changePicture->setStyleSheet(QStringLiteral("color: #007AFF;"));
        _changePicture->setVisible(!_logic->draft().picture.size.isEmpty());
        connect(_changePicture, &QPushButton::clicked, this, [this] { fireAndForget(_logic->pickPointPicture()); });
        pictureRow->addWidget(_changePicture, 0, Qt::AlignTop);
        bodyColumn->addLayout(pictureRow);
        bodyColumn->addWidget(pageHint(tr("Please tap on the picture to add a pin. The correct answer is shown with a "
                                      "green pin.")));
        break;
    }
    default:
        break;
    }
    // Scale and FreeText have no answer rows, so _rows, _rowsColumn and _add are not created for
    // them.
    if (type != QuestionType::Scale && type != QuestionType::FreeText) {
        bodyColumn->addWidget(pageDivider());
        _rows = new QWidget;
        _rows->setObjectName(QStringLiteral("editorRows"));
        _rowsColumn = new QVBoxLayout(_rows);
        _rowsColumn->setContentsMargins(0, 0, 0, 0);
        _rowsColumn->setSpacing(1);
        // For FillBlank the add button stands above the rows, for the other types below them.
        // Point gets no add button, as its pins are placed by tapping the picture.
        if (type == QuestionType::FillBlank) {
            _add = new QPushButton(tr("Add blank and correct answer input fields"));
            bodyColumn->addWidget(_add);
        }
        bodyColumn->addWidget(_rows);
        if (type != QuestionType::FillBlank && type != QuestionType::Point) {
            _add = new QPushButton(tr("Add candidate answer"));
            bodyColumn->addWidget(_add);
        }
        if (_add) {
            _add->setObjectName(QStringLiteral("addButton"));
            _add->setFlat(true);
            _add->setStyleSheet(QStringLiteral("text-align: left; color: #007AFF; font-size: 17px; background: white; "
                                               "padding: 12px;"));
            // One button serves all these types, so the kind of row to add is chosen at the click.
            // The default covers the types with plain text rows: Select, Selective and Order.
            // Adding a picture is started without waiting for it, because a click handler cannot
            // suspend.
            connect(_add, &QPushButton::clicked, this, [this] {
                switch (_logic->type()) {
                case QuestionType::Connect:
                    _logic->addPair();
                    break;
                case QuestionType::FillBlank:
                    _logic->addBlank();
                    break;
                case QuestionType::SelPic:
                    fireAndForget(_logic->addPicture());
                    break;
                default:
                    _logic->addTextRow();
                    break;
                }
            });
        }
    }
    if (type == QuestionType::Selective) {
        bodyColumn->addWidget(pageHint(tr("Each line is a canddiate answer. You can set it as the initial value by "
                                      "selecting the check box.")));
        auto *typeRow = new QHBoxLayout;
        typeRow->addWidget(new QLabel(tr("Type")));
        _subtype = new QComboBox;
        _subtype->setObjectName(QStringLiteral("subtypeBox"));
        // The visible text is translated, while the item data is the fixed value stored in the
        // draft. Lookups and writes go through the data, so they do not depend on the language.
        _subtype->addItem(tr("Radio Button"), QStringLiteral("Radio"));
        _subtype->addItem(tr("CheckBox"), QStringLiteral("CheckBox"));
        _subtype->addItem(tr("Drop Down"), QStringLiteral("DropDown"));
        const int current = _subtype->findData(_logic->draft().subtype);
        if (current < 0)
            // A stored subtype of none of the three stays until one is chosen.
            _subtype->addItem(QString(), _logic->draft().subtype);
        // For a stored value that is none of the three, findData gives -1, a fourth entry with
        // empty text was appended, and count() - 1 selects it at index 3. Picking index 0 instead
        // would show a type the question does not have.
        _subtype->setCurrentIndex(current < 0 ? _subtype->count() - 1 : current);
        // activated is sent for a choice made by the user and not for setCurrentIndex, so opening
        // the page does not write the subtype back.
        connect(_subtype, &QComboBox::activated, this,
                [this](int index) { _logic->setSubtype(_subtype->itemData(index).toString()); });
        typeRow->addWidget(_subtype, 1);
        bodyColumn->addLayout(typeRow);
    }
    bodyColumn->addStretch(1);

    connect(_close, &QToolButton::clicked, this, &QuestionEditorPage::close);
    connect(_save, &QToolButton::clicked, this, [this] { fireAndForget(save()); });
    connect(_logic, &QuestionEditorLogic::rowsChanged, this, &QuestionEditorPage::rebuildRows);
    connect(_logic, &QuestionEditorLogic::changed, this, &QuestionEditorPage::refresh);
    rebuildRows();
    // Needed for Scale and FreeText, where rebuildRows returns before its own call to refresh. For
    // the other types it merely repeats that call.
    refresh();
}

// This hides QWidget::close, which is not virtual, so a call through a QWidget pointer would not
// come here. While the logic is busy the request is dropped, not queued, and the user has to press
// again. The signal comes last, since a receiver may get rid of the page; false says that it was
// left without a save.
void QuestionEditorPage::close()
{
    if (_logic->busy() || _leaving)
        return;
    _leaving = true;
    _logic->leavePage();
    emit closed(false);
}

// The page can be destroyed while the save is awaited, so after that point members are reached
// only through the guarded pointer. If the page was already being left, closed has been sent and
// is not sent again. When nothing was stored, the page stays open with the draft as it is.
QCoro::Task<> QuestionEditorPage::save()
{
    QPointer<QuestionEditorPage> self(this);
    const bool stored = co_await _logic->save();
    if (stored && self && !self->_leaving) {
        self->_leaving = true;
        emit self->closed(true);
    }
}

// Brings the lasting widgets in line with the draft. The marks in the rows are not handled here;
// they listen to the changed signal themselves.
void QuestionEditorPage::refresh()
{
    const QuestionEditorDraft &draft = _logic->draft();
    _save->setEnabled(!_logic->saving());
    if (_changePicture)
        _changePicture->setVisible(!draft.picture.size.isEmpty());
    // The comparison comes first because setPlainText drops the cursor position and the undo
    // history. While the user types, the draft already holds the same text and the field is left
    // untouched.
    if (_detail->toPlainText() != draft.description) {
        // A marker appended by the add-blank button: the cursor goes to the end.
        const QSignalBlocker block(_detail);
        // The signals are blocked here, so the text just read from the draft is not sent back to
        // the logic as a new edit.
        _detail->setPlainText(draft.description);
        _detail->moveCursor(QTextCursor::End);
    }
    if (!_add)
        return;
    // Each kind of answer list decides for itself whether it has room for more; when it has not,
    // the button is hidden rather than greyed out.
    bool canAdd = true;
    switch (draft.type) {
    case QuestionType::Connect:
        canAdd = draft.pairs.canAdd();
        break;
    case QuestionType::FillBlank:
        canAdd = draft.blanks.canAdd();
        break;
    case QuestionType::SelPic:
        canAdd = draft.pictures.canAdd();
        break;
    default:
        canAdd = draft.textRows.canAdd();
        break;
    }
    _add->setVisible(canAdd);
}

// Used after a move, when the control that had the focus belongs to a row that has been replaced.
// The new row is found by its id and the control in it by object name. An id that is no longer
// there changes nothing. It may be called only for types that have rows, as _rowsColumn is used
// unchecked.
void QuestionEditorPage::focusRowControl(const QString &id, const char *control)
{
    for (int i = 0; i < _rowsColumn->count(); ++i) {
        QWidget *row = _rowsColumn->itemAt(i)->widget();
        if (!row || row->property("rowId").toString() != id)
            continue;
        if (auto *target = row->findChild<QWidget *>(QLatin1String(control)))
            target->setFocus(Qt::ShortcutFocusReason);
        _scroll->ensureWidgetVisible(row);
        return;
    }
}

// Draws every row anew from the draft, in the draft's order, instead of patching single rows.
// Focus and cursor inside the rows are lost by this, so a caller that wants to keep the focus
// restores it afterwards with focusRowControl.
void QuestionEditorPage::rebuildRows()
{
    if (!_rows)
        return;
    // takeAt hands over the layout item but leaves the widget alone, so the two are disposed of
    // separately: the item at once, the widget later.
    while (QLayoutItem *item = _rowsColumn->takeAt(0)) {
        // A row may be the sender of the change (its delete button): it
        // leaves the page now and is deleted once its signal has returned.
        if (QWidget *row = item->widget()) {
            row->hide();
            row->setParent(nullptr);
            row->deleteLater();
        }
        delete item;
    }
    // The loops below walk the draft's own lists by reference, so the functions that build a row
    // may read the draft but must not change it. That is why they set initial values before
    // connecting their signals.
    const QuestionEditorDraft &draft = _logic->draft();
    switch (draft.type) {
    case QuestionType::Connect:
        for (const ConnectQuestionAnswer &pair : draft.pairs.pairs)
            _rowsColumn->addWidget(pairRow(pair.id));
        break;
    case QuestionType::FillBlank:
        for (const FillBlankQuestionAnswer &blank : draft.blanks.blanks)
            _rowsColumn->addWidget(blankItem(blank.id));
        break;
    case QuestionType::SelPic:
        for (const SelectPicQuestionAnswer &row : draft.pictures.rows)
            _rowsColumn->addWidget(pictureRow(row.id));
        break;
    case QuestionType::Point:
        for (const PointQuestionAnswer &pin : draft.pins.pins)
            _rowsColumn->addWidget(pinRow(pin.id));
        break;
    default:
        for (const TextAnswerRow &row : draft.textRows.rows)
            _rowsColumn->addWidget(textRow(row.id));
        break;
    }
    refresh();
}

// The id must name a row that is in the draft, as it does when called from rebuildRows, because
// the result of find is used without a test. The handlers keep the id and not the pointer, which
// may not outlive a change to the list.
QWidget *QuestionEditorPage::textRow(const QString &id)
{
    const TextAnswerRow *row = _logic->draft().textRows.find(id);
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("textRow"));
    widget->setProperty("rowId", id);
    pageWhiteRow(widget, 50);
    auto *line = new QHBoxLayout(widget);
    auto *remove = pageIconButton(QStringLiteral(":/images/questions/icon_delete.png"), tr("Delete"), 16, "deleteRow");
    connect(remove, &QToolButton::clicked, this, [this, id] { _logic->removeTextRow(id); });
    line->addWidget(remove);
    auto *edit = pageField(row->text, tr("Please tap and enter text."), "rowField");
    // textEdited reports typing by the user and not text set from code, so filling the field does
    // not come back as an edit.
    connect(edit, &QLineEdit::textEdited, this, [this, id](const QString &text) { _logic->editTextRow(id, text); });
    line->addWidget(edit, 1);
    const QuestionType type = _logic->type();
    // In an Order question the sequence is itself the answer, so its rows carry a drag handle
    // where the other types have a mark for the correct answer.
    if (type == QuestionType::Order) {
        // The rows are built anew after a move: the focus follows the moved
        // row to the same control.
        auto step = [this, id](const char *control) {
            return [this, id, control](int by) {
                // The move replaces the row, and with it the object that holds this very function.
                // Its captures can still be read on the next line because the old row is deleted
                // later. The control name is a string literal, so the stored pointer stays valid.
                _logic->moveTextRow(id, by);
                focusRowControl(id, control);
            };
        };
        // After Alt+Up or Alt+Down the focus returns to the field, and after a step made on the
        // handle to the handle, so the key can be pressed repeatedly to move the same row further.
        // A drag goes through reorderTextRow and does not restore the focus.
        edit->installEventFilter(new RowMoveKeys(edit, step("rowField")));
        line->addWidget(new EditorDragHandle(_rows, [this](int from, int to) { _logic->reorderTextRow(from, to); },
                                             step("dragHandle")));
    } else {
        auto *mark = pageIconButton(QString(), tr("Correct"), 22, "rowMark");
        // Radio, DropDown and an unknown stored subtype get round marks; CheckBox and the Select
        // type get the tick icons. The value is fixed when the row is built, so another subtype
        // shows once the rows are drawn again.
        const bool round = type == QuestionType::Selective && _logic->draft().subtype != QStringLiteral("CheckBox");
        // The row is looked up by id on each call, so a row already gone from the draft is shown
        // as unmarked instead of being read through a dead pointer.
        auto show = [this, mark, id, round] {
            const TextAnswerRow *current = _logic->draft().textRows.find(id);
            const bool on = current && current->correct;
            if (round)
                mark->setIcon(QIcon(on ? QStringLiteral(":/images/questions/selected.png")
                                       : QStringLiteral(":/images/questions/unselected.png")));
            else
                mark->setIcon(pageMarkIcon(on));
            // A checkable button flips itself when clicked, which need not be what the logic
            // decides. Setting it from the draft puts it right, and since setChecked does not send
            // clicked, no loop arises.
            mark->setChecked(on);
        };
        mark->setCheckable(true);
        show();
        // The mark is the context object, so the connection ends when the mark is destroyed and
        // the function does not touch a deleted button.
        connect(_logic, &QuestionEditorLogic::changed, mark, show);
        connect(mark, &QToolButton::clicked, this, [this, id] { _logic->pressTextRowMark(id); });
        line->addWidget(mark);
    }
    return widget;
}

QWidget *QuestionEditorPage::pairRow(const QString &id)
{
    // Works on a copy; an id that is not found leaves the default values in it.
    ConnectQuestionAnswer pair;
    for (const ConnectQuestionAnswer &candidate : _logic->draft().pairs.pairs)
        if (candidate.id == id)
            pair = candidate;
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("pairRow"));
    widget->setProperty("rowId", id);
    auto *column = new QVBoxLayout(widget);
    auto *head = new QHBoxLayout;
    head->addWidget(pageHeading(tr("Correct paired answer")), 1);
    auto *remove = pageIconButton(QStringLiteral(":/images/questions/icon_delete.png"), tr("Delete"), 16, "deleteRow");
    connect(remove, &QToolButton::clicked, this, [this, id] { _logic->removePair(id); });
    head->addWidget(remove);
    column->addLayout(head);
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("pairCard"));
    pageWhiteRow(card);
    auto *cardColumn = new QVBoxLayout(card);
    auto *left = pageField(pair.left, tr("Please tap and enter text."), "leftField");
    auto *right = pageField(pair.right, tr("Please tap and enter text."), "rightField");
    auto *leftRow = new QHBoxLayout;
    auto *leftMark = new QLabel(QStringLiteral("●"));
    leftMark->setStyleSheet(QStringLiteral("color: #1578E2;"));
    leftRow->addWidget(leftMark);
    leftRow->addWidget(left, 1);
    auto *rightRow = new QHBoxLayout;
    auto *rightMark = new QLabel(QStringLiteral("■"));
    rightMark->setStyleSheet(QStringLiteral("color: #2EAE4F;"));
    rightRow->addWidget(rightMark);
    rightRow->addWidget(right, 1);
    cardColumn->addLayout(leftRow);
    cardColumn->addWidget(pageDivider());
    cardColumn->addLayout(rightRow);
    column->addWidget(card);
    // editPair takes both sides at once, so typing in either field sends the text of both. The two
    // fields belong to the same row and are destroyed together, so neither handler outlives the
    // other field.
    auto write = [this, id, left, right] { _logic->editPair(id, left->text(), right->text()); };
    connect(left, &QLineEdit::textEdited, this, write);
    connect(right, &QLineEdit::textEdited, this, write);
    return widget;
}

// One blank can have several correct values, each with a field of its own. An edit therefore needs
// two ids, the blank's and the value's.
QWidget *QuestionEditorPage::blankItem(const QString &id)
{
    FillBlankQuestionAnswer blank;
    for (const FillBlankQuestionAnswer &candidate : _logic->draft().blanks.blanks)
        if (candidate.id == id)
            blank = candidate;
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("blankItem"));
    widget->setProperty("rowId", id);
    auto *column = new QVBoxLayout(widget);
    auto *title = new QLabel(tr("Input %1").arg(FillBlankQuestionAnswerList::marker(blank.number)));
    title->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: bold;"));
    column->addWidget(title);
    for (const FillBlankValue &value : blank.values) {
        auto *edit = pageField(value.value, tr("Please input correct answer"), "valueField");
        // The style from pageField ends with a semicolon, so declarations can be added directly.
        // The later background wins, turning the transparent field white.
        edit->setStyleSheet(edit->styleSheet() + QStringLiteral(" background: white; padding: 6px;"));
        // Copied out because value refers into the local copy of the blank, which is gone by the
        // time the user types.
        const QString valueId = value.id;
        connect(edit, &QLineEdit::textEdited, this,
                [this, id, valueId](const QString &text) { _logic->editBlankValue(id, valueId, text); });
        column->addWidget(edit);
    }
    auto *more = new QPushButton(tr("Add value input field"));
    more->setObjectName(QStringLiteral("addValueButton"));
    more->setFlat(true);
    more->setStyleSheet(QStringLiteral("text-align: left; color: #007AFF;"));
    connect(more, &QPushButton::clicked, this, [this, id] { _logic->addBlankValue(id); });
    column->addWidget(more);
    return widget;
}

QWidget *QuestionEditorPage::pictureRow(const QString &id)
{
    SelectPicQuestionAnswer row;
    for (const SelectPicQuestionAnswer &candidate : _logic->draft().pictures.rows)
        if (candidate.id == id)
            row = candidate;
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("pictureRow"));
    widget->setProperty("rowId", id);
    pageWhiteRow(widget, 80);
    auto *line = new QHBoxLayout(widget);
    auto *remove = pageIconButton(QStringLiteral(":/images/questions/icon_delete.png"), tr("Delete"), 16, "deleteRow");
    connect(remove, &QToolButton::clicked, this, [this, id] { _logic->removePicture(id); });
    line->addWidget(remove);
    auto *thumbnail = new QLabel;
    thumbnail->setObjectName(QStringLiteral("pictureThumbnail"));
    thumbnail->setFixedSize(70, 70);
    thumbnail->setAlignment(Qt::AlignCenter);
    thumbnail->setStyleSheet(QStringLiteral("border: 1px solid black;"));
    QString path;
    // An image in the temporary folder takes precedence; otherwise, when an existing question is
    // being edited, the file comes from that question's folder. If neither applies, the path stays
    // empty and the box is drawn without a picture. Catching everything here means that a bad file
    // name costs the thumbnail and not the whole page.
    try {
        if (!row.tempImagePath.isEmpty()) {
            path = QuestionFiles::pathInside(QuestionDirs::questionTempDir().path(), row.tempImagePath, "picture");
        } else if (_logic->draft().editing) {
            // A throwaway Answer is filled with just the file name, so that the path is worked out
            // by the same function that answers use.
            Answer answer;
            answer.imageFileName = row.imageFileName;
            path = answer.imageFilePath(_logic->draft().editing->baseDirPath()).value_or(QString());
        }
    } catch (...) {
        // A name that leaves its folder shows no picture.
        path.clear();
    }
    // The label is 70 by 70 with a border of 1 pixel on each side, which leaves 70 - 2 = 68 for
    // the picture.
    if (!path.isEmpty())
        showPictureScaled(thumbnail, path, QSize(68, 68), false);
    line->addWidget(thumbnail);
    auto *edit = pageField(row.text, tr("Please tap and enter text."), "rowField");
    connect(edit, &QLineEdit::textEdited, this, [this, id](const QString &text) { _logic->editPicture(id, text); });
    line->addWidget(edit, 1);
    auto *mark = pageIconButton(QString(), tr("Correct"), 22, "rowMark");
    mark->setCheckable(true);
    auto show = [this, mark, id] {
        bool on = false;
        for (const SelectPicQuestionAnswer &candidate : _logic->draft().pictures.rows)
            if (candidate.id == id)
                on = candidate.correct;
        mark->setIcon(pageMarkIcon(on));
        mark->setChecked(on);
    };
    show();
    connect(_logic, &QuestionEditorLogic::changed, mark, show);
    // The button has already flipped when clicked is sent, so isChecked() is the state the user
    // asked for. Text rows differ: they pass only the id and leave the new state to the logic.
    connect(mark, &QToolButton::clicked, this, [this, id, mark] { _logic->setPictureCorrect(id, mark->isChecked()); });
    line->addWidget(mark);
    return widget;
}

QWidget *QuestionEditorPage::pinRow(const QString &id)
{
    PointQuestionAnswer pin;
    for (const PointQuestionAnswer &candidate : _logic->draft().pins.pins)
        if (candidate.id == id)
            pin = candidate;
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("pinRow"));
    widget->setProperty("rowId", id);
    pageWhiteRow(widget);
    auto *column = new QVBoxLayout(widget);
    auto *head = new QHBoxLayout;
    auto *letter = new QLabel(pin.label);
    letter->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: bold;"));
    head->addWidget(letter, 1);
    auto *remove = pageIconButton(QStringLiteral(":/images/questions/icon_delete.png"), tr("Delete"), 16, "deleteRow");
    connect(remove, &QToolButton::clicked, this, [this, id] { _logic->removePin(id); });
    head->addWidget(remove);
    column->addLayout(head);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(tr("Title")));
    auto *title = pageField(pin.title, QString(), "pinTitleField");
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto *correct = new QCheckBox(tr("Correct Answer"));
    correct->setObjectName(QStringLiteral("pinCorrectBox"));
    correct->setChecked(pin.correct);
    column->addWidget(correct);
    // The title is written back when the focus leaves the field, and by a
    // Save pressed while it still has it.
    QPointer<QLineEdit> guard(title);
    // An empty optional leaves that part of the pin as it is: this call changes the title alone,
    // the one for the check box the correct flag alone. The guarded pointer turns a call after the
    // field is gone into nothing.
    auto commit = [this, id, guard] {
        if (guard)
            _logic->editPin(id, std::nullopt, guard->text());
    };
    connect(title, &QLineEdit::editingFinished, this, commit);
    connect(correct, &QCheckBox::toggled, this, [this, id, commit](bool on) {
        // The typed title is stored before the flag, so that if the rows are redrawn because of
        // the second call, they show the new title and not the older one from the draft.
        commit();
        _logic->editPin(id, on, std::nullopt);
    });
    // Each pin row sets this again and the last one stays. That does no harm, as the function uses
    // nothing of its own row and goes through the title fields of all pins.
    _logic->commitPending = [this] {
        for (QLineEdit *edit : _rows->findChildren<QLineEdit *>(QStringLiteral("pinTitleField"))) {
            // Rows of an earlier drawing still waiting to be deleted.
            if (_rowsColumn->indexOf(edit->parentWidget()) < 0)
                continue;
            // Layouts are not widgets, so although the field sits in a nested layout, its parent
            // is the pin row itself, and that is where the id is kept.
            const QString pinId = edit->parentWidget()->property("rowId").toString();
            _logic->editPin(pinId, std::nullopt, edit->text());
        }
    };
    return widget;
}
