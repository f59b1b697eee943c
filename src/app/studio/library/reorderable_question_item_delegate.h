#pragma once

#include <QStyledItemDelegate>

// Paints one row of the add-questions dialog: the tick, the type's icon in
// its colour and up to two lines of the question's text, with a thin line
// under the row.
class ReorderableQuestionItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 64;
    static constexpr int tickSize = 24;
    static constexpr int iconSize = 32;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The description as the row draws it: the lines of its text wrapped
    // to `width` (between words, or anywhere in a text without blanks), at
    // most two, the second cut with an ellipsis.
    static QStringList descriptionLines(const QString &text, int width);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
