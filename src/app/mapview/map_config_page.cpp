/*
 * Builds the map view editor page and carries out its actions. Four stacked states (preview,
 * enlarged, background choice, normal) work on one shared MapViewState. Actions change that state,
 * its signals call refresh(), and refresh() brings the controls, the area rows and the visible
 * state into line. Actions that wait for a dialog or a save are coroutines, which look up the page
 * and the area again afterwards because either may have gone. open() prepares the state before it
 * builds the page, then waits until the page is destroyed and returns the result that close() left
 * behind.
 */
#include "app/mapview/map_config_page.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/kit/dialogs/dialog_frame.h"
#include "app/kit/navigator.h"
#include "app/kit/page_close_watch.h"
#include "app/mapview/area_dialogs.h"
#include "app/mapview/exit_code_dialog.h"
#include "app/mapview/exit_code_widget.h"
#include "app/mapview/map_canvas.h"
#include "app/mapview/map_view_logic.h"
#include "app/mapview/map_view_saver.h"
#include "l10n/app_localizations.h"
#include "books/sections.h"
#include "base/async.h"
#include "platform/file_picking.h"
#include "base/loading_manager.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QHash>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
MapViewState &state() { return MapViewState::get(); }

// The order of the stacked states follows MapViewConfigPageState.
int indexOf(MapViewConfigPageState s)
{
    return static_cast<int>(s);
}

// Made without a parent, like the other small widgets here; it gets one when a layout that belongs
// to a widget takes it in.
QPushButton *barButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { font-size: 17px; color: #0A7AFF; border: none; padding: 0 10px; }"
                                         "QPushButton:disabled { color: #C7C7CC; }"
                                         "QPushButton:focus { text-decoration: underline; }"));
    return button;
}

// The button shows just a picture, so the name serves as tooltip and as the text for screen
// readers.
QToolButton *iconButton(const QString &icon, const QString &name, int size = 30)
{
    auto *button = new QToolButton;
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(size, size));
    button->setAutoRaise(true);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A white number on a disc, black once the step is done and grey before. refresh() makes a new one
// when the step's state changes.
QPixmap stepMark(const QString &number, bool done)
{
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(done ? QColor(Qt::black) : QColor(0xBD, 0xBD, 0xBD));
    p.drawEllipse(QRectF(0, 0, 22, 22));
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(13);
    p.setFont(font);
    p.drawText(QRectF(0, 0, 22, 22), Qt::AlignCenter, number);
    return pixmap;
}

QPixmap swatchPixmap(const AreaItem &area)
{
    QPixmap pixmap(20, 20);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.setBrush(area.toColor());
    // The half-pixel inset puts the one-pixel outline on whole pixels: from 0.5 to 19.5, the
    // stroke covers 0 to 20, exactly the pixmap.
    if (area.shape == MapViewItemShape::Circle)
        p.drawEllipse(QRectF(0.5, 0.5, 19, 19));
    else
        p.drawRect(QRectF(0.5, 0.5, 19, 19));
    return pixmap;
}

// A column without margins or spacing, filling `page`.
QVBoxLayout *flatColumn(QWidget *page)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// The pointer leads into the model's item list. Callers copy what they need before they change the
// model, and search again after a co_await, because by then it may point at nothing.
const MapViewItem *findItem(const QString &id)
{
    const auto &model = state().mapViewConfigModel.value();
    if (!model.isSet())
        return nullptr;
    for (const MapViewItem &item : model.mapViewConfig->items)
        if (item.id == id)
            return &item;
    return nullptr;
}
} // namespace

MapViewConfigPage::MapViewConfigPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MapViewConfigPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _states = new QStackedWidget(this);
    // In the order of MapViewConfigPageState.
    _states->addWidget(buildPreview());
    _states->addWidget(buildExpanded());
    _states->addWidget(buildBackground());
    _states->addWidget(buildNormal());
    column->addWidget(_states);
    // Connected after all four states are built, as refresh() touches widgets from several of
    // them. The call at the end fills the page for the first time.
    connect(&state().mapViewConfigModel, &StateHolderBase::changed, this, &MapViewConfigPage::refresh);
    connect(&state().previewImage, &StateHolderBase::changed, this, &MapViewConfigPage::refresh);
    connect(&state().pageState, &StateHolderBase::changed, this, &MapViewConfigPage::refresh);
    refresh();
}

MapViewConfigPage::~MapViewConfigPage() = default;

// The background choice has no canvas of its own, so it falls to the normal one by default.
MapCanvas *MapViewConfigPage::canvas() const
{
    switch (state().pageState.value()) {
    case MapViewConfigPageState::expand_image:
        return _expandedCanvas;
    case MapViewConfigPageState::preview:
        return _previewCanvas;
    default:
        return _normalCanvas;
    }
}

// Only the enlarged state has a separate button here; in the other states this is the normal
// page's Done, even where that is not visible.
QPushButton *MapViewConfigPage::doneButton() const
{
    return state().pageState.value() == MapViewConfigPageState::expand_image ? _expandedDone : _done;
}

// Lays out one title bar with `left`, the title and the `right` controls in a row. Both sides get
// the width of the wider one: with 70 on the left and 110 on the right each becomes at least 110,
// so the title keeps to the middle. `left` may be null.
QWidget *MapViewConfigPage::topBar(QWidget *left, const QString &title, std::vector<QWidget *> right)
{
    auto *trailing = new QWidget;
    auto *row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (QWidget *w : right)
        row->addWidget(w);
    auto *label = new QLabel(title);
    TitleBarLook look;
    look.height = 56;
    look.barStyle = QStringLiteral("background: white;");
    auto *bar = new QWidget;
    QVBoxLayout *column = flatColumn(bar);
    column->addWidget(dialogTitleBar(left, label, trailing, look));
    column->addWidget(dialogTitleLine());
    // The title stays centred whatever the controls' widths.
    const int side = std::max(left ? left->sizeHint().width() : 0, trailing->sizeHint().width());
    if (left)
        left->setMinimumWidth(side);
    trailing->setMinimumWidth(side);
    return bar;
}

// Builds the main editing state from top to bottom: title bar, step marks, canvas, picture bar,
// and a scrolling panel with the exit code, the area rows and Preview. The canvas takes the height
// the fixed parts leave over. The rows stay empty here and are filled by rebuildRows().
QWidget *MapViewConfigPage::buildNormal()
{
    auto *page = new QWidget;
    QVBoxLayout *column = flatColumn(page);
    _cancel = barButton(tr("Cancel"));
    connect(_cancel, &QPushButton::clicked, this, &MapViewConfigPage::cancel);
    _clear = iconButton(QStringLiteral(":/images/mapviews/icon_clear.png"), tr("Clear Mapping Image View"));
    // A click handler cannot wait for a coroutine, so it is started and left to finish by itself.
    // The coroutine must then check on its own whether the page still exists.
    connect(_clear, &QToolButton::clicked, this, [this] { fireAndForget(clear()); });
    _done = barButton(tr("Done"));
    connect(_done, &QPushButton::clicked, this, [this] { fireAndForget(done()); });
    column->addWidget(topBar(_cancel, tr("Mapping View"), {_clear, _done}));

    // Step marks.
    auto *steps = new QWidget;
    steps->setFixedHeight(100);
    auto *stepColumn = new QVBoxLayout(steps);
    stepColumn->setContentsMargins(16, 12, 16, 12);
    // Marked for translation here and translated by tr() in the loop, since the array holds plain
    // literals.
    const char *steps_[] = {QT_TR_NOOP("Please set exit code"), QT_TR_NOOP("Please select section for area")};
    for (int i = 0; i < 2; ++i) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        _stepMarks[i] = new QLabel;
        _stepTexts[i] = new QLabel(tr(steps_[i]));
        row->addWidget(_stepMarks[i]);
        row->addWidget(_stepTexts[i], 1);
        stepColumn->addLayout(row);
    }
    column->addWidget(steps);

    _normalCanvas = new MapCanvas(MapCanvas::Mode::editor, 5);
    column->addWidget(_normalCanvas, 1);

    auto *bar = new QWidget;
    bar->setFixedHeight(48);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 0, 8, 0);
    auto *caption = new QLabel;
    caption->setStyleSheet(QStringLiteral("font-size: 15px; color: black;"));
    const QString captionText = tr("Exit Area (Tap 3 times and enter password to exit)");
    caption->setText(captionText);
    caption->setToolTip(captionText);
    caption->setMinimumWidth(40);
    // With its size hint ignored, the long caption can shrink to 40 pixels and does not force the
    // page wider; the tooltip still gives the full text.
    caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    barRow->addWidget(caption, 1);
    _picture = iconButton(QStringLiteral(":/images/mapviews/icon_image.png"), tr("Background"));
    // A click opens the menu at once, so the button needs no clicked handler.
    _picture->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(_picture);
    menu->addAction(tr("Photo Album"), this, [this] { fireAndForget(pickAlbumPicture()); });
    menu->addSeparator();
    menu->addAction(tr("Default Background"), this, &MapViewConfigPage::openBackgroundChooser);
    _picture->setMenu(menu);
    _enlarge = iconButton(QStringLiteral(":/images/mapviews/icon_enlarge2.png"), tr("Enlarge"));
    // Switching works through the state alone: the change calls refresh(), which turns the stack
    // to the matching page.
    connect(_enlarge, &QToolButton::clicked, this, [] { state().pageState.set(MapViewConfigPageState::expand_image); });
    barRow->addWidget(_picture);
    barRow->addWidget(_enlarge);
    column->addWidget(bar);

    auto *scroll = new QScrollArea;
    scroll->setFixedHeight(200);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *panel = new QWidget;
    QVBoxLayout *panelColumn = flatColumn(panel);
    auto *spacer = new QWidget;
    spacer->setFixedHeight(10);
    spacer->setStyleSheet(QStringLiteral("background: #F2F2F7;"));
    panelColumn->addWidget(spacer);
    auto *codeStrip = new QWidget;
    codeStrip->setFixedHeight(40);
    auto *codeRow = new QHBoxLayout(codeStrip);
    codeRow->setContentsMargins(10, 10, 10, 10);
    ExitCodeWidget::Options options;
    options.autoFocus = false;
    options.showLabel = true;
    const auto &model = state().mapViewConfigModel.value();
    // Read once while building. Later changes from elsewhere, such as clearing, reach the boxes
    // through refresh().
    options.initialCode = model.isSet() ? model.mapViewConfig->exitCode : QString();
    options.onChanged = [](const QString &code) { MapViewLogic::setExitCode(code); };
    _exitCode = new ExitCodeWidget(options);
    codeRow->addWidget(_exitCode);
    codeRow->addStretch(1);
    panelColumn->addWidget(codeStrip);
    panelColumn->addSpacing(10);
    _addArea = new QPushButton(tr("Add Area"));
    _addArea->setFixedHeight(40);
    _addArea->setCursor(Qt::PointingHandCursor);
    _addArea->setStyleSheet(QStringLiteral("QPushButton { font-size: 15px; color: #0A7AFF; border: none; background: #F2F2F7; }"
                                           "QPushButton:focus { text-decoration: underline; }"));
    connect(_addArea, &QPushButton::clicked, this, &MapViewConfigPage::addArea);
    panelColumn->addWidget(_addArea);
    panelColumn->addWidget(dialogTitleLine());
    auto *rows = new QWidget;
    // Kept so that rebuildRows() can add and remove rows without touching the rest of the panel.
    _rowsLayout = flatColumn(rows);
    panelColumn->addWidget(rows);
    panelColumn->addSpacing(20);
    _preview = new QPushButton(tr("Preview"));
    _preview->setFixedSize(200, 50);
    _preview->setCursor(Qt::PointingHandCursor);
    _preview->setStyleSheet(QStringLiteral("QPushButton { font-size: 17px; color: white; background: #0A7AFF; border: none;"
                                           " border-radius: 8px; }"
                                           "QPushButton:disabled { background: #C7C7CC; }"
                                           "QPushButton:focus { border: 2px solid #1A237E; }"));
    connect(_preview, &QPushButton::clicked, this, [] { state().pageState.set(MapViewConfigPageState::preview); });
    panelColumn->addWidget(_preview, 0, Qt::AlignHCenter);
    panelColumn->addSpacing(8);
    panelColumn->addStretch(1);
    scroll->setWidget(panel);
    column->addWidget(scroll);
    return page;
}

// A second editor canvas on the same state, with more room. An area changed here is changed in the
// normal state too, as both canvases draw from one model. It has its own Done button, which
// refresh() enables together with the normal one.
QWidget *MapViewConfigPage::buildExpanded()
{
    auto *page = new QWidget;
    QVBoxLayout *column = flatColumn(page);
    auto *back = iconButton(QStringLiteral(":/icons/back.svg"), tr("Back"), 24);
    connect(back, &QToolButton::clicked, this, [] { state().pageState.set(MapViewConfigPageState::normal); });
    _expandedDone = barButton(tr("Done"));
    connect(_expandedDone, &QPushButton::clicked, this, [this] { fireAndForget(done()); });
    column->addWidget(topBar(back, tr("Mapping View"), {_expandedDone}));
    _expandedCanvas = new MapCanvas(MapCanvas::Mode::editor, 5);
    column->addWidget(_expandedCanvas, 1);
    return page;
}

// Shows the map in preview mode without a margin. A tapped area is opened through the opener given
// to open(), and the third exit tap asks for the code.
QWidget *MapViewConfigPage::buildPreview()
{
    auto *page = new QWidget;
    QVBoxLayout *column = flatColumn(page);
    auto *back = iconButton(QStringLiteral(":/icons/back.svg"), tr("Back"), 24);
    connect(back, &QToolButton::clicked, this, [] { state().pageState.set(MapViewConfigPageState::normal); });
    column->addWidget(topBar(back, tr("Preview"), {}));
    _previewCanvas = new MapCanvas(MapCanvas::Mode::preview, 0);
    connect(_previewCanvas, &MapCanvas::sectionTapped, this, [](SectionsPtr section) {
        const SectionOpener &open = state().mapViewConfigModel.value().logic;
        // The opener may be unset, in which case a tap on an area does nothing.
        if (open && section)
            fireAndForget(open(section));
    });
    connect(_previewCanvas, &MapCanvas::exitCodeRequested, this, [this] { fireAndForget(askExitCodeInPreview()); });
    column->addWidget(_previewCanvas, 1);
    return page;
}

// A grid of nine tiles for the built-in backgrounds. A tile only marks a choice; Done applies it
// and Cancel just returns, leaving the model as it was. The tiles get their pictures in refresh(),
// and only while this state is showing.
QWidget *MapViewConfigPage::buildBackground()
{
    auto *page = new QWidget;
    QVBoxLayout *column = flatColumn(page);
    auto *cancel = barButton(tr("Cancel"));
    connect(cancel, &QPushButton::clicked, this, [] { state().pageState.set(MapViewConfigPageState::normal); });
    auto *doneButton = barButton(tr("Done"));
    connect(doneButton, &QPushButton::clicked, this, [this] { fireAndForget(backgroundDone()); });
    column->addWidget(topBar(cancel, QStringLiteral("Default Background"), {doneButton}));
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *holder = new QWidget;
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QWidget;
    grid->setMaximumWidth(712);
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(8, 8, 8, 8);
    gridLayout->setSpacing(8);
    for (int number = 1; number <= 9; ++number) {
        auto *tile = new QToolButton;
        tile->setObjectName(QStringLiteral("backgroundTile%1").arg(number));
        // Relies on defaultBackgrounds() having an entry for each number from 1 to 9.
        tile->setAccessibleName(MapViewLogic::defaultBackgrounds().at(number));
        tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tile->setCursor(Qt::PointingHandCursor);
        tile->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"
                                           "QToolButton:focus { border: 2px solid #0A7AFF; border-radius: 12px; }"));
        connect(tile, &QToolButton::clicked, this, [this, number] { markBackground(number); });
        // Three to a row, with numbers starting at 1: tile 5 lands in row (5 - 1) / 3 = 1, column
        // (5 - 1) % 3 = 1, the middle.
        gridLayout->addWidget(tile, (number - 1) / 3, (number - 1) % 3);
        // Stored in number order, so refresh() finds tile `number` at index number - 1.
        _tiles.push_back(tile);
    }
    centre->addStretch(1);
    // The grid's large stretch gives it nearly all the width until it reaches its maximum of 712;
    // beyond that the two side stretches share the rest and keep it centred.
    centre->addWidget(grid, 100);
    centre->addStretch(1);
    auto *outer = new QWidget;
    auto *outerColumn = new QVBoxLayout(outer);
    outerColumn->setContentsMargins(0, 0, 0, 0);
    outerColumn->addWidget(holder);
    outerColumn->addStretch(1);
    scroll->setWidget(outer);
    column->addWidget(scroll, 1);
    return page;
}

// Step 1 is done once the exit code is valid, step 2 once there is at least one area. Without a
// map neither is.
bool MapViewConfigPage::stepDone(int step) const
{
    const auto &model = state().mapViewConfigModel.value();
    if (!model.isSet())
        return false;
    if (step == 1)
        return MapViewLogic::isValidExitCode(model.mapViewConfig->exitCode);
    return !model.mapViewConfig->items.empty();
}

// Runs on every change of the model, the picture or the page state, which includes each movement
// of a drag. Costly parts therefore compare with what is already shown and skip when nothing
// differs. It can be called at any time and any number of times.
void MapViewConfigPage::refresh()
{
    const MapViewConfigPageState pageState = state().pageState.value();
    // Done before the check for a map, so the visible state follows pageState even when none is
    // set.
    _states->setCurrentIndex(indexOf(pageState));
    const auto &model = state().mapViewConfigModel.value();
    if (!model.isSet())
        return;
    const MapViewConfig &config = *model.mapViewConfig;
    const PreviewImageModel &picture = state().previewImage.value();
    for (int i = 0; i < 2; ++i) {
        const bool doneStep = stepDone(i + 1);
        // Drawing the mark and setting a style sheet are skipped while the step's state is the one
        // already shown.
        if (_stepShownDone[i] == int(doneStep))
            continue;
        _stepShownDone[i] = int(doneStep);
        _stepMarks[i]->setPixmap(stepMark(QString::number(i + 1), doneStep));
        _stepTexts[i]->setStyleSheet(doneStep ? QStringLiteral("font-size: 13px; color: black;")
                                              : QStringLiteral("font-size: 13px; color: #9E9E9E;"));
    }
    const MapViewLogic::DoneState doneState = MapViewLogic::doneState(config, picture);
    // Both buttons start the same save, so they are enabled and disabled together.
    for (QPushButton *button : {_done, _expandedDone})
        button->setEnabled(doneState != MapViewLogic::DoneState::disabled && !_saving);
    // While Done saves, the page can be neither left nor cleared: the save
    // finishes and closes it.
    _cancel->setEnabled(!_saving);
    _clear->setEnabled(!_saving);
    // The boxes show the working code; they differ only when something
    // other than typing changed it (Clear).
    if (_exitCode->code() != config.exitCode)
        _exitCode->setCode(config.exitCode);
    _preview->setEnabled(MapViewLogic::previewEnabled(config, picture));
    // The signature leaves out position and size, so moving or resizing an area does not rebuild
    // the rows.
    if (QString signature = rowSignature(); signature != _rowSignature)
        rebuildRows(std::move(signature));
    // The tiles are scaled and painted only while they can be seen, as this means loading nine
    // pictures.
    if (pageState == MapViewConfigPageState::background) {
        // The first 16 is the grid's outer margins, the second its two gaps. A stack 1000 wide
        // gives 712 - 16 = 696, then (696 - 16) / 3 = 226 per tile and 226 * 158 / 227 = 157 in
        // height, as integers. On a very narrow page the tile stays 60 wide and 41 high.
        const int width = std::min(712, _states->width()) - 16;
        const int tileWidth = std::max(60, (width - 16) / 3);
        const int tileHeight = tileWidth * 158 / 227;
        for (int number = 1; number <= 9; ++number) {
            QToolButton *tile = _tiles[size_t(number - 1)];
            QPixmap shown(tileWidth, tileHeight);
            shown.fill(Qt::transparent);
            QPainter p(&shown);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath rounded;
            rounded.addRoundedRect(QRectF(0, 0, tileWidth, tileHeight), 12, 12);
            p.setClipPath(rounded);
            const QPixmap picturePixmap(MapViewLogic::backgroundAsset(number));
            p.drawPixmap(QRect(0, 0, tileWidth, tileHeight),
                         picturePixmap.scaled(tileWidth, tileHeight, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            // The pending choice is marked, not the background in use. With 0 pending no tile
            // matches, so none gets the mark.
            if (number == _pendingDefaultImage) {
                const QPixmap check(QStringLiteral(":/icons/icon_checked.png"));
                p.drawPixmap(QRect(tileWidth / 2 - 14, tileHeight / 2 - 14, 28, 28), check);
            }
            // Painting has to end before the pixmap is handed on as an icon.
            p.end();
            tile->setIcon(shown);
            tile->setIconSize(shown.size());
            tile->setFixedHeight(tileHeight);
        }
    }
}

namespace {
// What an area's row shows; a row is made again only when this changes.
QString rowKeyOf(const MapViewItem &item, const Sections *section)
{
    // Anything a row displays must be part of this key, or a kept row would go on showing the old
    // value. The id is included because the row's buttons act on the id they were made with. A
    // missing section is written as a dash.
    return item.id + QLatin1Char(':') + item.sectionId + QLatin1Char(':') + item.areaItem.color + QLatin1Char(':')
           + QString::number(int(item.areaItem.shape)) + QLatin1Char(':')
           + (item.isShowTitle ? QLatin1Char('1') : QLatin1Char('0')) + QLatin1Char(':')
           + (section ? section->title.value_or(QString()) : QStringLiteral("-"));
}

// The book's sections by id (the first of each id). Read on every movement
// of a drag: each is looked up once, not once per area.
QHash<QString, SectionsPtr> sectionsById(const MapViewConfigModel &model)
{
    QHash<QString, SectionsPtr> sections;
    if (model.book && model.book->sections)
        for (const SectionsPtr &section : *model.book->sections)
            if (section && section->id && !sections.contains(*section->id))
                sections.insert(*section->id, section);
    return sections;
}
} // namespace

// Joins the keys of the areas in list order, so a changed order gives a different signature as
// well. An area whose section is missing from the book still counts, although rebuildRows() makes
// no row for it.
QString MapViewConfigPage::rowSignature() const
{
    const auto &model = state().mapViewConfigModel.value();
    if (!model.isSet())
        return QString();
    const QHash<QString, SectionsPtr> sections = sectionsById(model);
    QString signature;
    for (const MapViewItem &item : model.mapViewConfig->items)
        signature += rowKeyOf(item, sections.value(item.sectionId).get()) + QLatin1Char('\n');
    return signature;
}

// Takes the rows out of the layout, then puts them back in the model's order, reusing those whose
// key still matches. With rows A, B, C and A moved to the end, all three are found again and just
// placed as B, C, A. _rows and _rowKeys are parallel lists and must change together.
void MapViewConfigPage::rebuildRows(QString signature)
{
    _rowSignature = std::move(signature);
    // A row whose area shows the same is kept and only moved: selecting an
    // area puts it last in the list, and making every row anew (five widgets
    // each) stalled the page for a tenth of a second at 200 areas.
    QHash<QString, QWidget *> kept;
    for (size_t i = 0; i < _rows.size(); ++i) {
        // This only takes the row out of the layout. The widget lives on as a child of the panel,
        // so it must later be either added again or deleted.
        _rowsLayout->removeWidget(_rows[i]);
        // The hash holds one widget per key, so a second row with the same key is discarded here;
        // otherwise nothing would refer to it any more.
        if (kept.contains(_rowKeys[i])) {
            _rows[i]->hide();
            _rows[i]->deleteLater();
        } else {
            kept.insert(_rowKeys[i], _rows[i]);
        }
    }
    _rows.clear();
    _rowKeys.clear();
    const auto &model = state().mapViewConfigModel.value();
    if (model.isSet()) {
        const QHash<QString, SectionsPtr> sections = sectionsById(model);
        for (const MapViewItem &item : model.mapViewConfig->items) {
            const SectionsPtr section = sections.value(item.sectionId);
            if (!section)
                continue;
            const QString key = rowKeyOf(item, section.get());
            // Taking the row out of `kept` means it is used once, and what remains after the loop
            // is no longer needed.
            QWidget *row = kept.take(key);
            if (!row)
                row = makeRow(item, *section);
            _rowsLayout->addWidget(row);
            _rows.push_back(row);
            _rowKeys.push_back(key);
        }
    }
    // Hidden at once but deleted later, because this may be running inside a click handler of a
    // button in that very row, as when its area is deleted.
    for (QWidget *row : std::as_const(kept)) {
        row->hide();
        row->deleteLater();
    }
}

// Builds one row: colour swatch, title, section chooser, title check box and delete button. The
// buttons hold the area's id, not the item, because the model's items may be replaced while the
// row lives on. The row is not updated afterwards; a changed value gives a new key and thus a new
// row.
QWidget *MapViewConfigPage::makeRow(const MapViewItem &item, const Sections &section)
{
    const QString id = item.id;
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("areaRow"));
    row->setFixedHeight(51);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 0, 10, 1);
    layout->setSpacing(10);
    auto *swatch = new QToolButton;
    swatch->setObjectName(QStringLiteral("areaSwatch"));
    swatch->setIcon(swatchPixmap(item.areaItem));
    swatch->setIconSize(QSize(20, 20));
    swatch->setAutoRaise(true);
    swatch->setAccessibleName(tr("Colour"));
    connect(swatch, &QToolButton::clicked, this, [this, id] { fireAndForget(editArea(id)); });
    auto *title = new QLabel;
    title->setStyleSheet(QStringLiteral("font-size: 15px; color: rgba(66, 66, 66, 153);"));
    // The title's own width does not count in the layout, so a long one cannot widen the row.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QString text = section.title.value_or(QString());
    title->setText(QFontMetrics(title->font()).elidedText(text, Qt::ElideRight, 220));
    title->setToolTip(text);
    auto *drop = iconButton(QStringLiteral(":/images/questions/icon_drop down.png"), tr("Section"), 19);
    drop->setObjectName(QStringLiteral("areaSection"));
    connect(drop, &QToolButton::clicked, this, [this, id] { fireAndForget(chooseSection(id)); });
    auto *show = new QCheckBox(tr("Display Title"));
    show->setObjectName(QStringLiteral("areaShowTitle"));
    // Set before the signal is connected, so building a row for an area with a shown title does
    // not call setShowTitle().
    show->setChecked(item.isShowTitle);
    connect(show, &QCheckBox::toggled, this, [this, id](bool on) { setShowTitle(id, on); });
    auto *remove = iconButton(QStringLiteral(":/images/questions/icon_delete.png"), tr("Delete"), 19);
    remove->setObjectName(QStringLiteral("areaDelete"));
    connect(remove, &QToolButton::clicked, this, [this, id] { deleteArea(id); });
    layout->addWidget(swatch);
    layout->addWidget(title, 1);
    layout->addWidget(drop);
    layout->addWidget(show);
    layout->addWidget(remove);
    // The selector names the row itself, so the line beneath it is not repeated on the widgets
    // inside. The bottom margin of 1 leaves room for it.
    row->setStyleSheet(QStringLiteral("#areaRow { border-bottom: 1px solid #DDDDDD; }"));
    return row;
}

// ---------------------------------------------------------------- actions

void MapViewConfigPage::addArea()
{
    // The normal canvas's picture box serves as the size the area is added for; the button exists
    // only in that state.
    const QRectF box = _normalCanvas->pictureBox();
    MapViewLogic::addArea(box.width(), box.height(), MapViewLogic::randomColourIndex());
}

// Lets the dialog work on a copy held in currentMapItem and puts it into the model only when
// saving was chosen. The id is taken by value, since a reference might not outlive the wait.
QCoro::Task<> MapViewConfigPage::editArea(QString itemId)
{
    const MapViewItem *item = findItem(itemId);
    if (!item)
        co_return;
    QPointer<MapViewConfigPage> self(this);
    state().currentMapItem.set(item->copy());
    const bool save = co_await MappingViewItemDialog::ask();
    // The page can be closed while the dialog is open, and its members must not be touched after
    // that.
    if (!self)
        co_return;
    // Read after the dialog, so changes made to the model in the meantime are kept.
    MapViewConfigModel model = state().mapViewConfigModel.value();
    const std::optional<MapViewItem> edited = state().currentMapItem.value();
    if (save && edited && model.isSet()) {
        // The area may have gone meanwhile: then it is not put back.
        if (findItem(itemId)) {
            MapViewItem replaced = *edited;
            // Ensures that the edited copy replaces the area it was made from, whatever id the
            // copy carries.
            replaced.id = itemId;
            model.setItem(replaced);
        }
    }
    state().setModel(model);
}

// Asks for a section and gives it to the area. When none is chosen, or the area has gone, the
// items stay as they are.
QCoro::Task<> MapViewConfigPage::chooseSection(QString itemId)
{
    const MapViewItem *item = findItem(itemId);
    if (!item)
        co_return;
    QPointer<MapViewConfigPage> self(this);
    state().currentMapItem.set(*item);
    const SectionsPtr section = co_await SectionsSelectDialog::ask();
    if (!self)
        co_return;
    MapViewConfigModel model = state().mapViewConfigModel.value();
    if (section && model.isSet())
        if (const MapViewItem *current = findItem(itemId)) {
            // Starts from the area as it is now, not as it was before the dialog, so only its
            // section changes.
            MapViewItem changed = *current;
            changed.sections = section;
            // The pointer and the id must change together: the canvas draws from `sections`, while
            // the rows look the section up by `sectionId`.
            changed.sectionId = section->id.value_or(QString());
            model.setItem(changed);
        }
    state().setModel(model);
}

// Called from the row's own check box. The new value changes the row's key, so the row that sent
// the signal is replaced while its handler is still running; rebuildRows() allows for that by
// deleting later.
void MapViewConfigPage::setShowTitle(const QString &itemId, bool show)
{
    const MapViewItem *item = findItem(itemId);
    if (!item)
        return;
    // Copied before the model is changed, because `item` points into the model's list.
    MapViewItem changed = *item;
    changed.isShowTitle = show;
    MapViewConfigModel model = state().mapViewConfigModel.value();
    model.setItem(changed);
    state().setModel(model);
}

void MapViewConfigPage::deleteArea(const QString &itemId)
{
    const MapViewItem *item = findItem(itemId);
    if (!item)
        return;
    // A copy, so that deleteItem() is not given a reference into the list it is removing from.
    const MapViewItem removed = *item;
    MapViewConfigModel model = state().mapViewConfigModel.value();
    model.deleteItem(removed);
    state().setModel(model);
}

QCoro::Task<> MapViewConfigPage::clear()
{
    QPointer<MapViewConfigPage> self(this);
    const auto sure = co_await AlertUtil::showChoiceDialog(
        tr("Clear Mapping Image View"),
        tr("Clear all Mapping Image View configuration"));
    // Anything but a clear yes, including a dialog closed without an answer, leaves the map alone.
    if (!self || sure != true)
        co_return;
    // Clearing also picks a background at random, so the editor is not left without a picture.
    co_await MapViewLogic::clear(MapViewLogic::randomBackground());
}

QCoro::Task<> MapViewConfigPage::pickAlbumPicture()
{
    QPointer<MapViewConfigPage> self(this);
    const QList<PickedFile> picked = co_await FilePicking::pickFile(QStringLiteral("image"));
    // An empty list means nothing was picked, and the current picture stays. If there are several
    // files the first is used.
    if (!self || picked.isEmpty())
        co_return;
    co_await MapViewLogic::useAlbumPicture(picked.first().path);
}

// The background in use becomes the pending one, which discards a mark left from an earlier visit
// that was cancelled. This has to come before the state is set, since that calls refresh(), which
// draws the mark.
void MapViewConfigPage::openBackgroundChooser()
{
    const auto &model = state().mapViewConfigModel.value();
    _pendingDefaultImage = model.isSet() ? model.mapViewConfig->defaultImage : 0;
    state().pageState.set(MapViewConfigPageState::background);
}

// Changes only the page's own pending number. No state signal follows from that, so refresh() is
// called directly to move the mark.
void MapViewConfigPage::markBackground(int number)
{
    _pendingDefaultImage = number;
    refresh();
}

// Passes on the pending number, which is 0 if no default background was in use and no tile was
// marked. The page is not touched after the wait, so no check for it is needed.
QCoro::Task<> MapViewConfigPage::backgroundDone()
{
    co_await MapViewLogic::useDefaultBackground(_pendingDefaultImage);
}

QCoro::Task<> MapViewConfigPage::askExitCodeInPreview()
{
    // A right code ends the preview and nothing else: the editor stays.
    const bool right = co_await ExitCodeDialog::askForCurrentMap();
    // Only the shared state is used after the dialog, not the page, so this holds even if the page
    // has gone by then.
    if (right)
        state().pageState.set(MapViewConfigPageState::normal);
}

// Saves the map, or removes it when doneState() says so, and closes the page on success. If it
// fails, the error is shown and the page stays open with its controls enabled again, so nothing
// entered is lost.
QCoro::Task<> MapViewConfigPage::done()
{
    // A second click, or Done in the other state, must not start another save while one is
    // running.
    if (_saving)
        co_return;
    // Model and picture are copied, so the save works on fixed values and does not depend on
    // references into the state during the wait.
    const MapViewConfigModel model = state().mapViewConfigModel.value();
    const PreviewImageModel picture = state().previewImage.value();
    if (!model.isSet())
        co_return;
    const MapViewLogic::DoneState doneState = MapViewLogic::doneState(*model.mapViewConfig, picture);
    if (doneState == MapViewLogic::DoneState::disabled)
        co_return;
    QPointer<MapViewConfigPage> self(this);
    // Set before refresh(), which reads it to disable Done, Cancel and Clear. It is reset below on
    // success and on failure alike, unless the page has gone.
    _saving = true;
    refresh();
    MapViewSaveResult result;
    if (doneState == MapViewLogic::DoneState::save)
        result = co_await MapViewSaver::save(model, picture);
    else
        result = co_await MapViewSaver::remove(model);
    if (!self)
        co_return;
    _saving = false;
    refresh();
    if (!result.ok) {
        LoadingManager::showErrorSync(result.error);
        co_return;
    }
    close(result.replacedPictures);
}

// Closes with no result, which the caller of open() can tell from a save, where the list is set
// even if it is empty.
void MapViewConfigPage::cancel()
{
    if (_saving)
        return;
    close(std::nullopt);
}

// Stores the result before the page is popped, as open() reads it as soon as the page is
// destroyed.
void MapViewConfigPage::close(std::optional<QStringList> result)
{
    *_result = std::move(result);
    if (Navigator::hasInstance()) {
        Navigator *nav = Navigator::instance();
        // Popped only when this page is on top, otherwise pop() would take away a different page.
        if (nav->topRoute().widget == this)
            nav->pop();
    }
}

void MapViewConfigPage::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves a secondary state first, then the editor (as Cancel);
    // while Done saves it does nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // The key is accepted without effect, so it does not travel on to a parent that might
        // close the page during the save.
        if (_saving) {
            event->accept();
            return;
        }
        const MapViewConfigPageState s = state().pageState.value();
        if (s != MapViewConfigPageState::normal) {
            state().pageState.set(MapViewConfigPageState::normal);
            event->accept();
            return;
        }
    }
    // Escape in the normal state ends up here too. QWidget ignores the key, so it passes to the
    // parent widget, and leaving the editor is decided there.
    QWidget::keyPressEvent(event);
}

// Shows the editor and completes when its page has been destroyed. The caller gets the replaced
// pictures after a save, or nullopt after Cancel or when there is no navigator. The state is set
// up first because the page's constructor already reads the model.
QCoro::Task<std::optional<QStringList>> MapViewConfigPage::open(BookPtr book, SectionOpener logic)
{
    co_await MapViewLogic::initEditor(book, std::move(logic));
    if (!Navigator::hasInstance())
        co_return std::nullopt;
    // Kept beyond the page: it is read once the page is gone. A page that
    // failed to build leaves it empty.
    std::shared_ptr<std::optional<QStringList>> result = std::make_shared<std::optional<QStringList>>();
    QWidget *page = Navigator::instance()->pushBuilt(
        [&result]() -> QWidget * {
            auto *config = new MapViewConfigPage;
            // The page and this coroutine now share one result, which therefore outlives the page
            // that writes it.
            result = config->_result;
            return config;
        },
        QStringLiteral("/mapViewConfig"));
    QPointer<QObject> guard(page);
    co_await untilDestroyed(guard);
    co_return *result;
}
