/*
 * Sets up a list view for cards of differing heights and turns clicks and keys into one signal
 * that carries the question's id. Drawing and measuring are left to the delegate, and the id comes
 * from the model's QuestionIdRole, so the model set on the view has to supply that role.
 */
#include "app/studio/library/question_list_view.h"

#include "app/studio/library/question_card_delegate.h"
#include "app/studio/library/question_list_model.h"
#include "app/studio/home/studio_style.h"

#include <QKeyEvent>
#include <QScrollBar>

QuestionListView::QuestionListView(QWidget *parent) : QListView(parent)
{
    setObjectName(QStringLiteral("questionList"));
    // The view is passed twice: as the source of the width for measuring and as the parent that
    // owns the delegate, since setItemDelegate() takes no ownership.
    _delegate = new QuestionCardDelegate(this, this);
    setItemDelegate(_delegate);
    setFrameShape(QFrame::NoFrame);
    // Marks live in the questions, not in Qt's selection; the current index still works for the
    // keyboard.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A card grows with its lines of text, so one height cannot stand for all.
    setUniformItemSizes(false);
    // Thousands of cards are laid out in batches between events, so the
    // window never stands still while a large library comes in.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    // A new width wraps the text differently, so the cards are laid out again on a resize.
    setResizeMode(QListView::Adjust);
    setMouseTracking(false);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, StudioStyle::pageBackground);
    palette.setColor(QPalette::Window, StudioStyle::pageBackground);
    setPalette(palette);
    viewport()->setAutoFillBackground(true);
    viewport()->setPalette(palette);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        emit cardTapped(index.data(QuestionListModel::QuestionIdRole).toString());
    });
}

// Needs a model to be set.
QRect QuestionListView::cellRect(int row) const { return visualRect(model()->index(row, 0)); }

void QuestionListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid()
        && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        emit cardTapped(current.data(QuestionListModel::QuestionIdRole).toString());
        // The key ends here, so the base class does not act on it as well.
        return;
    }
    QListView::keyPressEvent(event);
}
