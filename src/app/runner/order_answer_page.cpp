/*
 * Rows turn a drag of the handle or a key press into a call on the page, passing the index they
 * were built with. The page changes its list, copies the list into the answer state and then
 * replaces all rows, so an index is fixed for a row's life and is right until the next move. Drop
 * positions are compared with the rows' geometry, so the layout must be applied before a drop is
 * judged.
 */
#include "app/runner/order_answer_page.h"
#include "runner/answer_states/order_question_exec_result.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>

// ---------------------------------------------------------------- row

OrderAnswerRow::OrderAnswerRow(ExecOrderQuestionsPage *page, int index, const QString &text)
    : _page(page), _index(index), _text(text)
{
    setObjectName(QStringLiteral("orderRow"));
    setFixedHeight(56);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("#orderRow{background:white;border:1px solid transparent;border-radius:12px;}"
                                 "#orderRow:focus{border:1px solid #007AFF;}"));
    setToolTip(tr("Drag the handle, or press Alt+Up or Alt+Down, to move the item"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 0, 28, 0);
    row->setSpacing(0);
    _label = new QLabel;
    _label->setObjectName(QStringLiteral("orderText"));
    _label->setTextFormat(Qt::PlainText);
    _label->setStyleSheet(QStringLiteral("color:black;font-size:17px;border:none;background:transparent;"));
    // With the Ignored policy the text's own width does not count in the layout, so a long item
    // cannot widen the card; the label takes what is left beside the handle.
    _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_label, 1);
    row->addSpacing(38);
    _handle = new QLabel;
    _handle->setObjectName(QStringLiteral("orderHandle"));
    _handle->setFixedSize(22, 22);
    _handle->setPixmap(QIcon(QStringLiteral(":/images/questions/icon_drag.png")).pixmap(22, 22));
    _handle->setStyleSheet(QStringLiteral("border:none;background:transparent;"));
    _handle->setCursor(Qt::SizeVerCursor);
    _handle->installEventFilter(this);
    row->addWidget(_handle);
    elide();
}

// The card has a fixed height for one line, so line breaks become spaces before the text is cut.
// The constructor runs this before the layout has given the label its width; resizeEvent then
// repeats it at the real one.
void OrderAnswerRow::elide()
{
    QString line = _text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    _label->setText(_label->fontMetrics().elidedText(line, Qt::ElideRight, qMax(40, _label->width())));
}

void OrderAnswerRow::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    elide();
}

bool OrderAnswerRow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != _handle)
        return QFrame::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        // Another button leaves _dragging false, and the press then goes on to the handle as
        // usual.
        _dragging = static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
        if (_dragging)
            setFocus(Qt::MouseFocusReason);
        return _dragging;
    }
    if (event->type() == QEvent::MouseButtonRelease && _dragging) {
        _dragging = false;
        // The rows' geometry is in the list area's coordinates, so the release point is mapped
        // there first. A release above the cards gives place 0, one below them the number of rows.
        const QPoint at = _handle->mapTo(_page->listArea(), static_cast<QMouseEvent *>(event)->position().toPoint());
        const int place = _page->dropPlace(at.y());
        // The page rebuilds its rows: this row is gone after the call.
        _page->reorder(_index, place);
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

void OrderAnswerRow::keyPressEvent(QKeyEvent *event)
{
    const bool move = event->modifiers() & Qt::AltModifier;
    if (event->key() == Qt::Key_Up && move) {
        _page->moveUp(_index);
        return;
    }
    if (event->key() == Qt::Key_Down && move) {
        _page->moveDown(_index);
        return;
    }
    const auto &rows = _page->rows();
    // On the first card Up falls through to the base class, as Down does on the last, so the focus
    // does not wrap round.
    if (event->key() == Qt::Key_Up && _index > 0) {
        rows[size_t(_index - 1)]->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (event->key() == Qt::Key_Down && _index + 1 < int(rows.size())) {
        rows[size_t(_index + 1)]->setFocus(Qt::OtherFocusReason);
        return;
    }
    QFrame::keyPressEvent(event);
}

// ---------------------------------------------------------------- page

ExecOrderQuestionsPage::ExecOrderQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent)
    : AbstractExecQuestionPage(logic, model, parent)
{
    // If the state is of another type the list stays empty and the page shows no cards.
    if (auto order = std::dynamic_pointer_cast<OrderQuestionExecResult>(state()))
        _list = OrderAnswerList(order->resluts);
    _area = new QWidget;
    _area->setObjectName(QStringLiteral("orderList"));
    _layout = new QVBoxLayout(_area);
    _layout->setContentsMargins(0, 0, 0, 10);
    _layout->setSpacing(4);
    setAnswerArea(_area);
    rebuildRows(-1);
}

void ExecOrderQuestionsPage::rebuildRows(int focus)
{
    for (OrderAnswerRow *row : _rows) {
        _layout->removeWidget(row);
        row->hide();
        // A move is called from the event handler of one of these rows, so the rows must outlive
        // that handler; they are hidden now and deleted later by the event loop.
        row->deleteLater();
    }
    _rows.clear();
    const std::vector<Answer> &entries = _list.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        auto *row = new OrderAnswerRow(this, int(i), entries[i].value.value_or(QString()));
        _layout->addWidget(row);
        // A child added to an area already on screen is not shown at once, and a hidden row could
        // not take the focus at the end of this method.
        row->show();
        _rows.push_back(row);
    }
    // Gives the new rows their geometry now instead of at the next pass of the event loop, since
    // dropPlace reads it.
    _layout->activate();
    // Tab follows the cards top to bottom.
    for (size_t i = 1; i < _rows.size(); ++i)
        setTabOrder(_rows[i - 1], _rows[i]);
    if (focus >= 0 && focus < int(_rows.size()))
        _rows[size_t(focus)]->setFocus(Qt::OtherFocusReason);
}

// With three 56-high cards at tops 0, 60 and 120 the middles are 27, 87 and 147, so a drop at 100
// gives 2 and one at 150 gives 3.
int ExecOrderQuestionsPage::dropPlace(int y) const
{
    // Before the first card whose middle lies below the drop.
    for (size_t i = 0; i < _rows.size(); ++i)
        if (y < _rows[i]->geometry().center().y())
            return int(i);
    return int(_rows.size());
}

// The place counts the dragged card itself, so a move down lands one lower in number: from 0 to
// place 2 the card ends at 1, while from 2 to place 0 it ends at 0.
void ExecOrderQuestionsPage::reorder(int oldIndex, int newIndex)
{
    if (oldIndex < 0 || oldIndex >= _list.count())
        return;
    _list.reorder(oldIndex, newIndex);
    writeAnswer();
    // Where the moved entry now stands.
    const int landed = std::clamp(oldIndex < newIndex ? newIndex - 1 : newIndex, 0, _list.count() - 1);
    rebuildRows(landed);
}

// When the list refuses the move, nothing is written and the rows, with their focus, stay as they
// are.
void ExecOrderQuestionsPage::moveUp(int index)
{
    if (!_list.moveUp(index))
        return;
    writeAnswer();
    rebuildRows(index - 1);
}

void ExecOrderQuestionsPage::moveDown(int index)
{
    if (!_list.moveDown(index))
        return;
    writeAnswer();
    rebuildRows(index + 1);
}

void ExecOrderQuestionsPage::writeAnswer()
{
    if (auto order = std::dynamic_pointer_cast<OrderQuestionExecResult>(state()))
        order->resluts = _list.toAnswerList();
}
