/*
 * Paints the map's picture with its areas and exit area, and turns presses into taps, selections
 * and drags. What is shown is read from the shared MapViewState. A press or a drag writes back to
 * that state, whose change signal brings the next repaint. Areas and hit tests share picture
 * coordinates, which start at the top left of pictureBox(), so toPicture() has to be applied to a
 * widget point before it is compared with an area. Three caches save work: the scaled background,
 * a look per area id, and during a drag a layer of what lies below the dragged element. Code that
 * changes something drawn has to drop the caches that contain it.
 */
#include "app/mapview/map_canvas.h"

#include "app/kit/thumbnails/tile_thumbnails.h"
#include "app/mapview/map_view_logic.h"
#include "app/mapview/section_preview_painter.h"
#include "l10n/app_localizations.h"
#include "books/sections.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScopedValueRollback>

#include <cmath>

namespace {
MapViewState &state() { return MapViewState::get(); }
} // namespace

MapCanvas::MapCanvas(Mode mode, int margin, QWidget *parent) : QWidget(parent), _mode(mode), _margin(margin)
{
    setMouseTracking(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // This callback may run while lookOf() holds a reference into _looks, so it just sets the flag
    // and schedules a paint. Clearing the hash here would leave that reference dangling.
    _thumbnails = new TileThumbnails([this] {
        // A preview picture arrived: the areas are drawn anew. The drawn
        // looks go at the next paint, not here: a picture that cannot be
        // made is reported at once, from inside the paint that asked for
        // it, while that paint still holds one of the looks.
        _looksStale = true;
        _dragLayer = QPixmap();
        update();
    }, this);
    connect(&state().mapViewConfigModel, &StateHolderBase::changed, this, [this] {
        // dragTo() sets _publishingDrag around its own republish, and then the layer is kept,
        // since what lies below the dragged element has not moved. Any other change of the model
        // may alter that lower part, so the layer goes.
        if (!_publishingDrag)
            _dragLayer = QPixmap();
        const auto &model = state().mapViewConfigModel.value();
        // A numbered background is reloaded only when its asset differs from the one loaded, so
        // the stream of changes during a drag does not fetch it again. With number 0 the picture
        // comes from previewImage, whose own signal is handled below.
        if (model.isSet() && model.mapViewConfig->defaultImage > 0
            && _pictureSource != MapViewLogic::backgroundAsset(model.mapViewConfig->defaultImage))
            reloadPicture();
        update();
    });
    connect(&state().previewImage, &StateHolderBase::changed, this, [this] {
        reloadPicture();
        update();
    });
    connect(&state().mapViewImageTapCounter, &StateHolderBase::changed, this, [this] {
        _dragLayer = QPixmap();
        update();
    });
    reloadPicture();
}

void MapCanvas::reloadPicture()
{
    const auto &model = state().mapViewConfigModel.value();
    const int number = model.isSet() ? model.mapViewConfig->defaultImage : 0;
    // A default background number above 0 wins over the preview picture. The path is remembered so
    // that the model's handler can tell whether a later change needs another picture.
    _pictureSource = number > 0 ? MapViewLogic::backgroundAsset(number) : state().previewImage.value().imagePath;
    _scaled = QPixmap();
    _dragLayer = QPixmap();
    // Shared with the other boxes showing this background.
    _picture = state().decodedPicture(_pictureSource);
}

// Returns the background at exactly `size`, scaling again only when the size differs from the last
// one. The aspect ratio can be ignored because pictureBox() has already kept it, apart from
// rounding to whole pixels. A null pixmap comes back when there is no picture or no room.
QPixmap MapCanvas::scaledPicture(const QSize &size)
{
    if (_picture.isNull() || size.isEmpty())
        return QPixmap();
    if (_scaled.size() != size)
        _scaled = QPixmap::fromImage(_picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return _scaled;
}

// Fits the picture's ratio into the widget less the margin, first by width and then by height if
// that is too tall. A 400 x 300 widget with margin 5 leaves 390 x 290. A picture of ratio 2 gives
// 390 x 195 at (5, 53), while ratio 1 would be 390 high, so it becomes 290 x 290 at (55, 5). An
// unknown picture size counts as ratio 1.
QRectF MapCanvas::pictureBox() const
{
    const QRectF room = QRectF(rect()).adjusted(_margin, _margin, -_margin, -_margin);
    const auto &picture = state().previewImage.value();
    const double ratio = picture.imageWidth > 0 && picture.imageHeight > 0 ? picture.imageWidth / picture.imageHeight : 1.0;
    // When the margins use up the widget the box is empty. paintEvent() and exitAreaReachable()
    // test for that before they go on.
    if (room.width() <= 0 || room.height() <= 0)
        return QRectF(room.topLeft(), QSizeF(0, 0));
    double w = room.width();
    double h = w / ratio;
    if (h > room.height()) {
        h = room.height();
        w = h * ratio;
    }
    // Whole pixels, so the picture and the areas line up exactly.
    w = std::floor(w);
    h = std::floor(h);
    return QRectF(std::round(room.center().x() - w / 2), std::round(room.center().y() - h / 2), w, h);
}

// The editor shows the exit area for any map that is set, the other modes only for a kiosk.
// Painting and hit testing both ask here, so they agree on whether it exists.
bool MapCanvas::showsExitArea() const
{
    const auto &model = state().mapViewConfigModel.value();
    if (!model.isSet())
        return false;
    if (_mode == Mode::editor)
        return true;
    return MapViewLogic::isKiosk(*model.mapViewConfig);
}

bool MapCanvas::exitAreaReachable() const
{
    if (!showsExitArea() || !isVisible())
        return false;
    const QRectF box = pictureBox();
    if (box.isEmpty())
        return false;
    // The part that counts is what remains inside the widget. An exit area 40 wide of which 6 lie
    // within the widget gives 6, below smallestTarget, and is not reachable.
    const QRectF exit = shownRect(-1).translated(box.topLeft()).intersected(QRectF(rect()));
    return exit.width() >= smallestTarget && exit.height() >= smallestTarget;
}

// The pointers lead into the model's own item list, so they must not be kept across a change of
// that list.
std::vector<const MapViewItem *> MapCanvas::shownItems() const
{
    std::vector<const MapViewItem *> shown;
    const auto &model = state().mapViewConfigModel.value();
    if (!model.isSet())
        return shown;
    for (const MapViewItem &item : model.mapViewConfig->items)
        if (item.sections)
            shown.push_back(&item);
    return shown;
}

void MapCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The drag layer is as large as the widget and is copied unscaled, so one made for the old
    // size would no longer fit.
    _scaled = QPixmap();
    _dragLayer = QPixmap();
}

// ---------------------------------------------------------------- painting

void MapCanvas::paintEvent(QPaintEvent *)
{
    // The looks are emptied here, before anything in this paint has taken a reference to one. The
    // drag layer contains drawn looks, so it is dropped along with them.
    if (_looksStale) {
        _looks.clear();
        _looksStale = false;
        _dragLayer = QPixmap();
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = pictureBox();
    if (box.isEmpty())
        return;
    const auto &model = state().mapViewConfigModel.value();
    // Without a drag the whole scene is painted. With one, the layer supplies what lies below the
    // split and the rest is painted live. Dragging index 2 of 5 areas takes areas 0 and 1 from the
    // layer and paints 2, 3, 4 and the exit area.
    const std::optional<size_t> split = dragSplit();
    if (!split || !model.isSet()) {
        paintScene(p, box, model.isSet() ? model.mapViewConfig->items.size() : 0, true);
        return;
    }
    if (_dragLayer.isNull())
        buildDragLayer();
    // Copied as it is: no scaling, so no smoothing either.
    p.drawPixmap(QPointF(0, 0), _dragLayer);
    paintItems(p, box, *split, model.mapViewConfig->items.size(), true);
}

std::optional<size_t> MapCanvas::dragSplit() const
{
    const auto &model = state().mapViewConfigModel.value();
    if (!_drag || _mode != Mode::editor || !model.isSet())
        return std::nullopt;
    const auto &items = model.mapViewConfig->items;
    // The exit area is drawn after the areas, so while it is dragged every area belongs in the
    // layer.
    if (_drag->element < 0)
        return items.size();
    // The area is found by id, because its index can differ from the one at the start of the drag
    // once the list is reordered. If it has gone there is no split, and paintEvent() paints the
    // full scene.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].id == _drag->itemId)
            return i;
    return std::nullopt;
}

// Needs _drag to be set, since the split comes from it. If a preview picture arrives while the
// layer is being drawn, _looksStale stays set and the next paint drops this layer and builds
// another.
void MapCanvas::buildDragLayer()
{
    const std::optional<size_t> split = dragSplit();
    const QRectF box = pictureBox();
    if (!split || box.isEmpty() || size().isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    // The pixmap has the screen's real pixels, while its device pixel ratio lets the painter use
    // widget coordinates. A 400 x 300 widget at ratio 2 gets 800 x 600 pixels.
    QPixmap layer(size() * ratio);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    // A painter on a pixmap does not take over the widget's font, so titles in the layer would
    // differ from those painted directly.
    p.setFont(font());
    paintScene(p, box, *split, false);
    p.end();
    _dragLayer = layer;
}

void MapCanvas::paintScene(QPainter &p, const QRectF &box, size_t to, bool withExit)
{
    QPainterPath frame;
    frame.addRoundedRect(box, 6, 6);
    p.fillPath(frame, QColor(0xEE, 0xEE, 0xEE));
    const QPixmap picture = scaledPicture(box.size().toSize());
    if (!picture.isNull()) {
        p.save();
        p.setClipPath(frame);
        p.drawPixmap(box.topLeft(), picture);
        // The clip ends before the border is drawn, as it would cut off the outer half of the pen,
        // which is centred on the path.
        p.restore();
    }
    p.setPen(QPen(QColor(0xBB, 0xBB, 0xBB), 1));
    p.drawPath(frame);
    paintItems(p, box, 0, to, withExit);
}

void MapCanvas::paintItems(QPainter &p, const QRectF &box, size_t from, size_t to, bool withExit)
{
    const auto &model = state().mapViewConfigModel.value();
    if (!model.isSet())
        return;
    const double W = box.width();
    const double H = box.height();
    p.save();
    // From here on coordinates are those of the picture, the same that shownRect() and elementAt()
    // use.
    p.translate(box.topLeft());
    const auto &items = model.mapViewConfig->items;
    for (size_t i = from; i < std::min(to, items.size()); ++i) {
        const MapViewItem &item = items[i];
        if (!item.sections)
            continue;
        const bool selected = _mode == Mode::editor && !model.resizableItemId.isEmpty() && model.resizableItemId == item.id;
        paintArea(p, item, MapGeometry::areaRect(item.areaItem.location, W, H), selected);
    }
    // Drawn last and so on top, which is why elementAt() tests the exit area first.
    if (withExit && showsExitArea())
        paintExitArea(p, MapGeometry::exitAreaRect(model.mapViewConfig->exitArea.location, W, H),
                      _mode == Mode::editor && model.isExitAreaSelected);
    p.restore();
}

void MapCanvas::paintArea(QPainter &p, const MapViewItem &item, const QRectF &area, bool selected)
{
    const QColor colour = item.areaItem.toColor();
    const bool circle = item.areaItem.shape == MapViewItemShape::Circle;
    QPainterPath outline;
    if (circle)
        outline.addEllipse(area);
    else
        outline.addRect(area);
    if (_mode == Mode::editor) {
        QColor fill = colour;
        fill.setAlpha(50);
        p.fillPath(outline, fill);
        // Only the editor tints an area and shows a preview of its section. The content is null
        // when the area rounds to less than a pixel in either direction.
        const QPixmap &content = lookOf(item, area).content;
        if (!content.isNull())
            p.drawPixmap(area.topLeft(), content);
    }
    p.setPen(QPen(colour, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    if (item.isShowTitle)
        paintTitle(p, item, area, colour);
    if (selected)
        paintHandles(p, area);
}

// Draws the label, a stem 20 high from the middle of its lower edge, and the title cut to the
// width. The painter's font, pen and brush are left changed; paintItems() restores them after its
// last item.
void MapCanvas::paintTitle(QPainter &p, const MapViewItem &item, const QRectF &area, const QColor &colour)
{
    const QRectF label = MapGeometry::titleLabelRect(area);
    const QRectF text = MapGeometry::titleTextRect(area);
    p.fillRect(label, colour);
    const double stemWidth = _mode == Mode::editor ? 2 : 1;
    p.fillRect(QRectF(label.center().x() - stemWidth / 2, label.bottom(), stemWidth, 20), colour);
    QFont font = p.font();
    font.setPixelSize(17);
    font.setBold(false);
    p.setFont(font);
    p.setPen(MapGeometry::getTextColor(colour));
    AreaLook &look = lookOf(item, area);
    const QString title = item.sections ? item.sections->title.value_or(QString()) : QString();
    // Measuring and eliding text is repeated only when the title or the available width changes,
    // so an area that is merely moved keeps its shortened title.
    if (look.title != title || look.titleWidth != text.width()) {
        look.title = title;
        look.titleWidth = text.width();
        look.shownTitle = QFontMetricsF(font).elidedText(title, Qt::ElideRight, text.width());
    }
    const QString &shown = look.shownTitle;
    p.drawText(text, (_mode == Mode::editor ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter, shown);
}

// Returns the cache entry for an area and, in the editor, redraws its content when the size in
// whole pixels, the section or the shape has changed. Position is not compared, so moving an area
// costs no redraw. Use the reference before asking for another area, because inserting into the
// hash can move its entries.
MapCanvas::AreaLook &MapCanvas::lookOf(const MapViewItem &item, const QRectF &area)
{
    AreaLook &look = _looks[item.id];
    const QSize size = area.size().toSize();
    // Outside the editor the entry serves only to cache the title, so no content is drawn.
    if (_mode != Mode::editor || !item.sections)
        return look;
    if (look.size == size && look.section == item.sections.get() && look.shape == item.areaItem.shape)
        return look;
    look.size = size;
    // Kept for comparison only and not dereferenced later; the preview is drawn from item.sections
    // itself.
    look.section = item.sections.get();
    look.shape = item.areaItem.shape;
    look.content = QPixmap();
    if (size.isEmpty())
        return look;
    const qreal ratio = devicePixelRatioF();
    QPixmap content(size * ratio);
    content.setDevicePixelRatio(ratio);
    content.fill(Qt::transparent);
    QPainter painter(&content);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    const QRectF box(QPointF(0, 0), QSizeF(size));
    if (look.shape == MapViewItemShape::Circle) {
        QPainterPath ellipse;
        ellipse.addEllipse(box);
        painter.setClipPath(ellipse);
    }
    paintSectionPreview(painter, box, *item.sections, _thumbnails, false);
    painter.end();
    look.content = content;
    return look;
}

void MapCanvas::paintExitArea(QPainter &p, const QRectF &box, bool selected)
{
    if (_mode == Mode::editor) {
        p.fillRect(box, Qt::black);
        p.setPen(QPen(Qt::white, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
        QFont font = p.font();
        font.setPixelSize(17);
        p.setFont(font);
        p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, tr("Exit Area"));
        if (selected)
            paintHandles(p, box);
        return;
    }
    // Outside the editor the exit area stays undrawn until it is revealed, but elementAt() finds
    // it either way. Presses on it therefore reach exitAreaTap() even while nothing is visible
    // there.
    if (!state().exitAreaRevealed())
        return;
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
}

void MapCanvas::paintHandles(QPainter &p, const QRectF &shown)
{
    // The ratio is the paint device's, and the discs are made again when it differs, for example
    // after a move to another screen.
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    if (_handleDiscs[0].isNull() || _handleDiscs[0].devicePixelRatio() != ratio) {
        const QRectF disc = MapGeometry::handleRect(MapGeometry::Handle::centre, QRectF());
        const QRectF drawn(QPointF(0, 0), disc.size());
        for (size_t i = 0; i < _handleDiscs.size(); ++i) {
            QColor colour = i == 0 ? QColor(0x1A, 0x23, 0x7E) : QColor(0x21, 0x96, 0xF3);
            colour.setAlphaF(0.8);
            // The extra pixel makes up for rounding at fractional ratios: a disc 25 wide at ratio
            // 1.25 needs 31.25 pixels, which rounds to 31 and would clip its edge.
            QPixmap pixmap((drawn.size() * ratio).toSize() + QSize(1, 1));
            pixmap.setDevicePixelRatio(ratio);
            pixmap.fill(Qt::transparent);
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(drawn);
            painter.end();
            _handleDiscs[i] = pixmap;
        }
    }
    for (int i = 0; i < MapGeometry::handleCount; ++i) {
        const auto handle = MapGeometry::handleAt(i);
        const QPixmap &disc = _handleDiscs[handle == MapGeometry::Handle::centre ? 0 : 1];
        p.drawPixmap(MapGeometry::handleRect(handle, shown).topLeft(), disc);
    }
}

// ---------------------------------------------------------------- input

QRectF MapCanvas::shownRect(int element) const
{
    const auto &model = state().mapViewConfigModel.value();
    const QRectF box = pictureBox();
    // The model must be set and a non-negative element must be a valid index, as nothing is
    // checked here. The result is in picture coordinates.
    if (element < 0)
        return MapGeometry::exitAreaRect(model.mapViewConfig->exitArea.location, box.width(), box.height());
    return MapGeometry::areaRect(model.mapViewConfig->items[size_t(element)].areaItem.location, box.width(), box.height());
}

std::optional<int> MapCanvas::elementAt(const QPointF &picture) const
{
    const auto &model = state().mapViewConfigModel.value();
    if (!model.isSet())
        return std::nullopt;
    if (showsExitArea() && shownRect(-1).contains(picture))
        return -1;
    const auto &items = model.mapViewConfig->items;
    // Runs from the last item to the first, the reverse of the drawing order, so where areas
    // overlap the one on top is found. Areas without a section are not drawn and cannot be hit.
    for (int i = int(items.size()) - 1; i >= 0; --i) {
        const MapViewItem &item = items[size_t(i)];
        if (item.sections && MapGeometry::contains(shownRect(i), item.areaItem.shape, picture))
            return i;
    }
    return std::nullopt;
}

void MapCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    pressAt(event->position());
    event->accept();
}

void MapCanvas::mouseMoveEvent(QMouseEvent *event)
{
    // Mouse tracking is off, so moves arrive only while a button is held, and they count only
    // after a press on a handle has started a drag.
    if (_drag)
        dragTo(event->position());
    event->accept();
}

void MapCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    release();
    event->accept();
}

void MapCanvas::pressAt(const QPointF &widgetPoint)
{
    const auto &model = state().mapViewConfigModel.value();
    if (!model.isSet())
        return;
    const QPointF picture = toPicture(widgetPoint);
    if (_mode != Mode::editor) {
        const std::optional<int> element = elementAt(picture);
        if (element && *element < 0) {
            // The state counts the taps and answers true when the code should be asked for. A tap
            // here is never passed on to an area underneath.
            if (state().exitAreaTap())
                emit exitCodeRequested();
            return;
        }
        if (element) {
            // A copy of the pointer rather than a reference into the items, so the section stays
            // valid whatever the tap or the slots do to the model.
            const SectionsPtr section = model.mapViewConfig->items[size_t(*element)].sections;
            state().areaTap();
            emit sectionTapped(section);
            return;
        }
        // Presses in the margin around the picture do not count as background taps.
        if (QRectF(QPointF(0, 0), pictureBox().size()).contains(picture))
            state().backgroundTap();
        return;
    }

    // The handles of the selected element lie above everything.
    std::optional<int> selected;
    if (model.isExitAreaSelected) {
        selected = -1;
    } else if (!model.resizableItemId.isEmpty()) {
        const auto &items = model.mapViewConfig->items;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].id == model.resizableItemId && items[i].sections)
                selected = int(i);
    }
    if (selected) {
        const QRectF shown = shownRect(*selected);
        // Handles are painted in ascending order, so the search runs backwards to take the topmost
        // where they overlap on a small area.
        for (int i = MapGeometry::handleCount - 1; i >= 0; --i) {
            const auto handle = MapGeometry::handleAt(i);
            if (MapGeometry::handleRect(handle, shown).contains(picture)) {
                Drag drag;
                drag.element = *selected;
                drag.itemId = *selected >= 0 ? model.mapViewConfig->items[size_t(*selected)].id : QString();
                drag.handle = handle;
                drag.last = widgetPoint;
                // Set before buildDragLayer(), which finds the split through it.
                _drag = drag;
                // Drawn now, so the first movement only copies it.
                _dragLayer = QPixmap();
                buildDragLayer();
                return;
            }
        }
    }
    const std::optional<int> element = elementAt(picture);
    if (!element)
        return;
    // A press away from the handles only selects; dragging takes another press on a handle. The
    // exit area and an area are not selected together, so choosing one clears the other.
    MapViewConfigModel changed = model;
    if (*element < 0) {
        changed.isExitAreaSelected = true;
        changed.setResisableItemId(QString());
    } else {
        changed.isExitAreaSelected = false;
        changed.setResisableItemId(model.mapViewConfig->items[size_t(*element)].id);
    }
    state().setModel(changed);
}

void MapCanvas::dragTo(const QPointF &widgetPoint)
{
    if (!_drag)
        return;
    const auto &model = state().mapViewConfigModel.value();
    if (!model.isSet())
        return;
    const double dx = widgetPoint.x() - _drag->last.x();
    const double dy = widgetPoint.y() - _drag->last.y();
    // Updated on each movement, so dx and dy are steps from the previous point. Going from (100,
    // 80) to (104, 79) gives 4 and -1.
    _drag->last = widgetPoint;
    ItemLocation *location = nullptr;
    if (_drag->element < 0) {
        location = &model.mapViewConfig->exitArea.location;
    } else {
        for (MapViewItem &item : model.mapViewConfig->items)
            if (item.id == _drag->itemId)
                location = &item.areaItem.location;
    }
    if (!location)
        return;
    const QRectF box = pictureBox();
    // Moving takes the pointer's place in the picture, resizing takes the step since the last
    // movement. Both change the location in place inside the shared configuration.
    if (_drag->handle == MapGeometry::Handle::centre)
        MapGeometry::move(*location, toPicture(widgetPoint), box.width(), box.height());
    else
        MapGeometry::resize(*location, _drag->handle, dx, dy, box.width(), box.height());
    // Tells this canvas's own handler to keep the drag layer while listeners hear of the change.
    // The flag returns to its old value on leaving the function.
    const QScopedValueRollback<bool> publishing(_publishingDrag, true);
    state().republish();
}

void MapCanvas::release()
{
    if (!_drag)
        return;
    _drag.reset();
    _dragLayer = QPixmap();
    update();
}
