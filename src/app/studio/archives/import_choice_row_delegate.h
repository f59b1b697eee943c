#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>

class QPainter;

// Paints one row of an import-choice dialog: the segmented control of the
// row's choices (the current one white with black text, the others dimmed),
// the type's icon in its colour for a question, the title on one line cut
// with an ellipsis, and the age tag. A click on a segment chooses it.
class ImportChoiceRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int rowHeight = 60;
    static constexpr int iconSize = 36;

    // labels: the segments left to right; width: each segment's width;
    // choose: called with the row and the segment's index on a click.
    ImportChoiceRowDelegate(QStringList labels, int width, std::function<void(int, int)> choose,
                            QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

    // ---- the row's pieces, shared by every such list ----
    // The segmented control in `box`: `count` segments of equal width, the
    // one at `current` highlighted.
    static void paintSegments(QPainter *painter, const QRect &box, const QStringList &labels, int current);
    // The segment under `point` of a control in `box`; -1 for none.
    static int segmentAt(const QRect &box, int count, const QPoint &point);
    // A small rounded tag with the text, its left edge at x and centred on
    // y; its width (0 for an empty text).
    static int paintAgeTag(QPainter *painter, int x, int centreY, const QString &text);

    // Where the control lies in a row's cell.
    QRect segmentBox(const QRect &cell) const;

private:
    QStringList _labels;
    int _width;
    std::function<void(int, int)> _choose;
};
