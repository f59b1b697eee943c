#pragma once

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QStyledItemDelegate>

class QAbstractItemView;

// Paints one question card: a white rounded card with the type's icon in
// its colour and up to three lines of the question's text; in edit mode a
// selection mark before the icon. Heights are measured once per text and
// width, so a library of thousands lays out and scrolls smoothly.
class QuestionCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int sideMargin = 24;
    static constexpr int verticalMargin = 12;
    static constexpr int minCardHeight = 60;
    static constexpr int iconSize = 36;
    static constexpr int markSize = 24;
    static constexpr int textPixelSize = 17;
    static constexpr int maxLines = 3;

    explicit QuestionCardDelegate(QAbstractItemView *view, QObject *parent = nullptr);

    void setEditMode(bool edit);
    bool editMode() const { return _edit; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The card inside its cell.
    static QRect cardRect(const QRect &cell);
    // Where the selection mark is drawn (edit mode).
    QRect markRect(const QRect &cell) const;
    // The text's lines as drawn in a width: at most three, the last cut
    // with an ellipsis when the text goes on.
    static QStringList lines(const QString &text, int width);
    // The resource of a type's icon; empty for a type without a template.
    static QString iconResource(const QString &type);
    // The icon of a question type in the type's colour (grey for a type
    // without one); nothing for a type without an icon.
    static void paintTypeIcon(QPainter *painter, const QRect &box, const QString &type, qreal devicePixelRatio);

private:
    int textWidth(int cellWidth) const;
    int cellWidth() const;

    QPointer<QAbstractItemView> _view;
    bool _edit = false;
    mutable int _measuredWidth = -1;
    mutable QHash<QString, int> _heights;
};
