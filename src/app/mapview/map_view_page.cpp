/*
 * Shows the map on a canvas filling the page, with two leave buttons over it, and switches between
 * an open page and a kiosk. A change of the model in MapViewState runs refresh, which hides the
 * buttons and creates the guard while the exit code is valid, and undoes both when it is not. The
 * canvas reports section taps, which go to an opener, and exit requests, which go to the code
 * dialog. When the picture cannot be shown, a text replaces the canvas and the kiosk stays off.
 */
#include "app/mapview/map_view_page.h"

#include "app/kit/navigator.h"
#include "app/mapview/exit_code_dialog.h"
#include "app/mapview/kiosk_guard.h"
#include "app/mapview/map_canvas.h"
#include "app/mapview/map_view_logic.h"
#include "l10n/app_localizations.h"
#include "base/async.h"

#include <QIcon>
#include <QLabel>
#include <QToolButton>

namespace {
MapViewState &state() { return MapViewState::get(); }

// The radius of 28 is half the fixed side of 56, which makes the button a circle. It shows only an
// icon, so the name also serves as tooltip and accessible name.
QToolButton *leaveButton(const QString &icon, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(28, 28));
    button->setFixedSize(56, 56);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { background: rgba(255, 255, 255, 128); border: none;"
                                         " border-radius: 28px; }"
                                         "QToolButton:focus { border: 2px solid #0A7AFF; }"));
    return button;
}
} // namespace

MapViewPage::MapViewPage(MapViewPorts hooks, QWidget *parent) : QWidget(parent), _hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("MapViewPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    _canvas = new MapCanvas(MapCanvas::Mode::player, 0, this);
    connect(_canvas, &MapCanvas::sectionTapped, this, &MapViewPage::openSection);
    connect(_canvas, &MapCanvas::exitCodeRequested, this, [this] { fireAndForget(askExitCode()); });
    _toBooks = leaveButton(QStringLiteral(":/images/mapviews/icon_to_books.png"), tr("Book List"), this);
    _toGrid = leaveButton(QStringLiteral(":/images/mapviews/icon_to_grid.png"), tr("Sections"), this);
    connect(_toBooks, &QToolButton::clicked, this, &MapViewPage::toBooks);
    connect(_toGrid, &QToolButton::clicked, this, &MapViewPage::toGrid);
    if (!_hooks.canShow) {
        _canvas->hide();
        _unavailable = new QLabel(tr("This map view cannot be shown: its background picture is missing."),
                                  this);
        _unavailable->setAlignment(Qt::AlignCenter);
        _unavailable->setWordWrap(true);
    }
    connect(&state().mapViewConfigModel, &StateHolderBase::changed, this, &MapViewPage::refresh);
    // The connection reports only later changes, so the first state is applied by hand.
    refresh();
    const auto &model = state().mapViewConfigModel.value();
    // Logged here and not in refresh, so that one page reports a bad code once and not at each
    // model change.
    if (model.isSet() && _hooks.canShow)
        MapViewLogic::reportBadExitCode(*model.mapViewConfig);
}

MapViewPage::~MapViewPage() = default;

bool MapViewPage::isKiosk() const
{
    if (!_hooks.canShow)
        return false;
    const auto &model = state().mapViewConfigModel.value();
    return model.isSet() && MapViewLogic::isKiosk(*model.mapViewConfig);
}

// Can run any number of times: the guard is created only when absent and deleted only when
// present.
void MapViewPage::refresh()
{
    const bool kiosk = isKiosk();
    _toBooks->setVisible(!kiosk);
    _toGrid->setVisible(!kiosk);
    if (kiosk && !_guard) {
        _guard = new KioskGuard(this, this);
        // The window's close is refused while the kiosk holds it. When the
        // exit area cannot be tapped (a sliver of a picture, an area too
        // small to hit) that would lock everyone in: the close asks for the
        // exit code instead.
        QPointer<MapViewPage> self(this);
        // The dialog opens only while the guard is active and the exit area is out of reach;
        // otherwise the refused close has no further effect.
        _guard->setOnCloseRefused([self] {
            if (self && self->_guard && self->_guard->active() && !self->_canvas->exitAreaReachable())
                fireAndForget(self->askExitCode());
        });
    }
    if (!kiosk && _guard) {
        delete _guard;
        // The pointer is plain, and both refresh and askExitCode test it, so it must not keep the
        // deleted address.
        _guard = nullptr;
    }
}

void MapViewPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _canvas->setGeometry(rect());
    if (_unavailable)
        _unavailable->setGeometry(rect().adjusted(40, 80, -40, -40));
    _toBooks->move(10, 10);
    // Mirrors the left button's margin: on a page 800 wide it sits at 800 - 10 - 56 = 734.
    _toGrid->move(width() - 10 - _toGrid->width(), 10);
    _toBooks->raise();
    _toGrid->raise();
}

void MapViewPage::openSection(SectionsPtr section)
{
    if (!section)
        return;
    // The opener handed in by the host wins over the model's own; with neither, the tap does
    // nothing.
    SectionOpener open = _hooks.openSection;
    if (!open)
        open = state().mapViewConfigModel.value().logic;
    if (open)
        fireAndForget(open(std::move(section)));
}

void MapViewPage::popPage()
{
    if (Navigator::hasInstance())
        Navigator::instance()->pop();
}

void MapViewPage::toBooks()
{
    const auto &model = state().mapViewConfigModel.value();
    if (!model.isSet())
        return;
    state().addBookId(model.book->id.value_or(QString()));
    // Inside the section page one pop is enough. As a page of its own the player lies on top of
    // that page, so two are needed.
    const bool inSectionPage = state().mapViewFrom.value() == MapViewFrom::Book;
    if (!inSectionPage)
        popPage();
    // The section page beneath goes too: back on the book list.
    popPage();
}

void MapViewPage::toGrid()
{
    const auto &model = state().mapViewConfigModel.value();
    if (!model.isSet())
        return;
    state().removeBookId(model.book->id.value_or(QString()));
    // Inside the section page the host swaps the player for its grid; otherwise closing the player
    // uncovers the page beneath.
    if (state().mapViewFrom.value() == MapViewFrom::Book) {
        if (_hooks.showGrid)
            _hooks.showGrid();
    } else {
        popPage();
    }
}

QCoro::Task<> MapViewPage::askExitCode()
{
    // The page can be destroyed while the dialog is awaited, so no member is touched afterwards
    // before this pointer is checked.
    QPointer<MapViewPage> self(this);
    const bool right = co_await ExitCodeDialog::askForCurrentMap();
    if (!self || !right)
        co_return;
    // Released before the pop, because the code is still valid and refresh would keep the guard.
    if (_guard)
        _guard->release();
    // The page under the dialog: the player, or the section page showing it.
    popPage();
}
