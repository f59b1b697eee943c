/*
 * Builds the widgets of a book's section page and keeps them in step with the model. The
 * constructor creates the widgets once; the model's changed signal and resizes both lead to
 * rebuild, which picks what the stack shows (error, map player, empty hint or list) and then sets
 * bars, buttons and margins from the settings and the book. Input runs the other way: clicks,
 * keys, drops and menu entries become calls on the model's logic or open dialogs through the
 * host's ports. Much of this runs in coroutines that can outlive the page, which is why pointers
 * are tested again after a wait.
 */
#include "app/sections/section_page.h"

#include "app/kit/dialogs/alert_util.h"
#include "archives/cloud/cloud_drive.h"
#include "app/sections/bookmark_dialog.h"
#include "app/sections/section_copy_dialog.h"
#include "app/sections/section_dialog.h"
#include "app/sections/section_logic.h"
#include "library/section_service.h"
#include "app/sections/section_host.h"
#include "app/sections/section_model.h"
#include "app/kit/navigator.h"
#include "app/sections/section_list_model.h"
#include "app/sections/section_tile_delegate.h"
#include "app/kit/thumbnails/tile_thumbnails.h"
#include "app/kit/controls/action_button.h"
#include "app/kit/common_app_bar.h"
#include "app/kit/controls/control_icon.h"
#include "app/kit/edit_bottom_page.h"
#include "app/kit/controls/fab_with_bubble_menu.h"
#include "app/kit/controls/custom_slider.h"
#include "l10n/app_localizations.h"
#include "books/book.h"
#include "books/sections.h"
#include "base/async.h"
#include "media/common_util.h"
#include "base/file_util.h"
#include "platform/file_picking.h"
#include "base/format_util.h"
#include "base/loading_manager.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QSignalBlocker>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>


namespace {
// A list view whose viewport margins the page sets, to centre the grid.
class CentredListView : public QListView {
public:
    using QListView::QListView;
    using QAbstractScrollArea::setViewportMargins;
};

// Web links among the dropped URLs are left out. No mime data, no URLs and only remote URLs all
// give an empty list, so callers need just one test.
QStringList localPaths(const QMimeData *mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl &url : mime->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

bool knownKind(const QString &path)
{
    // The kind is judged by the file name alone; the file is not opened. No type and an empty type
    // both count as unknown.
    const auto type = FileUtil::getAttachmentType(QFileInfo(path).fileName());
    return type && !type->isEmpty();
}
} // namespace

const QStringList SectionPage::sortKeys{QStringLiteral("Manually"), QStringLiteral("SectionName"),
                                        QStringLiteral("SectionCreation"), QStringLiteral("Updated"),
                                        QStringLiteral("SectionSize")};

namespace {
// The dialogs the section page owns, where nobody has set them.
void fillOwnDialogs(SectionHost &host)
{
    // A reference into the host, so what is filled in here stays set for the host's next page. A
    // port that already has a function keeps it; to replace a dialog, set it before the page is
    // constructed.
    SectionPorts &made = host.sectionDialogs;
    if (!made.copyDialog) {
        // Kept in the host itself: the pointers back to it live no longer.
        SectionHost *books = &host;
        made.copyDialog = [books](QString bookId) { return SectionCopyDialog::open(std::move(bookId), books->books()); };
    }
    // The default title is asked for each time the dialog opens, not when the port is filled, so a
    // changed setting applies to the next dialog.
    if (!made.sectionDialog)
        made.sectionDialog = [titles = &host](SectionsPtr section) {
            return SectionDialog::open(std::move(section), titles->defaultTitle());
        };
    if (!made.bookmarkDialog)
        made.bookmarkDialog = [](SectionsPtr section) { return BookmarkDialog::open(std::move(section)); };
    // One photo or video from the file picker (there is no camera here).
    if (!made.pickMedia)
        made.pickMedia = []() -> QCoro::Task<std::optional<QString>> {
            const QList<PickedFile> picked = co_await FilePicking::pickFile(QStringLiteral("media"));
            // An empty list means nothing was chosen. It becomes "no value", on which the menu
            // handler ends before it has created a section.
            if (picked.isEmpty())
                co_return std::nullopt;
            co_return picked.first().path;
        };
}
} // namespace

SectionPage::SectionPage(SectionModel *model, QWidget *parent)
    : QWidget(parent), host_(model->sharedHost()), model_(model)
{
    fillOwnDialogs(*host_);
    // A child widget does not paint its palette's window colour by itself; without the auto fill
    // the white set below would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAcceptDrops(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *back = actionButton(QStringLiteral(":/icons/back.svg"), tr("Back"));
    connect(back, &QToolButton::clicked, this, [] {
        if (auto *nav = Navigator::instance())
            nav->pop();
    });
    // Has to come before the options: their action list copies the button pointers, and buttons
    // created later would not reach the bar.
    buildActions();
    CommonAppBar::Options options;
    options.actions = {refreshButton_, sortButton_, mapViewButton_, autoplayButton_, editButton_, reorderButton_,
                       viewButton_, moreButton_};
    options.editTitle = TitleState::section;
    options.select = [this] { model_->logic().selectAll(); };
    options.save = [this] { model_->logic().save(); };
    options.reorderCancel = [this] { model_->logic().reorderCancel(); };
    options.reorderDone = [this] { model_->logic().reorderDone(); };
    appBar_ = new CommonAppBar(&model_->appBarModel, back, model_->book()->title(), options, this);
    column->addWidget(appBar_);

    body_ = new QStackedWidget(this);
    list_ = new CentredListView(body_);
    list_->setFrameShape(QFrame::NoFrame);
    // The selection is kept in the model, not in the view. The view still has a current index,
    // which the keyboard handling in eventFilter works from.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // Lets the view take one tile's size for all of them, so the delegate must not give tiles
    // different sizes within one layout.
    list_->setUniformItemSizes(true);
    list_->setResizeMode(QListView::Adjust);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMouseTracking(true);
    listModel_ = new SectionListModel(model_, this);
    delegate_ = new SectionTileDelegate(listModel_, this);
    list_->setModel(listModel_);
    list_->setItemDelegate(delegate_);
    auto *thumbnails = new TileThumbnails([this] { list_->viewport()->update(); }, this);
    delegate_->setThumbnails(thumbnails);
    // Key events arrive at the list itself and mouse events at its viewport, so both are watched;
    // eventFilter tells them apart by the watched object.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    connect(list_, &QListView::clicked, this, &SectionPage::activate);
    empty_ = new QWidget(body_);
    {
        auto *emptyColumn = new QVBoxLayout(empty_);
        emptyColumn->setContentsMargins(16, 0, 16, 0);
        emptyColumn->setSpacing(0);
        emptyColumn->addStretch(1);
        // Stays without a picture until rebuild first finds the book empty. The fixed size already
        // reserves the space, so the text below does not jump when the picture is set.
        emptyPicture_ = new QLabel(empty_);
        emptyPicture_->setObjectName(QStringLiteral("emptyPicture"));
        emptyPicture_->setAlignment(Qt::AlignCenter);
        emptyPicture_->setFixedSize(360, 310);
        emptyColumn->addWidget(emptyPicture_, 0, Qt::AlignHCenter);
        auto *text = new QLabel(tr("Click the \"+\" button to add various files you need."), empty_);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: rgba(0,0,0,153); font-size: 17px;"));
        emptyColumn->addWidget(text);
        emptyColumn->addStretch(1);
    }
    error_ = new QWidget(body_);
    {
        auto *errorColumn = new QVBoxLayout(error_);
        errorColumn->addStretch(1);
        auto *text = new QLabel(tr("Book not found"), error_);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("color: grey; font-size: 18px;"));
        auto *close = new QPushButton(tr("Close"), error_);
        connect(close, &QPushButton::clicked, this, [] {
            if (auto *nav = Navigator::instance())
                nav->pop();
        });
        errorColumn->addWidget(text);
        errorColumn->addWidget(close, 0, Qt::AlignHCenter);
        errorColumn->addStretch(1);
    }
    body_->addWidget(list_);
    body_->addWidget(empty_);
    body_->addWidget(error_);
    buildSizeRow();
    column->addWidget(sizeRow_);
    // The stretch gives the stack all the height the bars leave, so it grows by itself whenever
    // the size row or the edit bar is hidden.
    column->addWidget(body_, 1);

    // The bar reports a bare number, whose meaning is set by the switch in onAction; the two have
    // to be changed together.
    editBar_ = new EditBottomPage(model_, [this](int code) { fireAndForget(onAction(code)); },
                                  EditBottomPage::sectionIcons, nullptr, this);
    column->addWidget(editBar_);

    // The last string of each entry is the value onMenuItemTap compares. "files" has no branch of
    // its own there: it runs through to the section dialog with a fresh section, as would a new
    // entry without a branch.
    std::vector<MenuItemData> addMenu{
        MenuItemData::addMenuEntry(QStringLiteral(":/icons/upload.svg"), tr("Add Photos and Videos"),
                                   QStringLiteral("photos")),
        MenuItemData::addMenuEntry(QStringLiteral(":/icons/file.svg"), tr("Add Files"),
                                   QStringLiteral("files")),
        MenuItemData::addMenuEntry(QStringLiteral(":/icons/link.svg"), tr("Add Website"),
                                   QStringLiteral("website")),
        MenuItemData::addMenuEntry(QStringLiteral(":/icons/import.svg"),
                                   tr("Import Section File"),
                                   QStringLiteral("section"))};
    // Not part of the column: the button floats over the page, and placeFab positions it at the
    // end of each full rebuild.
    fab_ = new FabWithBubbleMenu([this](const QString &value) { fireAndForget(onMenuItemTap(value)); },
                                 std::move(addMenu), {}, this);

    connect(model_, &SectionModel::changed, this, &SectionPage::rebuild);
    // Queued, so the page is popped only after the code that emitted the signal has returned;
    // popped directly, page and model could go while that code is still running.
    connect(model_, &SectionModel::closeRequested, this, [] {
        if (auto *nav = Navigator::instance())
            nav->pop();
    }, Qt::QueuedConnection);
    rebuild();
}

// The model can live longer than the page. Its app bar model must not keep a pointer that leads
// back to the page's bar.
SectionPage::~SectionPage()
{
    if (model_)
        model_->appBarModel.state = nullptr;
}

// Creates every button once, whatever the book allows. Which of them are offered is decided anew
// in each rebuild, from the permission, the page width and the sort setting.
void SectionPage::buildActions()
{
    refreshButton_ = actionButton(QStringLiteral(":/icons/refresh.svg"), tr("Refresh"));
    connect(refreshButton_, &QToolButton::clicked, this, [this] { fireAndForget(model_->logic().sync()); });
    sortButton_ = actionButton(QStringLiteral(":/icons/sort.svg"), tr("Sort"));
    connect(sortButton_, &QToolButton::clicked, this, [this] {
        QMenu menu(this);
        const auto settings = host_->settings();
        for (const QString &key : sortKeys) {
            QString label = L10n::get().sort_list(key);
            // The active key is marked with a tick in front and its direction behind: sorted by
            // "Updated" ascending, that entry alone gets "✓" and "↑". The settings are read at
            // each click, so the marks are current.
            if (key == settings.sectionSort)
                label = QStringLiteral("✓ ") + label + (settings.sectionAsc ? QStringLiteral("  ↑") : QStringLiteral("  ↓"));
            QAction *action = menu.addAction(label);
            // The untranslated key travels with the entry. The label cannot serve for this, since
            // it is translated and may carry the marks.
            action->setData(key);
        }
        if (QAction *chosen = execUnder(menu, sortButton_))
            model_->logic().sort(chosen->data().toString());
    });
    // The player and the autoplay dialog are the wiring's (its test catches
    // one left empty).
    mapViewButton_ = actionButton(QStringLiteral(":/icons/mapping_view.svg"), tr("Mapping View"));
    connect(mapViewButton_, &QToolButton::clicked, this, [this] {
        if (const auto &open = dialogs().mapViewPlayer)
            fireAndForget(open(model_->book(), sectionOpener()));
    });
    autoplayButton_ = actionButton(QStringLiteral(":/icons/autoplay.svg"), tr("Autoplay"));
    connect(autoplayButton_, &QToolButton::clicked, this, [this] {
        if (const auto &open = dialogs().autoplay)
            fireAndForget(open(model_->book()));
    });
    editButton_ = actionButton(QStringLiteral(":/icons/edit.svg"), tr("Edit"));
    connect(editButton_, &QToolButton::clicked, this, [this] {
        if (!model_->sections().empty())
            model_->logic().edit();
    });
    reorderButton_ = actionButton(QStringLiteral(":/icons/reorder.svg"), tr("Reorder Mode"));
    connect(reorderButton_, &QToolButton::clicked, this, [this] { model_->logic().reorder(); });
    viewButton_ = actionButton(QStringLiteral(":/icons/menu.svg"), QStringLiteral("List View"));
    connect(viewButton_, &QToolButton::clicked, this, [this] { model_->logic().changeView(); });
    // A narrow page has no room for the reorder and view actions: they are
    // the entries of this menu.
    moreButton_ = actionButton(QStringLiteral(":/icons/more.svg"), tr("More"));
    connect(moreButton_, &QToolButton::clicked, this, [this] {
        QMenu menu(this);
        const auto settings = host_->settings();
        // The same condition as for the reorder button of a wide page. Under any other sort the
        // order follows from the sort key, so there is no manual order to change.
        if (editable() && settings.sectionSort == QLatin1String("Manually")) {
            menu.addAction(QIcon(controlIcon(QStringLiteral(":/icons/reorder.svg"), 24, QColor(0x33, 0x33, 0x33))),
                           tr("Reorder Mode"))
                ->setData(QStringLiteral("Reorder"));
            menu.addSeparator();
        }
        // Names the view the entry switches to, not the current one. The icon is borrowed from the
        // view button, whose icon rebuild keeps matching the setting even while the button is not
        // offered.
        menu.addAction(viewButton_->icon(), settings.sectionGridView ? QStringLiteral("List View")
                                                                     : QStringLiteral("Grid View"))
            ->setData(QStringLiteral("Mode"));
        QAction *chosen = execUnder(menu, moreButton_);
        // The menu runs its own event loop, in which the model can go away; it is therefore tested
        // again, together with the case that the menu was closed without a choice.
        if (!chosen || !model_)
            return;
        if (chosen->data().toString() == QLatin1String("Reorder"))
            model_->logic().reorder();
        else if (chosen->data().toString() == QLatin1String("Mode"))
            model_->logic().changeView();
    });
}

QAction *SectionPage::execUnder(QMenu &menu, QWidget *anchor)
{
    // Under the action, moved left as far as needed for the whole menu to
    // stay inside the window (the actions sit at its right edge).
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    const QRect window = anchor->window()->geometry();
    const QSize size = menu.sizeHint();
    // In a window at 100 with width 500, a menu 200 wide may start at 400 at most, so a button at
    // 560 opens it at 400. A menu 600 wide gives a limit of 0, and the outer max then puts it at
    // the window's left edge, 100.
    at.setX(std::max(window.left(), std::min(at.x(), window.left() + window.width() - size.width())));
    return menu.exec(at);
}

void SectionPage::buildSizeRow()
{
    sizeRow_ = new QWidget(this);
    sizeRow_->setObjectName(QStringLiteral("sizeRow"));
    sizeRow_->setFixedHeight(48);
    auto *row = new QHBoxLayout(sizeRow_);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(8);
    const auto [minus, plus] = sliderStepButtons(sizeRow_, tr("Smaller"), tr("Larger"));
    // One step with three divisions, the whole way with one.
    connect(minus, &QPushButton::clicked, this, [this] {
        // The division is between integers: 3 divisions give a step of 1, 1 division a step of 3,
        // and 2 divisions again 1. The max keeps a division count of 0 from dividing by zero.
        if (model_)
            model_->logic().setSectionSize(model_->sectionSize - 3 / std::max(1, model_->divisions));
    });
    connect(plus, &QPushButton::clicked, this, [this] {
        if (model_)
            model_->logic().setSectionSize(model_->sectionSize + 3 / std::max(1, model_->divisions));
    });
    // The row's items are counted from here: stretch 0, minus 1, spacer 2, plus 3, stretch 4.
    // updateSizeRow puts the slider at index 2, so that index must change with any change to this
    // order.
    row->addStretch(1);
    row->addWidget(minus);
    row->addSpacing(240);
    row->addWidget(plus);
    row->addStretch(1);
    sizeRow_->hide();
}

void SectionPage::updateSizeRow()
{
    const bool shown = model_->isEdit() && host_->settings().sectionGridView && model_->pageWidth >= 512
        && !model_->sections().empty();
    sizeRow_->setVisible(shown);
    // A hidden row keeps its slider as it is; the next call that shows the row brings divisions
    // and value up to date.
    if (!shown)
        return;
    // The divisions are handed over at construction, so a new number of them needs a new slider.
    // The first call always lands here, as there is no slider yet, and deleting null does nothing.
    if (!sizeSlider_ || sliderDivisions_ != model_->divisions) {
        delete sizeSlider_;
        sliderDivisions_ = model_->divisions;
        sizeSlider_ = new CustomSlider([this](double value) {
            if (model_)
                model_->logic().setSectionSize(int(value));
        }, model_->sectionSize, 0, 3, sliderDivisions_, sizeRow_);
        sizeSlider_->setObjectName(QStringLiteral("sizeSlider"));
        sizeSlider_->setAccessibleName(tr("Section size"));
        sizeSlider_->setFixedWidth(240);
        auto *row = static_cast<QHBoxLayout *>(sizeRow_->layout());
        // Between "−" and "+", in place of the spacer.
        if (QLayoutItem *spacer = row->itemAt(2); spacer && spacer->spacerItem())
            delete row->takeAt(2);
        // The first time, the spacer was just taken out of index 2. Later the deleted slider has
        // left the layout by itself, index 2 holds the plus button, which is no spacer, and the
        // new slider goes in front of it.
        row->insertWidget(2, sizeSlider_);
    } else if (int(sizeSlider_->doubleValue()) != model_->sectionSize) {
        // The value comes from the model here. With signals blocked, taking it over is not
        // reported back as if the user had moved the slider.
        const QSignalBlocker quiet(sizeSlider_);
        sizeSlider_->setDoubleValue(model_->sectionSize);
    }
}

SectionPorts::SectionOpener SectionPage::sectionOpener()
{
    // The opener holds the model weakly and the page not at all. A player or an editor may keep it
    // after both are gone; calling it then completes without doing anything.
    QPointer<SectionModel> model(model_);
    return [model](SectionsPtr section) -> QCoro::Task<> {
        if (model)
            co_await model->logic().mapView(std::move(section));
    };
}

// Answers true when the in-page player covers the page, and rebuild then stops. Called on each
// rebuild, it also takes down a player that is no longer wanted, in which case the false answer
// lets rebuild go on to restore the list.
bool SectionPage::showMapPlayer()
{
    const SectionPorts hooks = dialogs();
    const BookPtr book = model_->unsafeBook();
    const QString id = book ? book->id.value_or(QString()) : QString();
    const bool wanted = book && hooks.showsMapView && hooks.showsMapView(id);
    if (!wanted) {
        if (mapPlayer_) {
            // Later: this may run inside the player's own button handler.
            body_->removeWidget(mapPlayer_);
            // Hidden and forgotten at once, deleted later: with the pointer cleared, the next
            // rebuild no longer sees the old player and can create a new one.
            mapPlayer_->hide();
            mapPlayer_->deleteLater();
            mapPlayer_ = nullptr;
            // The one place that brings the app bar back after the player hid it. The edit bar,
            // the size row and the add button need nothing here, since rebuild sets their
            // visibility itself.
            appBar_->show();
        }
        return false;
    }
    // Created once and then reused by later rebuilds, so that a change in the model does not
    // restart a running player.
    if (!mapPlayer_ && hooks.mapViewInPage) {
        QPointer<SectionModel> model(model_);
        mapPlayer_ = hooks.mapViewInPage(book, sectionOpener(), [model] {
            if (model)
                model->refresh();
        }, body_);
        if (mapPlayer_)
            body_->addWidget(mapPlayer_);
    }
    // There may be no function to create a player, or it may have answered null. The normal page
    // is shown then, although a map view was wanted.
    if (!mapPlayer_)
        return false;
    // The player takes the whole page: no bar, no way out but its own.
    appBar_->hide();
    editBar_->hide();
    sizeRow_->hide();
    fab_->hide();
    body_->setCurrentWidget(mapPlayer_);
    return true;
}

// Needs both the permission bit of value 2 and the download mark. A permission of 3 (1 + 2) or 6
// (2 + 4) has the bit, one of 1 or 4 does not.
bool SectionPage::editable() const
{
    const BookPtr book = model_->unsafeBook();
    return book && (book->permission & 2) && book->download;
}

bool SectionPage::wide() const
{
    // Exactly 600 still counts as narrow. rebuild passes the current width to the logic before it
    // asks this.
    return model_->pageWidth > 600;
}

bool SectionPage::showsEmptyBook() const
{
    return body_->currentWidget() == empty_;
}

bool SectionPage::showsError() const
{
    return body_->currentWidget() == error_;
}

void SectionPage::rebuild()
{
    // The calls below can make the model emit changed, which is connected directly to this method;
    // the flag turns such nested calls away. Each way out after it is set has to clear it, or the
    // page would never be rebuilt again.
    if (!model_ || rebuilding_)
        return;
    rebuilding_ = true;
    if (!model_->isValid()) {
        body_->setCurrentWidget(error_);
        editBar_->hide();
        sizeRow_->hide();
        fab_->hide();
        rebuilding_ = false;
        return;
    }
    // Comes before any list work, because a shown player replaces the list and all the bars.
    if (showMapPlayer()) {
        rebuilding_ = false;
        return;
    }
    auto &logic = model_->logic();
    // Before its first layout the page may have no width, and 800 stands in for it. The order
    // matters: geometry first, then the choice and order of sections, then the list model's
    // reload, which answers the row of a newly added section or a negative number.
    logic.resize(width() > 0 ? width() : 800);
    logic.setList();
    const int added = listModel_->reload();

    const auto settings = host_->settings();
    if (settings.sectionGridView) {
        // Qt leaves flow, wrapping and spacing alone on a change of view mode once they have been
        // set explicitly. Both branches therefore have to set all of them, or the grid's values
        // would stay on in the list view.
        list_->setViewMode(QListView::IconMode);
        list_->setFlow(QListView::LeftToRight);
        list_->setWrapping(true);
        list_->setSpacing(8);
        // Centre the columns on the page.
        const int used = int((model_->itemWidth + 16) * model_->columns);
        // Each tile takes its width plus 8 on both sides. With tiles of 180 in 4 columns, 784 are
        // used; a page 1000 wide leaves 108 per side, less the outer spacing of 8, so the margin
        // is 100. A page narrower than the columns would give a negative margin, which the max
        // turns into 0.
        const int side = std::max(0, (width() - used) / 2 - 8);
        static_cast<CentredListView *>(list_)->setViewportMargins(side, 8, side, 8);
    } else {
        list_->setViewMode(QListView::ListMode);
        list_->setFlow(QListView::TopToBottom);
        list_->setWrapping(false);
        list_->setSpacing(0);
        static_cast<CentredListView *>(list_)->setViewportMargins(0, 16, 0, 16);
    }
    // Icon mode would otherwise let the user drag tiles freely about the view. Reordering goes
    // through moveSection instead, so the view never moves a tile on its own.
    list_->setMovement(QListView::Static);
    // Lays the tiles out now instead of in a later turn of the event loop, so the scrolling
    // further down works with the new positions.
    list_->doItemsLayout();
    const bool empty = model_->sections().empty();
    // The picture is rendered only once, for the first empty book shown, and kept for later
    // rebuilds.
    if (empty && emptyPicture_->pixmap().isNull())
        emptyPicture_->setPixmap(
            QIcon(QStringLiteral(":/backgrounds/section_empty_background.svg")).pixmap(360, 310));
    body_->setCurrentWidget(empty ? empty_ : static_cast<QWidget *>(list_));
    updateSizeRow();
    // A section just added (at the top, by the sort) is brought into view,
    // wherever the list was scrolled to.
    if (added >= 0)
        list_->scrollTo(listModel_->index(added));

    const bool edit = model_->isEdit();
    const bool canEdit = editable();
    editBar_->setVisible(edit);
    viewButton_->setIcon(QIcon(controlIcon(settings.sectionGridView ? QStringLiteral(":/icons/menu.svg")
                                                                    : QStringLiteral(":/icons/select_all.svg"),
                                           24, QColor(0x33, 0x33, 0x33))));
    viewButton_->setToolTip(settings.sectionGridView ? QStringLiteral("List View") : QStringLiteral("Grid View"));
    fab_->setVisible(canEdit && model_->isNormal());
    // A book with a map view offers its player from the start: one it came
    // with (read from its folder, or brought by a synchronisation) as much
    // as one the editor has just made.
    const BookPtr shown = model_->unsafeBook();
    model_->hasMapView = shown && shown->mapView.has_value();
    appBar_->setActionOffered(mapViewButton_, canEdit && wide() && model_->hasMapView);
    // The tool row of a wide page of an editable book asks whether a cloud
    // account is signed in, for the cloud-drive import; none ever is, so no
    // import is offered. Asking is that import's first use, which sets up its
    // file database.
    if (canEdit && wide())
        CloudDrive::isSignedIn();
    appBar_->setActionOffered(editButton_, canEdit);
    // On a narrow page the more menu holds reorder and view, for a book the
    // user may edit; a read-only book keeps its view action at any width.
    const bool narrowMenu = canEdit && !wide();
    appBar_->setActionOffered(reorderButton_,
                              canEdit && !narrowMenu && settings.sectionSort == QLatin1String("Manually"));
    appBar_->setActionOffered(viewButton_, !narrowMenu);
    appBar_->setActionOffered(moreButton_, narrowMenu);
    model_->getAppBarModel();
    appBar_->refresh();
    // Comes after the edit bar's visibility is settled, since the button sits above that bar when
    // it is shown.
    placeFab();
    rebuilding_ = false;
}

// Columns, margins, the size row and the split between buttons and more menu all depend on the
// width, so a resize takes the full rebuild.
void SectionPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void SectionPage::placeFab()
{
    const int size = 360;
    const int bottom = editBar_->isVisible() ? editBar_->height() : 0;
    // On a page of 1000 by 800 the square starts at 624, 424; an edit bar 60 high lifts it to 424
    // - 60 = 364. The widget is raised because it overlaps the stack, its sibling.
    fab_->setGeometry(width() - size - 16, height() - bottom - size - 16, size, size);
    fab_->raise();
}

void SectionPage::activate(const QModelIndex &index)
{
    const SectionsPtr section = listModel_->sectionAt(index.row());
    if (!section || !model_)
        return;
    QPointer<SectionPage> self(this);
    // The lambda captures nothing on purpose: it is gone when activate returns, while the
    // coroutine may still be waiting. Parameters are copied into the coroutine and stay valid.
    auto run = [](QPointer<SectionPage> page, SectionsPtr target) -> QCoro::Task<> {
        co_await page->model_->logic().select(target);
        // Selecting may take until another page has closed, and this one can be gone by then. In
        // edit mode only the tapped tile needs refreshing, to show its changed selection.
        if (page && page->model_ && page->model_->isEdit())
            page->model_->refreshTile(target->id.value_or(QString()));
    };
    fireAndForget(run(self, section));
}

bool SectionPage::eventFilter(QObject *watched, QEvent *event)
{
    // Return, Enter and Select do what a click does. The true answer keeps the key from the list,
    // which could otherwise act on it a second time.
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = list_->currentIndex();
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Select)
            && current.isValid()) {
            activate(current);
            return true;
        }
        // Reordering from the keyboard: Ctrl with an arrow moves the tile.
        if (model_->isReorder() && current.isValid() && (key->modifiers() & Qt::ControlModifier)) {
            int to = current.row();
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left)
                --to;
            else if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right)
                ++to;
            // From row 0, up or left gives -1, and from the last row, down or right gives the row
            // count. Neither passes this test, so nothing moves and the key goes on to the list.
            if (to != current.row() && to >= 0 && to < listModel_->rowCount()) {
                model_->logic().moveSection(current.row(), to);
                // The current index follows the moved tile, so pressing the keys again moves the
                // same section further.
                list_->setCurrentIndex(listModel_->index(to));
                return true;
            }
        }
    }
    // A release on the bookmark area is swallowed here. The list emits clicked on release, so
    // letting it through would open or select the section as well. While reordering this is
    // skipped, and the release belongs to the move below.
    if (watched == list_->viewport() && model_ && !model_->isReorder() && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
        const QModelIndex index = list_->indexAt(at);
        if (index.isValid() && delegate_->bookmarkRect(list_->visualRect(index), index.row()).contains(at)) {
            if (const SectionsPtr section = listModel_->sectionAt(index.row()))
                fireAndForget(onBookMarkTap(section));
            return true;
        }
    }
    if (watched == list_->viewport() && model_ && model_->isReorder()) {
        static int pressedRow = -1;
        if (event->type() == QEvent::MouseButtonPress) {
            pressedRow = list_->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()).row();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // A point outside the tiles has row -1. Pressing on row 2 and releasing on row 5 moves
            // the section from 2 to 5; releasing on row 2 again, or beside the tiles, moves
            // nothing.
            const int to = list_->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()).row();
            if (pressedRow >= 0 && to >= 0 && to != pressedRow)
                model_->logic().moveSection(pressedRow, to);
            pressedRow = -1;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> SectionPage::onBookMarkTap(SectionsPtr section)
{
    QPointer<SectionPage> self(this);
    const BookPtr book = model_ ? model_->unsafeBook() : nullptr;
    // Without the right to change the book, a tap on the bookmark does nothing; eventFilter has
    // already swallowed it, so the section does not open either.
    if (!book || !(book->permission & 2) || !dialogs().bookmarkDialog)
        co_return;
    const SectionsPtr saved = co_await dialogs().bookmarkDialog(section);
    // Null means the dialog ended without a result. The page is tested before its members, because
    // it may have been destroyed while the dialog was open.
    if (!saved || !self || !self->model_)
        co_return;
    co_await model_->logic().saveSection(saved);
    if (self && self->model_)
        model_->refreshTile(saved->id.value_or(QString()));
}

// ---- drops ----

void SectionPage::setDropTarget(int row)
{
    // Move events arrive in a steady stream during a drag. Returning for an unchanged row means
    // tiles are redrawn only when the target changes.
    if (row == dropRow_)
        return;
    if (const SectionsPtr old = listModel_->sectionAt(dropRow_))
        if (auto *state = listModel_->tileState(old->id.value_or(QString()))) {
            state->dropOnSectionItem = false;
            listModel_->refreshRow(*old->id);
        }
    // Row -1 stands for no tile. The old tile loses its mark before the row is replaced and the
    // new one gets its mark after, so at most one tile is marked; passing -1 only clears.
    dropRow_ = row;
    model_->dropOnSectionItem = row >= 0;
    if (const SectionsPtr now = listModel_->sectionAt(row))
        if (auto *state = listModel_->tileState(now->id.value_or(QString()))) {
            state->dropOnSectionItem = true;
            listModel_->refreshRow(*now->id);
        }
}

void SectionPage::dragEnterEvent(QDragEnterEvent *event)
{
    const BookPtr book = model_ ? model_->unsafeBook() : nullptr;
    // Qt sends no move or drop events for a drag that is not accepted here, so the handlers below
    // need not repeat the test for permission and local files.
    if (book && (book->permission & 2) && !localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void SectionPage::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint at = list_->viewport()->mapFrom(this, event->position().toPoint());
    // With the empty hint in front, the hidden list could still answer a row for this point, so it
    // is asked only while it is the visible page. The position is mapped first, as it arrives in
    // the page's coordinates.
    const int row = body_->currentWidget() == list_ ? list_->indexAt(at).row() : -1;
    const SectionTileState *state = listModel_->tileState(row);
    // Over a tile that takes no files the target is -1, the same as beside the tiles, and a drop
    // there creates a new section.
    setDropTarget(state && state->canDrop ? row : -1);
    event->acceptProposedAction();
}

void SectionPage::dragLeaveEvent(QDragLeaveEvent *)
{
    setDropTarget(-1);
}

void SectionPage::dropEvent(QDropEvent *event)
{
    const QStringList paths = localPaths(event->mimeData());
    // Has to be read before setDropTarget(-1), which resets the row it is looked up by.
    const SectionsPtr tile = listModel_->sectionAt(dropRow_);
    setDropTarget(-1);
    event->acceptProposedAction();
    if (tile) {
        std::vector<DroppedFile> files;
        for (const QString &path : paths)
            files.push_back({path, std::nullopt});
        // The files join the marked section. The drop knows only their paths, so the lengths are
        // passed as unknown.
        fireAndForget(model_->logic().dragFiles(tile, files));
    } else {
        fireAndForget(dropOnPage(paths));
    }
}

// Creates one section for all the files dropped beside the tiles. It exists only in memory until
// dragFiles has added the files and saves it.
QCoro::Task<> SectionPage::dropOnPage(QStringList paths)
{
    QStringList taken;
    for (const QString &path : paths)
        if (knownKind(path))
            taken << path;
    // With no file of a known kind left, no section is created at all.
    if (taken.isEmpty() || !model_)
        co_return;
    const BookPtr book = model_->book();
    Sections::Args args;
    args.bookId = book->id;
    args.bookTitle = book->title();
    // The title comes from the first accepted file, not the first dropped one: if the first of
    // three has an unknown kind, the second names the section.
    args.title = CommonUtil::getTitle(QFileInfo(taken.front()).fileName());
    SectionsPtr section = Sections::create(args);
    std::vector<DroppedFile> files;
    for (const QString &path : taken)
        files.push_back({path, std::nullopt});
    co_await model_->logic().dragFiles(section, files);
}

// ---- actions ----

QCoro::Task<> SectionPage::onAction(int code)
{
    QPointer<SectionPage> self(this);
    // A copy, taken before the first wait: the selection in the model can change while a dialog is
    // open, and the action must apply to what was selected when it was chosen.
    const std::vector<SectionsPtr> selected = model_->selection;
    const SectionPorts hooks = dialogs();
    // How a case ends matters: break goes on to the logic's save() at the end, co_return skips it.
    // A cancelled copy or delete returns and so leaves the edit mode as it was, while a cancelled
    // section dialog still reaches save().
    switch (code) {
    case 1:
        if (!selected.empty() && hooks.sectionDialog) {
            const auto result = co_await hooks.sectionDialog(selected.front());
            if (!self)
                co_return;
            if (!result.empty())
                co_await model_->logic().saveSection(result.front());
        }
        break;
    case 2: {
        if (!hooks.copyDialog)
            co_return;
        const auto targets = co_await hooks.copyDialog(model_->book()->id.value_or(QString()));
        if (!self || targets.empty())
            co_return;
        {
            // Dismissed however the copy ends, a failure included.
            LoadingManager::show();
            struct Dismiss {
                ~Dismiss() { LoadingManager::dismiss(); }
            } dismiss;
            co_await model_->logic().copy(targets);
        }
        break;
    }
    case 3: {
        const QString folder = co_await model_->logic().export_(selected);
        // An empty answer means the export has already told the user why nothing was written, so
        // no second toast follows.
        if (folder.isEmpty())
            break;
        LoadingManager::showToast(tr("Saved In : ") + QLatin1Char('"') + folder + QLatin1Char('"'));
        break;
    }
    case 4:
        if (!selected.empty() && hooks.infoDialog)
            co_await hooks.infoDialog(selected.front());
        break;
    case 5: {
        const auto sure = co_await AlertUtil::showChoiceDialog(
            std::nullopt, tr("Are you sure you want to delete the selected items?"));
        // The answer has three states. A dialog closed without a choice holds no value and, like a
        // plain no, deletes nothing.
        if (!self || sure != true)
            co_return;
        co_await model_->logic().delete_(selected);
        break;
    }
    case 6: {
        const BookPtr book = model_->book();
        if (hooks.mapViewEditor) {
            const std::optional<QStringList> replaced = co_await hooks.mapViewEditor(book, sectionOpener());
            if (!self)
                co_return;
            // No value means there is nothing to upload. An empty list does count: the map view
            // changed without replacing a picture, and the book still has to go up. The upload is
            // not waited for, so the page stays usable meanwhile.
            if (replaced)
                fireAndForget(model_->logic().updateMapView(*replaced));
        }
        // Whichever way the editor ended, a book with a map view offers its
        // player from now on.
        model_->hasMapView = book->mapView.has_value();
        break;
    }
    default:
        co_return;
    }
    // The cases above may have waited long enough for the page to close, so page and model are
    // tested once more.
    if (self && model_)
        model_->logic().save();
}

QCoro::Task<> SectionPage::onMenuItemTap(QString value)
{
    QPointer<SectionPage> self(this);
    const SectionPorts hooks = dialogs();
    const BookPtr book = model_->book();
    if (value == QLatin1String("section")) {
        if (hooks.importSection)
            co_await hooks.importSection(book);
        co_return;
    }
    if (value == QLatin1String("photos")) {
        if (!hooks.pickMedia)
            co_return;
        const auto picked = co_await hooks.pickMedia();
        if (!picked || !self)
            co_return;
        Sections::Args args;
        args.bookId = book->id;
        args.bookTitle = book->title();
        const QString mode = host_->defaultTitle();
        // The host's setting decides the title, and a value that matches none of the three gives
        // "Untitled". Only the place name has to be waited for, which is why the page is tested
        // again after this chain.
        if (mode == QLatin1String("Time"))
            args.title = FormatUtil::getTimeTitle(QLocale());
        else if (mode == QLatin1String("gps"))
            args.title = (co_await CommonUtil::getCity()).locality;
        else if (mode == QLatin1String("filename"))
            args.title = CommonUtil::getTitle(QFileInfo(*picked).fileName());
        else
            args.title = tr("Untitled");
        if (!self)
            co_return;
        SectionsPtr section = Sections::create(args);
        // The picked path is used whole: the file is copied from exactly there.
        AttachmentsPtr item = co_await SectionService::importFile(book->id.value_or(QString()), section, *picked, std::nullopt);
        // The section is not saved yet at this point, so after a failed copy there is nothing to
        // take back; the toast names the file.
        if (!item) {
            SectionLogic::reportSkipped({*picked});
            co_return;
        }
        if (!self) {
            // The page went while the file was copied: nothing saves it.
            SectionService::discardImported({item});
            co_return;
        }
        // Attached before the save, so that section and file are written together.
        section->attachments.push_back(item);
        co_await model_->logic().saveSection(section);
        co_return;
    }
    if (!hooks.sectionDialog)
        co_return;
    Sections::Args args;
    args.bookId = book->id;
    args.bookTitle = book->title();
    args.needId = false;
    SectionsPtr fresh = Sections::create(args);
    // Tells the two remaining entries apart: for a website the link is set before the dialog
    // opens, for files it stays as the new section has it.
    if (value == QLatin1String("website"))
        fresh->webUrl = QString();
    const auto result = co_await hooks.sectionDialog(fresh);
    if (!self || result.empty())
        co_return;
    // The dialog can answer several sections. They are saved in one call rather than one by one,
    // so the book goes through a single write and upload.
    if (result.size() > 1)
        co_await model_->logic().saveSections(result);
    else
        co_await model_->logic().saveSection(result.front());
}
