#pragma once

#include "app/mapview/map_geometry.h"
#include "app/mapview/map_view_state.h"

#include <QHash>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <array>
#include <optional>

class TileThumbnails;

// The picture box of a map view: the background at its own aspect ratio,
// centred and as large as the widget allows, with the areas and the exit
// area drawn on it. Everything is read from MapViewState and painted by
// this one widget, so a map of hundreds of areas redraws in one pass.
//
// As the player (and the editor's preview) it reports taps: an area opens
// its section, three background taps reveal the exit area, three taps on
// the exit area ask for the exit code. In the editor a tap selects an area
// or the exit area, and the selected one is moved and resized with its
// handles.
class MapCanvas : public QWidget {
    Q_OBJECT
public:
    enum class Mode { player, preview, editor };

    MapCanvas(Mode mode, int margin, QWidget *parent = nullptr);

    Mode mode() const { return _mode; }
    // The picture's box inside the widget (W x H = its size).
    QRectF pictureBox() const;
    // Widget coordinates of a point of the picture, and back.
    QPointF toWidget(const QPointF &picture) const { return picture + pictureBox().topLeft(); }
    QPointF toPicture(const QPointF &widget) const { return widget - pictureBox().topLeft(); }
    // Whether the exit area is drawn and takes taps.
    bool showsExitArea() const;
    // Whether a user can tap the exit area: it is shown, on screen, and at
    // least a fingertip wide and high (a picture squeezed to a sliver, or
    // an exit area stored a pixel wide, leaves no target).
    bool exitAreaReachable() const;
    static constexpr double smallestTarget = 10;
    // The areas drawn, in drawing order (areas whose section is gone are
    // not drawn).
    std::vector<const MapViewItem *> shownItems() const;
    // The background picture as decoded (before it is scaled to the box).
    const QImage &picture() const { return _picture; }

    // The pointer handling, reachable for benchmarks and tests that drive
    // a drag without synthesising events.
    void pressAt(const QPointF &widgetPoint);
    void dragTo(const QPointF &widgetPoint);
    void release();

signals:
    // An area was tapped in the player or the preview.
    void sectionTapped(SectionsPtr section);
    // The third tap on the exit area.
    void exitCodeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void reloadPicture();
    QPixmap scaledPicture(const QSize &size);
    void paintArea(QPainter &p, const MapViewItem &item, const QRectF &box, bool selected);
    // Draws the frame, the picture and the items from `from` up to (not
    // including) `to`; the exit area when `withExit`.
    void paintScene(QPainter &p, const QRectF &box, size_t to, bool withExit);
    // Areas [from, to) and, when asked, the exit area, over the picture.
    void paintItems(QPainter &p, const QRectF &box, size_t from, size_t to, bool withExit);
    // The index of the first item drawn above the layer kept during a drag,
    // the item count when only the exit area is dragged; none without a drag.
    std::optional<size_t> dragSplit() const;
    void buildDragLayer();
    void paintExitArea(QPainter &p, const QRectF &box, bool selected);
    void paintHandles(QPainter &p, const QRectF &shown);
    void paintTitle(QPainter &p, const MapViewItem &item, const QRectF &area, const QColor &colour);
    // The element at a point of the picture, topmost first: -1 the exit
    // area, an index into the items, or none.
    std::optional<int> elementAt(const QPointF &picture) const;
    QRectF shownRect(int element) const;

    Mode _mode;
    int _margin;
    QImage _picture;
    QString _pictureSource;
    QPixmap _scaled;
    TileThumbnails *_thumbnails = nullptr;
    // What each area shows, drawn once per size: a drag repaints every
    // area, but only the dragged one changes.
    struct AreaLook {
        QSize size;
        const Sections *section = nullptr;
        MapViewItemShape shape = MapViewItemShape::Rectangle;
        QPixmap content;
        QString title;
        double titleWidth = -1;
        QString shownTitle;
    };
    QHash<QString, AreaLook> _looks;
    bool _looksStale = false;
    AreaLook &lookOf(const MapViewItem &item, const QRectF &area);

    // The drag in progress in the editor.
    struct Drag {
        int element = 0; // -1 the exit area, else the item index at the start
        QString itemId;
        MapGeometry::Handle handle = MapGeometry::Handle::centre;
        QPointF last;
    };
    std::optional<Drag> _drag;
    // While something is dragged, all that is drawn below it stays the same:
    // it is drawn once into this picture, and each movement copies it and
    // draws only the dragged element and what lies above it. Any change
    // other than the drag's own movement drops it.
    QPixmap _dragLayer;
    bool _publishingDrag = false;
    // The handles' two discs (the centre one, the others), drawn once per
    // pixel ratio and copied: an antialiased ellipse goes to the painter's
    // helper threads, which costs far more than a copy.
    std::array<QPixmap, 2> _handleDiscs;
};
