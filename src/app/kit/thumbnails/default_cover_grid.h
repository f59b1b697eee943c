#pragma once

#include <QMargins>
#include <QScrollArea>
#include <QSize>
#include <QStringList>

#include <functional>
#include <vector>

class QPainter;
class QToolButton;

// The built-in covers to choose from, three to a row in a scrolling pane.
// A tap reports the cover's name; the marked one gets a coloured frame and a
// mark in its top-right corner. The books' and question books' dialogs differ
// only in sizes and the mark.
class DefaultCoverGrid : public QScrollArea
{
    Q_OBJECT
public:
    struct Look {
        QSize coverSize;
        QMargins margins;
        int spacing = 12;
        qreal radius = 8;
        // Paints the mark of the marked cover into a 24 x 24 square.
        std::function<void(QPainter &, const QRectF &square)> paintMark;
    };

    DefaultCoverGrid(const QStringList &names, Look look, QWidget *parent = nullptr);

    // Repaints only the covers whose state changed.
    void setMarked(const QString &name);
    const std::vector<QToolButton *> &buttons() const { return _buttons; }
    void focusFirst();

signals:
    void coverClicked(const QString &name);

private:
    QPixmap cover(const QString &name, bool marked) const;

    Look _look;
    std::vector<QToolButton *> _buttons;
};
