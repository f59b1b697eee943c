/*
 * Lets the user reorder rows with the mouse or keyboard while the row data stays with the owner of
 * `onReorder`. A press on the handle stores the row in `_dragRow`, a mouse move that reaches
 * another row calls moveRow() at once, and the release clears it; -1 means no drag. setEditMode()
 * passes the mode to the delegate and opens the points fields, so it has to run after the model
 * holds the new rows.
 */
#include "app/studio/bookpage/question_book_question_view.h"

#include "app/studio/books/question_book_card_delegate.h"
#include "app/studio/bookpage/question_book_question_model.h"
#include "app/studio/home/studio_style.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

QuestionBookQuestionView::QuestionBookQuestionView(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("questionBookList"));
    _delegate = new QuestionBookCardDelegate(this);
    setItemDelegate(_delegate);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setResizeMode(QListView::Adjust);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, StudioStyle::pageBackground);
    palette.setColor(QPalette::Window, StudioStyle::pageBackground);
    setPalette(palette);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(palette);
}

QRect QuestionBookQuestionView::cellRect(int row) const { return visualRect(model()->index(row, 0)); }

void QuestionBookQuestionView::setEditMode(bool edit)
{
    _edit = edit;
    _delegate->setEditMode(edit);
    _dragRow = -1;
    openFields();
    viewport()->update();
}

void QuestionBookQuestionView::openFields()
{
    QAbstractItemModel *rows = model();
    if (!rows || !_edit)
        return;
    for (int row = 0; row < rows->rowCount(); ++row) {
        const QModelIndex index = rows->index(row, 0);
        // The check keeps fields that are already open, with their text and cursor, when this runs
        // again without a reset.
        if (index.data(QuestionBookQuestionModel::ShowsPointsRole).toBool() && !isPersistentEditorOpen(index))
            openPersistentEditor(index);
    }
}

void QuestionBookQuestionView::moveRow(int from, int to)
{
    if (onReorder)
        onReorder(from, to);
}

void QuestionBookQuestionView::mousePressEvent(QMouseEvent *event)
{
    // A tap on a card takes the keyboard focus away from a points field.
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (_edit && event->button() == Qt::LeftButton && index.isValid()
        && QuestionBookCardDelegate::handleRect(visualRect(index)).adjusted(-8, -8, 8, 8).contains(event->position().toPoint())) {
        _dragRow = index.row();
        setCurrentIndex(index);
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void QuestionBookQuestionView::mouseMoveEvent(QMouseEvent *event)
{
    if (_dragRow < 0) {
        QListView::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    // Probing at the middle of the width lets the pointer stray sideways off the list during a
    // drag.
    int row = indexAt(QPoint(viewport()->width() / 2, pos.y())).row();
    // Where no row lies at that height, a pointer above the viewport counts as the first row,
    // otherwise as the last; an empty list gives -1 and moves nothing.
    if (row < 0 && model())
        row = pos.y() < 0 ? 0 : model()->rowCount() - 1;
    if (row >= 0 && row != _dragRow) {
        const int from = _dragRow;
        // The dragged row now lives at the new position, so the next move starts there: a drag
        // from 1 over 2 to 3 calls (1, 2), then (2, 3).
        _dragRow = row;
        moveRow(from, row);
        setCurrentIndex(model()->index(row, 0));
    }
    event->accept();
}

void QuestionBookQuestionView::mouseReleaseEvent(QMouseEvent *event)
{
    if (_dragRow >= 0) {
        _dragRow = -1;
        viewport()->unsetCursor();
        event->accept();
        return;
    }
    QListView::mouseReleaseEvent(event);
}

void QuestionBookQuestionView::keyPressEvent(QKeyEvent *event)
{
    // Ctrl+Up and Ctrl+Down move the current row a place.
    if (_edit && currentIndex().isValid() && (event->modifiers() & Qt::ControlModifier)
        && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        const int from = currentIndex().row();
        const int to = event->key() == Qt::Key_Up ? from - 1 : from + 1;
        // At either end nothing moves, but the key is still accepted and does not scroll the list.
        if (to >= 0 && to < model()->rowCount()) {
            moveRow(from, to);
            setCurrentIndex(model()->index(to, 0));
        }
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}
