/*
 * Shows the picker's questions and sends clicks and keys back to it as question ids. The view
 * stores no ticks itself: the picker holds them, and the model reads from the picker.
 */
#include "app/studio/library/reorderable_question_list_view.h"

#include "app/studio/books/question_book_dialog_model.h"
#include "app/studio/library/reorderable_question_item_delegate.h"
#include "app/studio/library/reorderable_question_picker.h"

#include <QKeyEvent>

ReorderableQuestionListView::ReorderableQuestionListView(ReorderableQuestionPicker &picker, const QColor &background,
                                                         QWidget *parent)
    : QListView(parent), _picker(picker)
{
    setFrameShape(QFrame::NoFrame);
    // Ticks are not the view's selection; the current index still moves, and the keys below rely
    // on it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Holds because the delegate gives every row the same height.
    setUniformItemSizes(true);
    setItemDelegate(new ReorderableQuestionItemDelegate(this));
    QPalette colours = palette();
    colours.setColor(QPalette::Base, background);
    setPalette(colours);
    _model = new QuestionBookDialogModel(picker, this);
    setModel(_model);
    connect(this, &QListView::clicked, this, &ReorderableQuestionListView::toggle);
}

void ReorderableQuestionListView::toggle(const QModelIndex &index)
{
    // An id is passed, not a row number, because the filter makes shown rows differ from list
    // positions.
    _picker.toggle(index.data(QuestionBookDialogModel::QuestionIdRole).toString());
}

void ReorderableQuestionListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    // Handled before the base class sees the key; without a current row the key goes on to it.
    if (current.isValid()
        && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        toggle(current);
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}
