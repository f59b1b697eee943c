/*
 * Offers two dialogs over one shared map view state: one sets the shape and colour of the current
 * map item's area, the other picks the section the item stands for. A click on a shape, a swatch
 * or the wheel goes through changeArea(), which stores a new item in the state; the state's change
 * signal then runs SelectColorWidget::refresh(), which brings rows, swatches and wheel into line
 * with it. The chooser writes item and model together in choose(). Each dialog is run by its
 * static ask(), which awaits the navigator and returns the outcome.
 */
#include "app/mapview/area_dialogs.h"

#include "app/kit/navigator.h"
#include "app/kit/thumbnails/tile_thumbnails.h"
#include "app/mapview/map_geometry.h"
#include "app/mapview/map_view_state.h"
#include "app/mapview/section_preview_painter.h"
#include "l10n/app_localizations.h"
#include "books/sections.h"

#include <QConicalGradient>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace {
MapViewState &state() { return MapViewState::get(); }

const QString checkmarkIcon = QStringLiteral(":/images/questions/icon_checkmark.png");
const QString swatchCheckIcon = QStringLiteral(":/images/mapviews/icon_check.png");

QPushButton *headerButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { font-size: 17px; color: #0A7AFF; border: none; padding: 0 8px; }"
                                         "QPushButton:focus { text-decoration: underline; }"));
    return button;
}

QPixmap shapeIcon(const QColor &colour, bool circle, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(colour);
    // Inset by half a pixel so the one pixel wide outline falls on whole pixels and is not cut off
    // at the edge: size 25 gives a box from 0.5 to 24.5.
    const QRectF box(0.5, 0.5, size - 1, size - 1);
    if (circle)
        p.drawEllipse(box);
    else
        p.drawRect(box);
    return pixmap;
}

// The current map item's area; none before the editor put one there.
std::optional<MapViewItem> currentItem()
{
    return state().currentMapItem.value();
}

// Changes the current map item's area in place and stores a copy of it.
template <typename F>
void changeArea(F &&change)
{
    // This is a copy, so a change to it reaches nobody until set() stores it below; writing to the
    // area without that set() would leave the widgets showing the old one.
    std::optional<MapViewItem> item = currentItem();
    if (!item)
        return;
    change(item->areaItem);
    const SectionsPtr section = item->sections;
    MapViewItem stored = item->copy();
    // Put back by hand so the stored item points at the same section, whatever copy() does with
    // that pointer.
    stored.sections = section;
    state().currentMapItem.set(stored);
}

// A row of a choice: its own content, a light mark while it has the focus,
// and the check mark at its right end when it is the current choice.
class AreaChoiceRow : public QPushButton {
public:
    AreaChoiceRow()
    {
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
    }
    bool mark = false;

protected:
    virtual void paintContent(QPainter &p) = 0;
    // Replaces the button's own painting altogether, so a text set on the button would not show.
    // Rows draw their label in paintContent() and give it as the accessible name as well. The
    // check mark comes last and lies over the content.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hasFocus())
            p.fillRect(rect(), QColor(0, 0, 0, 14));
        paintContent(p);
        // The mark is 24 wide and ends 20 before the right edge, so it takes the strip from 44 to
        // 20 pixels off that edge. Content has to stay clear of it.
        if (mark)
            p.drawPixmap(QRect(width() - 20 - 24, (height() - 40) / 2, 24, 40), QPixmap(checkmarkIcon));
    }
};

// One row of a shape choice: swatch, label, check mark.
class ShapeRow : public AreaChoiceRow {
public:
    ShapeRow(QString label, bool circle) : _label(std::move(label)), _circle(circle)
    {
        setFixedHeight(45);
        setAccessibleName(_label);
    }
    QColor colour;

protected:
    void paintContent(QPainter &p) override
    {
        p.drawPixmap(10, (height() - 25) / 2, shapeIcon(colour, _circle, 25));
        QFont font = p.font();
        font.setPixelSize(15);
        p.setFont(font);
        p.setPen(Qt::black);
        // The label starts at 50, right of the swatch that ends at 35, and stops 50 before the
        // right edge, which leaves 6 pixels to the check mark.
        p.drawText(QRect(50, 0, width() - 100, height()), Qt::AlignVCenter | Qt::AlignLeft, _label);
    }

private:
    QString _label;
    bool _circle;
};
} // namespace

// ---------------------------------------------------------------- wheel

ColourWheel::ColourWheel(QWidget *parent) : QWidget(parent)
{
    setFixedSize(150, 150);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("Custom"));
}

// Emits nothing, so refresh() can put the stored colour in without it coming back as a new choice.
void ColourWheel::setColour(const QColor &colour)
{
    _colour = colour;
    update();
}

// Reads a point as hue by its angle and saturation by its distance from the centre, always at full
// brightness. At 150 by 150 the centre is (75, 75) and the radius 73, so the point (75, 2) at the
// top lies at 90 degrees and gives hue 0.25 with saturation 1.
QColor ColourWheel::colourAt(const QPointF &point) const
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0 - 2;
    const QPointF d = point - centre;
    const double distance = std::hypot(d.x(), d.y());
    // Half a pixel beyond the rim still counts as the rim. Farther out the colour is invalid,
    // which pick() takes as no choice.
    if (distance > radius + 0.5)
        return QColor();
    // Widget y grows downwards, so it is negated to let angles run counter-clockwise from the
    // right, as the conical gradient in paintEvent() does. Without this the picked hue would be
    // the mirror image of the one shown.
    double angle = std::atan2(-d.y(), d.x()) * 180 / M_PI;
    // atan2 gives -180 to 180 degrees, while a hue needs 0 to 360: straight down comes as -90 and
    // becomes 270.
    if (angle < 0)
        angle += 360;
    // The tolerance at the rim can bring the quotient slightly above 1, which fromHsvF() would
    // refuse, hence the limit.
    return QColor::fromHsvF(float(angle / 360.0), float(std::min(1.0, distance / radius)), 1.0f);
}

void ColourWheel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0 - 2;
    QConicalGradient hues(centre, 0);
    // Seven stops for six hues: the last one wraps to hue 0 again, so the ring closes in red
    // without a seam at the right.
    for (int i = 0; i <= 6; ++i)
        hues.setColorAt(i / 6.0, QColor::fromHsvF(float(i % 6) / 6.0f, 1.0f, 1.0f));
    p.setPen(Qt::NoPen);
    p.setBrush(hues);
    p.drawEllipse(centre, radius, radius);
    // White that fades out towards the rim stands for saturation: halfway out the hue is mixed
    // half with white, which is what colourAt() returns for that distance.
    QRadialGradient white(centre, radius);
    white.setColorAt(0, Qt::white);
    white.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(white);
    p.drawEllipse(centre, radius, radius);
    // The chosen colour's place.
    float h = 0, s = 0, v = 0;
    _colour.getHsvF(&h, &s, &v);
    // A grey or white has no hue and reports -1; it is taken as 0. Such a colour has saturation 0
    // too, so its marker sits in the centre whatever the angle.
    const double angle = (h < 0 ? 0 : h) * 2 * M_PI;
    // The reverse of colourAt(), with the same negated y. Brightness has no place on the wheel: a
    // dark red is marked where the bright red is.
    const QPointF at = centre + QPointF(std::cos(angle) * s * radius, -std::sin(angle) * s * radius);
    p.setBrush(_colour);
    p.setPen(QPen(hasFocus() ? QColor(0x0A, 0x7A, 0xFF) : QColor(Qt::black), 2));
    p.drawEllipse(at, 6, 6);
}

void ColourWheel::pick(const QPointF &point)
{
    const QColor colour = colourAt(point);
    // A press or drag outside the disc keeps the last colour and emits nothing.
    if (!colour.isValid())
        return;
    _colour = colour;
    update();
    emit colourChanged(colour);
}

void ColourWheel::mousePressEvent(QMouseEvent *event)
{
    pick(event->position());
}

void ColourWheel::mouseMoveEvent(QMouseEvent *event)
{
    // A move event carries no button of its own, so the held buttons are asked instead.
    if (event->buttons() & Qt::LeftButton)
        pick(event->position());
}

void ColourWheel::keyPressEvent(QKeyEvent *event)
{
    // Arrows turn the hue and change the saturation.
    float h = 0, s = 0, v = 0;
    _colour.getHsvF(&h, &s, &v);
    if (h < 0)
        h = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        // One step is 1/36 of the circle, or 10 degrees. The added 1 keeps the value positive,
        // since fmod keeps the sign of its first argument: from hue 0 this goes to about 0.972
        // rather than to -0.028.
        h = std::fmod(h + 1.0f - 1.0f / 36, 1.0f);
        break;
    case Qt::Key_Right:
        h = std::fmod(h + 1.0f / 36, 1.0f);
        break;
    case Qt::Key_Up:
        s = std::min(1.0f, s + 0.1f);
        break;
    case Qt::Key_Down:
        s = std::max(0.0f, s - 0.1f);
        break;
    default:
        // Other keys go on to the base class, which leaves them unaccepted so that the dialog
        // around the wheel can still get them.
        QWidget::keyPressEvent(event);
        return;
    }
    // Brightness is set to full, as for a picked point, so the first arrow key on a dark colour
    // also brightens it.
    _colour = QColor::fromHsvF(h, s, 1.0f);
    update();
    emit colourChanged(_colour);
}

// ---------------------------------------------------------------- colours

SelectColorWidget::SelectColorWidget(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(dialogTitleLine());
    _circle = new ShapeRow(tr("Circular Area"), true);
    connect(_circle, &QPushButton::clicked, this, [this] { setShape(true); });
    column->addWidget(_circle);
    column->addWidget(dialogTitleLine());
    _rectangle = new ShapeRow(tr("Rectangular Area"), false);
    connect(_rectangle, &QPushButton::clicked, this, [this] { setShape(false); });
    column->addWidget(_rectangle);
    column->addWidget(dialogTitleLine());

    // Page 0 holds the presets and page 1 the wheel; refresh() selects them by these numbers, so
    // the order of the two addWidget() calls matters. The fixed height is that of the wheel.
    _panel = new QStackedWidget;
    _panel->setFixedHeight(150);
    auto *presets = new QWidget;
    auto *grid = new QGridLayout(presets);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(25);
    grid->setVerticalSpacing(25);
    const auto &colours = MapGeometry::presetColours();
    for (size_t i = 0; i < colours.size(); ++i) {
        auto *swatch = new QToolButton;
        swatch->setFixedSize(25, 25);
        swatch->setIconSize(QSize(25, 25));
        swatch->setAutoRaise(true);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setAccessibleName(MapGeometry::colourText(colours[i]));
        swatch->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"
                                             "QToolButton:focus { border: 2px solid #0A7AFF; }"));
        const QRgb colour = colours[i];
        connect(swatch, &QToolButton::clicked, this, [this, colour] { setColour(colour); });
        // Five to a row: the swatch with index 7 lands in row 1, column 2.
        grid->addWidget(swatch, int(i / 5), int(i % 5));
        // Kept in the order of presetColours(), because refresh() walks both by the same index.
        _swatches.push_back(swatch);
    }
    _panel->addWidget(presets);
    auto *wheelPage = new QWidget;
    auto *wheelRow = new QHBoxLayout(wheelPage);
    wheelRow->setContentsMargins(0, 0, 0, 0);
    _wheel = new ColourWheel;
    wheelRow->addWidget(_wheel, 0, Qt::AlignCenter);
    connect(_wheel, &ColourWheel::colourChanged, this, [this](const QColor &c) { setColour(c.rgba()); });
    _panel->addWidget(wheelPage);
    auto *panelBox = new QWidget;
    auto *panelMargins = new QVBoxLayout(panelBox);
    panelMargins->setContentsMargins(31, 20, 31, 20);
    panelMargins->addWidget(_panel);
    column->addWidget(panelBox);

    auto *tabs = new QWidget;
    tabs->setObjectName(QStringLiteral("colourTabs"));
    // The width is the sum of its parts: two tabs of 125, 2 between them and a margin of 4 on each
    // side make 260.
    tabs->setFixedSize(260, 32);
    tabs->setStyleSheet(QStringLiteral("#colourTabs { border: 1px solid #C7C7CC; border-radius: 5px; background: #E5E5EA; }"));
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(4, 2, 4, 2);
    tabRow->setSpacing(2);
    _presets = new QPushButton(tr("Presets"));
    _custom = new QPushButton(tr("Custom"));
    for (QPushButton *tab : {_presets, _custom}) {
        tab->setFixedWidth(125);
        tabRow->addWidget(tab);
    }
    // A tab only changes the mode in the state; the page and the tab styles follow in refresh().
    // Because the mode is shared state, it is kept when the dialog closes.
    connect(_presets, &QPushButton::clicked, this, [] {
        if (state().selectColorMode.value() == SelectColorMode::wheel)
            state().selectColorMode.set(SelectColorMode::list);
    });
    connect(_custom, &QPushButton::clicked, this, [] {
        if (state().selectColorMode.value() == SelectColorMode::list)
            state().selectColorMode.set(SelectColorMode::wheel);
    });
    column->addSpacing(10);
    column->addWidget(tabs, 0, Qt::AlignHCenter);
    column->addSpacing(10);

    connect(&state().currentMapItem, &StateHolderBase::changed, this, &SelectColorWidget::refresh);
    connect(&state().selectColorMode, &StateHolderBase::changed, this, &SelectColorWidget::refresh);
    // The connections report later changes only, so the first filling is done by hand. It needs
    // the rows, swatches, wheel and tabs made above.
    refresh();
}

void SelectColorWidget::setShape(bool circle)
{
    changeArea([circle](AreaItem &area) { area.shape = circle ? MapViewItemShape::Circle : MapViewItemShape::Rectangle; });
}

void SelectColorWidget::setColour(QRgb argb)
{
    // The colour is stored as the text colourText() writes, the same form refresh() compares, so a
    // chosen preset is found again and gets its check.
    changeArea([argb](AreaItem &area) { area.color = MapGeometry::colourText(argb); });
}

int SelectColorWidget::checkedSwatch() const
{
    // The index into the presets as of the last refresh(), or -1 when the area's colour is none of
    // them, as is usual for one from the wheel.
    return _checked;
}

void SelectColorWidget::refresh()
{
    const std::optional<MapViewItem> item = currentItem();
    // Without a current item the widget shows a default area; clicks then change nothing, since
    // changeArea() returns early.
    const AreaItem area = item ? item->areaItem : AreaItem();
    const QColor colour = area.toColor();
    const bool circle = area.shape == MapViewItemShape::Circle;
    // The casts hold because the constructor made both rows as ShapeRow.
    for (ShapeRow *row : {static_cast<ShapeRow *>(_circle), static_cast<ShapeRow *>(_rectangle)}) {
        row->colour = colour;
        // True for exactly one of the two rows: with a rectangle, circle is false, so the circle
        // row compares true with false and the other row false with false.
        row->mark = (row == _circle) == circle;
        row->update();
    }
    const auto &colours = MapGeometry::presetColours();
    _checked = -1;
    for (size_t i = 0; i < colours.size(); ++i) {
        // Only the exact text the presets write marks one: "FFFFFFFF" marks none.
        const bool mine = MapGeometry::colourText(colours[i]) == area.color;
        if (mine)
            _checked = int(i);
        // The swatches are drawn anew at each refresh because they take on the area's shape, round
        // for a circle and square for a rectangle.
        QPixmap icon = shapeIcon(QColor::fromRgba(colours[i]), circle, 25);
        if (mine) {
            QPainter p(&icon);
            p.drawPixmap(QRect(0, 0, 25, 25), QPixmap(swatchCheckIcon));
        }
        _swatches[i]->setIcon(icon);
    }
    const bool wheel = state().selectColorMode.value() == SelectColorMode::wheel;
    _panel->setCurrentIndex(wheel ? 1 : 0);
    // Compared as rgba, so a colour that has just come from the wheel is not put back into it. The
    // wheel thereby keeps its finer hue and saturation, and even the hue at saturation 0, where
    // the rgba is plain white and the arrow keys would otherwise start again from hue 0.
    if (wheel && _wheel->colour().rgba() != colour.rgba())
        _wheel->setColour(colour);
    const QString current = QStringLiteral("QPushButton { background: white; border: none; border-radius: 4px;"
                                           " font-size: 13px; min-height: 26px; }");
    const QString other = QStringLiteral("QPushButton { background: transparent; border: none; border-radius: 4px;"
                                         " font-size: 13px; color: #8E8E93; min-height: 26px; }");
    _presets->setStyleSheet(wheel ? other : current);
    _custom->setStyleSheet(wheel ? current : other);
}

// ---------------------------------------------------------------- area dialog

MappingViewItemDialog::MappingViewItemDialog(QWidget *parent)
    : BaseDialog(300, 400, QColor(BaseDialog::systemGrey), true, parent)
{
    setObjectName(QStringLiteral("MappingViewItemDialog"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _cancel = headerButton(tr("Cancel"));
    _save = headerButton(tr("Save"));
    // Both buttons only set the dialog's result. The area has already been changed in the state at
    // each click, so what happens to those changes after a Cancel is up to the caller of ask().
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_save, &QPushButton::clicked, this, &QDialog::accept);
    column->addWidget(dialogTitleBar(_cancel, new QLabel, _save));
    _body = new SelectColorWidget;
    column->addWidget(_body);
    column->addStretch(1);
    setContent(content);
}

QCoro::Task<bool> MappingViewItemDialog::ask()
{
    auto *dialog = new MappingViewItemDialog;
    Navigator::DialogOptions options = dialog->routeOptions();
    // Escape counts as Cancel, and ask() then returns false, as it does for every result other
    // than Accepted.
    options.escapeResult = QDialog::Rejected;
    const int result = co_await Navigator::instance()->showDialog(dialog, options);
    co_return result == QDialog::Accepted;
}

// ---------------------------------------------------------------- chooser

namespace {
// A section to choose, with its preview tile and title. The section must not be null, as it is
// used without a test, and the thumbnails object is borrowed from the dialog, which owns it.
class SectionRow : public AreaChoiceRow {
public:
    SectionRow(SectionsPtr section, bool checked, TileThumbnails *thumbnails)
        : _section(std::move(section)), _thumbnails(thumbnails)
    {
        mark = checked;
        setFixedHeight(63);
        setAccessibleName(_section->title.value_or(QString()));
    }

protected:
    void paintContent(QPainter &p) override
    {
        const QRectF tile(10, (height() - 43) / 2.0, 57, 43);
        p.fillRect(tile, QColor(0xE5, 0xE5, 0xEA));
        paintSectionPreview(p, tile, *_section, _thumbnails, true);
        QFont font = p.font();
        font.setPixelSize(17);
        p.setFont(font);
        p.setPen(Qt::black);
        // In a row 500 wide the tile ends at 67, so the text runs from 77 for 359 pixels to 436,
        // which is 20 short of the check mark at 456. Longer titles are elided to that width.
        const QRectF text(tile.right() + 10, 0, width() - tile.right() - 10 - 64, height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(_section->title.value_or(QString()), Qt::ElideRight, text.width()));
    }

private:
    SectionsPtr _section;
    TileThumbnails *_thumbnails;
};
} // namespace

SectionsSelectDialog::SectionsSelectDialog(QWidget *parent) : BaseDialog(500, 464, Qt::white, true, parent)
{
    setObjectName(QStringLiteral("SectionsSelectDialog"));
    auto *content = new QWidget;
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("chooserPanel"));
    panel->setStyleSheet(QStringLiteral("#chooserPanel { background: #F2F2F7; border-radius: 4px; }"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(0);
    _cancel = headerButton(tr("Cancel"));
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(dialogTitleBar(_cancel, new QLabel, nullptr));
    column->addWidget(dialogTitleLine());
    // Made before the rows because each of them is handed the pointer. When a picture arrives the
    // rows are painted again and find it ready; as a child of the dialog it does not outlive the
    // rows' owner.
    _thumbnails = new TileThumbnails([this] {
        for (QPushButton *row : _rows)
            row->update();
    }, this);
    const auto &model = state().mapViewConfigModel.value();
    const std::optional<MapViewItem> item = state().currentMapItem.value();
    // Without a model or sections the list stays empty and Cancel is all there is to press.
    if (model.isSet() && model.book->sections) {
        for (const SectionsPtr &section : *model.book->sections) {
            if (!section)
                continue;
            auto *row = new SectionRow(section, item && section->id == item->sectionId, _thumbnails);
            // The section is captured by value, since the loop's reference is gone by the time of
            // the click.
            connect(row, &QPushButton::clicked, this, [this, section] { choose(section); });
            column->addWidget(row);
            column->addWidget(dialogTitleLine());
            _rows.push_back(row);
        }
    }
    column->addStretch(1);
    scroll->setWidget(panel);
    outer->addWidget(scroll);
    setContent(content);
}

// Moves the current item to the chosen section in the model and in the state. Without a current
// item or a model the state stays as it is, but the dialog still accepts and hands the section to
// the caller.
void SectionsSelectDialog::choose(const SectionsPtr &section)
{
    std::optional<MapViewItem> item = state().currentMapItem.value();
    MapViewConfigModel model = state().mapViewConfigModel.value();
    if (item && model.isSet()) {
        item->sections = section;
        item->sectionId = section->id.value_or(QString());
        // The model here is a copy, so this reaches the state only through setModel() below. The
        // current item is stored before it, so whoever hears of the new model already finds the
        // item with its new section.
        model.setItem(*item);
        MapViewItem stored = item->copy();
        stored.sections = section;
        state().currentMapItem.set(stored);
        state().setModel(model);
    }
    // Must be set before accept(), which emits finished(), the signal on which ask() reads it.
    _chosen = section;
    accept();
}

QCoro::Task<SectionsPtr> SectionsSelectDialog::ask()
{
    auto *dialog = new SectionsSelectDialog;
    Navigator::DialogOptions options = dialog->routeOptions();
    options.escapeResult = QDialog::Rejected;
    SectionsPtr chosen;
    // The choice is taken while the dialog is finishing, so nothing has to touch the dialog after
    // the await, when it may be gone. The captured reference stays valid because the local lives
    // in the suspended coroutine.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, &chosen] { chosen = dialog->chosen(); });
    co_await Navigator::instance()->showDialog(dialog, options);
    // Null after Cancel or Escape, since neither goes through choose().
    co_return chosen;
}
