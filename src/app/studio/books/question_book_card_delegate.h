#pragma once

#include <QStyledItemDelegate>

#include <functional>

// Paints a question of the question book page as a white card: the badge
// with its position, the type's icon in its colour, up to three lines of
// text and, for an exam question, its points ("10 Pt"). In edit mode the
// card ends with a drag handle and an exam question's points are a field
// (a persistent editor) that keeps digits only.
class QuestionBookCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 90;
    static constexpr int sideMargin = 16;
    static constexpr int verticalMargin = 6;
    static constexpr int badgeSize = 24;
    static constexpr int iconSize = 32;
    static constexpr int handleSize = 22;
    static constexpr int fieldWidth = 48;
    static constexpr int fieldHeight = 34;

    explicit QuestionBookCardDelegate(QObject *parent = nullptr);

    // A points field of the row with that question id now reads `text`.
    std::function<void(const QString &questionId, const QString &text)> onPointsTyped;

    void setEditMode(bool edit) { _edit = edit; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override {}
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static QRect cardRect(const QRect &cell);
    // Where the drag handle lies in a cell (edit mode).
    static QRect handleRect(const QRect &cell);
    // Where the points field lies in a cell (edit mode).
    static QRect fieldRect(const QRect &cell);

private:
    bool _edit = false;
};
