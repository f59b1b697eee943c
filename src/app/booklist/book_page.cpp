/*
 * Builds the book list page and turns its buttons, menus, tabs and keys into calls on the model's
 * logic. When the model then emits changed(), rebuild() brings the bar, tabs, body, size controls
 * and rows in line with it. A resize takes the same path without a change of data, so it skips the
 * sort. Tabs, sort key and size step are read from the global configuration at each rebuild.
 * Actions that need the model after waiting for a dialog hold it in a QPointer of their own,
 * because page and model can go while the dialog is open.
 */
#include "app/booklist/book_page.h"

#include "app/booklist/bookmark_list_dialog.h"
#include "app/booklist/info_dialog.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/booklist/book_dialog.h"
#include "app/booklist/book_logic.h"
#include "app/booklist/book_list_model.h"
#include "app/booklist/book_model.h"
#include "app/kit/controls/action_button.h"
#include "app/booklist/book_delete_dialog.h"
#include "app/booklist/book_list_view.h"
#include "app/kit/common_app_bar.h"
#include "app/kit/controls/control_icon.h"
#include "app/kit/controls/custom_slider.h"
#include "app/kit/edit_bottom_page.h"
#include "app/kit/controls/fab_with_bubble_menu.h"
#include "app/kit/controls/tabs.h"
#include "app/session/global_config.h"
#include "l10n/app_localizations.h"
#include "base/async.h"
#include "base/file_util.h"
#include "platform/file_picking.h"
#include "base/loading_manager.h"
#include "base/path_safety.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The page's body: the user's wallpaper, cover-fitted behind the list.
class BookPageBody : public QWidget {
public:
    using QWidget::QWidget;
    // Null when the user has no picture or it could not be decoded; the body is then plain white.
    QImage wallpaper;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        if (wallpaper.isNull())
            return;
        // Expanding makes the picture cover the body on both sides, and the overhang is split
        // evenly. A 1000x500 picture in a 400x400 body becomes 800x400 and is drawn from x = (400
        // - 800) / 2 = -200, so 200 pixels are cut off left and right.
        const QSize fitted = wallpaper.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, wallpaper);
    }
};

namespace {
GlobalConfig &config() { return GlobalConfig::getInitilazedInstance(); }


// The page's own dialogs where the wiring handed none.
void fillDefaults(BookPagePorts &hooks)
{
    // A hook that was handed in is kept. The defaults capture nothing and take the entry by value,
    // so their coroutines do not depend on the closure staying alive. Hooks that get no default
    // here can stay empty, which is why the actions test them before a call.
    if (!hooks.infoDialog)
        hooks.infoDialog = [](BookWrapperPtr entry) -> QCoro::Task<BookWrapperPtr> {
            if (!entry)
                co_return BookWrapperPtr();
            // Done hands back the same record with its switches set; the page
            // stores it.
            if (entry->isQuestionBook()) {
                PublishedQuestionBookPtr question = std::static_pointer_cast<QuestionBookWrapper>(entry)->book;
                const PublishedQuestionBookPtr done = co_await InfoDialog::openQuestionBook(question);
                // A null result means the dialog gave nothing back; the empty entry tells
                // onAction() to store nothing.
                co_return done ? entry : BookWrapperPtr();
            }
            BookPtr book = std::static_pointer_cast<NormalBookWrapper>(entry)->book;
            const BookPtr done = co_await InfoDialog::openBook(book);
            co_return done ? entry : BookWrapperPtr();
        };
    if (!hooks.bookmarkList)
        hooks.bookmarkList = []() -> QCoro::Task<> {
            BookmarkListDialog::SectionOpener closesOnly;
            co_await BookmarkListDialog::open(closesOnly);
        };
}

// Like entryIdOf(), but a null entry gives the empty text as well.
QString entryId(const BookWrapperPtr &entry) { return entry ? entryIdOf(*entry) : QString(); }
} // namespace

// The keys as the configuration holds them, in the order of the sort menu. They are compared as
// text, "Manually" also by the checks that offer reorder mode, so a renamed key has to change
// there too. What the user reads comes from the localisation.
const QStringList BookPage::sortKeys{QStringLiteral("Manually"), QStringLiteral("Name"), QStringLiteral("BookCreation"),
                                     QStringLiteral("Updated"), QStringLiteral("BookSize")};

// The model must not be null: the bar and the list take it here without a test. The hooks are
// completed before any of them is passed on, and buildActions() runs before the bar's options,
// which refer to the widget it makes. The closing rebuild() needs all the widgets in place.
BookPage::BookPage(BookModel *model, BookPagePorts dialogs, QWidget *parent)
    : QWidget(parent), _dialogs(std::move(dialogs)), _model(model)
{
    fillDefaults(_dialogs);
    setObjectName(QStringLiteral("bookPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *menu = actionButton(QStringLiteral(":/icons/menu.svg"), tr("Menu"));
    connect(menu, &QToolButton::clicked, this, [this] {
        if (_model)
            _model->showDrawer();
    });
    buildActions();
    _tabController = new TabController(1, 0, this);
    _tabs = new Tabs(getTabs(), 0, [this](int index) { tapTab(index); }, _tabController);
    CommonAppBar::Options options;
    options.actions = {_actions};
    options.bottom = _tabs;
    options.editTitle = TitleState::book;
    options.preferredHeight = 56 + Tabs::barHeight;
    options.select = [this] {
        if (_model)
            _model->logic().selectAll();
    };
    options.save = [this] {
        if (_model)
            _model->logic().save();
    };
    // Cancel drops the dragged order: the next build sorts by the stored one.
    options.reorderCancel = [this] {
        if (_model)
            _model->logic().save();
    };
    options.reorderDone = [this] {
        if (!_model)
            return;
        // Tab 0 is "All" in getTabs(), with an order of its own; on a workgroup tab the dragged
        // order belongs to that tab and is finished by a different call.
        if (_model->tabIndex == 0)
            _model->logic().reorderDone();
        else
            _model->logic().tabReorderDone();
    };
    // The bar works on the model's own appBarModel, not on a copy, so mode and counters are shared
    // between the two.
    _appBar = new CommonAppBar(&_model->appBarModel, menu, tr("Folvane"), options, this);
    column->addWidget(_appBar);

    _body = new BookPageBody(this);
    auto *bodyColumn = new QVBoxLayout(_body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    buildSizeRow();
    bodyColumn->addWidget(_sizeRow);
    _stack = new QStackedWidget(_body);
    // The list and its viewport must both leave their background unfilled, or they would cover the
    // wallpaper that the body paints behind them.
    _list = new BookListView(*_model, _stack, _dialogs.openEntry);
    _list->setPageHosted(true);
    _list->setAutoFillBackground(false);
    _list->viewport()->setAutoFillBackground(false);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    _empty = new QWidget(_stack);
    {
        auto *emptyColumn = new QVBoxLayout(_empty);
        emptyColumn->setContentsMargins(16, 68, 16, 0);
        emptyColumn->setSpacing(0);
        // The picture is drawn when the empty state is first shown.
        auto *picture = new QLabel(_empty);
        picture->setObjectName(QStringLiteral("emptyPicture"));
        picture->setFixedSize(360, 310);
        emptyColumn->addWidget(picture, 0, Qt::AlignHCenter);
        emptyColumn->addSpacing(24);
        _emptyText = new QLabel(_empty);
        _emptyText->setObjectName(QStringLiteral("emptyText"));
        _emptyText->setAlignment(Qt::AlignCenter);
        _emptyText->setWordWrap(true);
        _emptyText->setStyleSheet(QStringLiteral("color: rgba(0,0,0,153); font-size: 17px;"));
        emptyColumn->addWidget(_emptyText);
        emptyColumn->addStretch(1);
    }
    _stack->addWidget(_list);
    _stack->addWidget(_empty);
    bodyColumn->addWidget(_stack, 1);
    column->addWidget(_body, 1);

    // The bar reports a tapped action as a number; onAction() gives the numbers their meaning.
    _editBar = new EditBottomPage(_model, [this](int code) { fireAndForget(onAction(code)); },
                                  EditBottomPage::bookIcons, nullptr, this);
    column->addWidget(_editBar);

    std::vector<MenuItemData> addMenu{
        MenuItemData::addMenuEntry(QStringLiteral(":/icons/add.svg"), tr("Create New Book"),
                                   QStringLiteral("create")),
        MenuItemData::addMenuEntry(QStringLiteral(":/icons/import.svg"),
                                   tr("Import Book"), QStringLiteral("import"))};
    // The button is in no layout: placeFab() sets its place by hand. The menu's values come back
    // in onMenuItemTap() as the texts given above.
    _fab = new FabWithBubbleMenu([this](const QString &value) { fireAndForget(onMenuItemTap(value)); },
                                 std::move(addMenu), {}, this);

    // Keyboard focus starts on the tiles; keys they leave alone (F5) reach
    // the page.
    setFocusProxy(_list);
    // A change of the model may alter both entries and order, so this path sorts again and reloads
    // the rows.
    connect(_model, &BookModel::changed, this, [this] { rebuild(true); });
    // The view has just read the rows: they are read again only if the sort
    // moves them.
    rebuild(false);
}

BookPage::~BookPage()
{
    // The model can outlive the page and would keep a pointer to a deleted bar. It is cleared only
    // if it still names this page's bar, so that of another page on the same model stays.
    if (_model && _model->appBarModel.state == _appBar)
        _model->appBarModel.state = nullptr;
}

// ---------------------------------------------------------------- building

void BookPage::buildActions()
{
    _actions = new QWidget;
    auto *row = new QHBoxLayout(_actions);
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(8);
    _refresh = actionButton(QStringLiteral(":/icons/refresh.svg"), tr("Refresh"));
    connect(_refresh, &QToolButton::clicked, this, [this] {
        if (_model)
            fireAndForget(_model->logic().getBookList());
    });
    _sort = actionButton(QStringLiteral(":/icons/sort.svg"), tr("Sort"));
    connect(_sort, &QToolButton::clicked, this, [this] {
        // popup() returns at once, so the menu has to outlive this handler; it deletes itself on
        // closing, and each click builds a new one with the current key and direction. It opens at
        // the button's lower left corner.
        QMenu *menu = generateSort();
        menu->popup(_sort->mapToGlobal(QPoint(0, _sort->height())));
    });
    _bookmarks = actionButton(QStringLiteral(":/icons/bookmark.svg"), tr("Bookmarks"));
    connect(_bookmarks, &QToolButton::clicked, this, [this] { fireAndForget(onBookmarks()); });
    _edit = actionButton(QStringLiteral(":/icons/edit.svg"), tr("Edit"));
    connect(_edit, &QToolButton::clicked, this, &BookPage::onEdit);
    _reorder = actionButton(QStringLiteral(":/icons/reorder.svg"), tr("Reorder Mode"));
    connect(_reorder, &QToolButton::clicked, this, [this] {
        if (_model)
            _model->logic().reorder();
    });
    _view = actionButton(QStringLiteral(":/icons/menu.svg"), tr("List View"));
    connect(_view, &QToolButton::clicked, this, [this] {
        if (_model)
            _model->logic().changeView();
    });
    _overflow = actionButton(QStringLiteral(":/icons/more.svg"), tr("More"));
    connect(_overflow, &QToolButton::clicked, this, [this] {
        QMenu *menu = getPopupList();
        menu->popup(_overflow->mapToGlobal(QPoint(0, _overflow->height())));
    });
    _search = actionButton(QStringLiteral(":/icons/search.svg"), tr("Search"));
    connect(_search, &QToolButton::clicked, this, [this] { fireAndForget(onSearch()); });
    _scan = actionButton(QStringLiteral(":/icons/qr_code.svg"), tr("Scan QR Code"));
    connect(_scan, &QToolButton::clicked, this, [this] { fireAndForget(onScan()); });
    // This list sets the order from left to right, which differs from the order of creation: scan
    // stands before search.
    for (QToolButton *b : {_refresh, _sort, _bookmarks, _edit, _reorder, _view, _overflow, _scan, _search})
        row->addWidget(b);
}

void BookPage::buildSizeRow()
{
    _sizeRow = new QWidget;
    _sizeRow->setObjectName(QStringLiteral("sizeRow"));
    auto *row = new QHBoxLayout(_sizeRow);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(8);
    _sizeControls = new QWidget(_sizeRow);
    auto *controls = new QHBoxLayout(_sizeControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    // The step buttons move the size by one from the configured step, as the slider does by its
    // own value; all three go through reSetWidth().
    const auto [minus, plus] = sliderStepButtons(_sizeControls, tr("Smaller"), tr("Larger"));
    connect(minus, &QPushButton::clicked, this, [this] {
        if (_model)
            _model->logic().reSetWidth(config().bookSize - 1);
    });
    connect(plus, &QPushButton::clicked, this, [this] {
        if (_model)
            _model->logic().reSetWidth(config().bookSize + 1);
    });
    controls->addWidget(minus);
    // Holds the slider's place at index 1 between the two buttons. rebuild() looks for it there,
    // so a widget added before it would break the exchange.
    controls->addSpacing(240);
    controls->addWidget(plus);
    row->addStretch(1);
    row->addWidget(_sizeControls);
    row->addStretch(1);
}

// Reads the width kept in the model, so in rebuild() it has to come after logic.resize(). A width
// of 600 still counts as narrow.
bool BookPage::wide() const { return _model && _model->width > 600; }

// Asks for the button's own hidden flag. isVisible() would also be false while the page or window
// around the button is not shown.
bool BookPage::actionShown(QToolButton *button) const { return button && !button->isHidden(); }

bool BookPage::showsEmptyList() const { return _stack->currentWidget() == _empty; }

bool BookPage::hasWallpaper() const { return !_body->wallpaper.isNull(); }

// Fills _tabKeys along with the labels, so index i means the same tab in both. tapTab() relies on
// this to turn a tapped index into a key. Without a configuration only "All" is there.
QStringList BookPage::getTabs()
{
    _tabKeys.clear();
    QStringList labels;
    labels << tr("All");
    _tabKeys << QStringLiteral("all");
    if (!GlobalConfig::exists())
        return labels;
    const GlobalConfig &global = config();
    const std::optional<QString> me = global.user() ? global.user()->userName : std::nullopt;
    for (const ManagedUserGroup &tab : global.workgroupTabs) {
        const QString id = tab.workgroupId.value_or(QString());
        // Skipped before either list grows, which keeps the two in step.
        if (global.ignoreTabs.contains(id))
            continue;
        _tabKeys << id;
        // The group whose id equals the user's own name is shown under a fixed label instead of
        // its title.
        if (me && *me == id)
            labels << tr("Home Workgroup");
        else
            labels << tab.title();
    }
    return labels;
}

void BookPage::loadWallpaper()
{
    QString path;
    if (GlobalConfig::exists()) {
        const auto &user = config().user();
        const QString id = user ? user->userId.value_or(QString()) : QString();
        // The id becomes a folder name, so an id that PathSafety rejects leaves the path empty and
        // no wallpaper is drawn.
        if (!id.isEmpty() && PathSafety::isSafeName(id))
            path = QDir(FileUtil::appSupportPath).filePath(id + QStringLiteral("/background.png"));
    }
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) {
        // Clearing the key makes a picture that comes back later load again, even if it is the
        // same file.
        _wallpaperKey.clear();
        _body->wallpaper = QImage();
        return;
    }
    // Read anew whenever the file changed; a picture that cannot be decoded
    // draws nothing.
    const QString key = path + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|')
                        + QString::number(info.lastModified().toMSecsSinceEpoch());
    if (key == _wallpaperKey)
        return;
    // Stored before decoding, so a picture that fails is not tried again at each rebuild but only
    // once the file changes.
    _wallpaperKey = key;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Decoded no larger than a big screen needs.
    const QSize source = reader.size();
    // The reader scales only what exceeds the limit on a side and keeps the proportions: 7680x4320
    // becomes 3840x2160, while 1920x1080 stays as it is.
    if (source.isValid() && (source.width() > 3840 || source.height() > 3840))
        reader.setScaledSize(source.scaled(3840, 3840, Qt::KeepAspectRatio));
    _body->wallpaper = reader.read();
    _body->update();
}

// Brings the whole page in line with the model. dataChanged says that entries or their order may
// differ, which forces a sort and a reload of the rows; without it only the layout is checked. The
// order matters: resize first, as later steps read its figures, then the sort, then the rows and
// the layout.
void BookPage::rebuild(bool dataChanged)
{
    // Calls made on the logic below could emit changed() and lead back here, and the flag ends
    // that loop. Every way out after it is set has to clear it again, or no later rebuild would
    // run.
    if (!_model || _rebuilding)
        return;
    _rebuilding = true;
    BookModel &model = *_model;
    BookLogic &logic = model.logic();
    const QWidget *top = window();
    // Before the first layout a size can be 0; 800 then stands in, so that the layout is not
    // worked out for an empty page.
    const int pageWidth = width() > 0 ? width() : 800;
    const double shortest = std::min(top->width() > 0 ? top->width() : pageWidth, top->height() > 0 ? top->height() : 800);
    logic.resize(pageWidth, shortest);
    // The dragged order stays on screen until Done or Cancel. A rebuild
    // for a new size keeps the order: only a change of the data (the
    // model's changed(), sizes measured, a new sort key) can change it, and
    // sorting 20,000 books on every resize event held the loop for tens of
    // milliseconds each time.
    bool reordered = false;
    // The first build sorts even when called with false, as nothing has put the entries in order
    // for this page yet.
    if (!model.isReorder() && (dataChanged || !_builtOnce))
        reordered = logic.sort();

    const QStringList labels = getTabs();
    // The tab list may have become shorter than the stored index, for example when a group was
    // hidden; the bar then marks "All".
    const int index = model.tabIndex < labels.size() ? model.tabIndex : 0;
    _tabs->rebuild(labels, index);
    if (!_builtOnce) {
        _builtOnce = true;
        // Done once per page: a kept model can still hold tile controllers of an earlier page
        // whose entries are no longer shown.
        model.clearUnusedControllers();
    }

    const bool normal = model.isNormal();
    const bool edit = model.isEdit();
    // Called for its effect: it brings the selection counters up to date before the bar is
    // refreshed below.
    model.getAppBarModel();
    // The tabs show in normal mode only, so the bar gives up their height in edit and reorder
    // mode.
    _appBar->setPreferredHeight(normal ? 56 + Tabs::barHeight : 56);
    _tabs->setVisible(normal);
    _appBar->refresh();

    const bool isWide = wide();
    const bool manual = config().sort == QLatin1String("Manually");
    // A narrow page hides these buttons and offers the same actions through the overflow menu.
    // Reorder also needs the manual sort, since under another key the dragged order would not be
    // the one displayed.
    _bookmarks->setVisible(isWide);
    _edit->setVisible(isWide);
    _reorder->setVisible(isWide && manual);
    _overflow->setVisible(!isWide);
    // The button shows the view a tap leads to, not the current one.
    _view->setIcon(QIcon(controlIcon(model.gridView ? QStringLiteral(":/icons/menu.svg") : QStringLiteral(":/icons/select_all.svg"),
                                     24, QColor(0x33, 0x33, 0x33))));
    _view->setToolTip(model.gridView ? tr("List View") : tr("Grid View"));
    _view->setAccessibleName(_view->toolTip());
    if (auto *row = qobject_cast<QHBoxLayout *>(_actions->layout()))
        row->setSpacing(isWide ? 8 : 0);

    // The body.
    loadWallpaper();
    const bool empty = model.books.empty();
    if (empty && !model.loaded) {
        // Still reading the stored books (a restart synchronises first):
        // an empty body, not the text for a library that has none.
        _stack->setCurrentWidget(_list);
        _sizeRow->hide();
    } else if (empty) {
        _emptyText->setText(model.tabIndex != 0
                                ? tr("The book list is empty.")
                                : tr("Click the \"+\" button to create your first Book!\nThen you can add various files you need."));
        if (auto *picture = _empty->findChild<QLabel *>(QStringLiteral("emptyPicture")); picture && picture->pixmap().isNull())
            picture->setPixmap(QIcon(QStringLiteral(":/backgrounds/book_empty_background.svg")).pixmap(360, 310));
        _stack->setCurrentWidget(_empty);
        _sizeRow->hide();
    } else {
        _stack->setCurrentWidget(_list);
        const bool sizeControls = edit && model.gridView;
        _sizeRow->show();
        // The row stays as a thin strip above the tiles when it has no controls to show.
        _sizeRow->setFixedHeight(sizeControls ? 48 : 18);
        _sizeControls->setVisible(sizeControls && pageWidth >= 414);
        if (sizeControls && pageWidth >= 414) {
            // Range and divisions are set when the slider is made, so another maximum needs a new
            // slider.
            if (!_slider || _sliderMax != model.maxBookSize) {
                if (_slider)
                    _slider->deleteLater();
                _sliderMax = model.maxBookSize;
                _slider = new CustomSlider([this](double value) {
                    if (_model)
                        _model->logic().reSetWidth(std::round(value));
                }, config().bookSize, 0, model.maxBookSize, model.maxBookSize, _sizeControls);
                _slider->setObjectName(QStringLiteral("sizeSlider"));
                _slider->setAccessibleName(tr("Book size"));
                _slider->setFixedWidth(240);
                auto *controls = static_cast<QHBoxLayout *>(_sizeControls->layout());
                // Between "−" and "+", in place of the spacer.
                if (QLayoutItem *spacer = controls->itemAt(1); spacer && spacer->spacerItem())
                    delete controls->takeAt(1);
                controls->insertWidget(1, _slider);
            } else if (std::lround(_slider->doubleValue()) != config().bookSize) {
                const QSignalBlocker quiet(_slider);
                _slider->setDoubleValue(config().bookSize);
            }
        }
    }
    // The rows follow the model and the sort done above; the tiles are laid
    // out again only when their figures or rows changed.
    if (dataChanged || reordered)
        _list->rows().reload();
    // One text for all the figures the tile layout depends on. If it equals the last one and the
    // data is unchanged, the tiles are not laid out again.
    const QString layoutKey = QStringLiteral("%1/%2/%3/%4/%5/%6")
                                  .arg(model.bookWidth)
                                  .arg(model.columns)
                                  .arg(model.spacing)
                                  .arg(model.aspectRatio)
                                  .arg(model.gridView)
                                  .arg(pageWidth);
    if (dataChanged || reordered || layoutKey != _layoutKey) {
        _layoutKey = layoutKey;
        _list->applyLayout();
    }

    _editBar->setVisible(edit);
    _fab->setVisible(normal);
    // Comes after the edit bar was shown or hidden, because the button's place depends on that
    // bar.
    placeFab();
    _rebuilding = false;
}

void BookPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild(false);
}

void BookPage::keyPressEvent(QKeyEvent *event)
{
    // F5 counts as handled in each mode, though onRefresh() acts only in normal mode.
    if (event->key() == Qt::Key_F5) {
        onRefresh();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BookPage::placeFab()
{
    const int size = 360;
    // The square has room for the button and the menu that opens from it, 16 pixels from the right
    // and bottom edges. On a 1000x800 page without the edit bar it starts at (624, 424). It is
    // raised because it overlaps the body.
    const int bottom = _editBar->isVisible() ? _editBar->sizeHint().height() : 0;
    _fab->setGeometry(width() - size - 16, height() - bottom - size - 16, size, size);
    _fab->raise();
}

// ---------------------------------------------------------------- menus

QMenu *BookPage::generateSort()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString current = config().sort;
    const bool asc = config().asc;
    const QPixmap check = controlIcon(QStringLiteral(":/icons/check.svg"), 20, QColor(0x00, 0x7A, 0xFF));
    for (int i = 0; i < sortKeys.size(); ++i) {
        const QString &key = sortKeys[i];
        QString label = L10n::get().sort_list(key);
        // Only the key in use carries an arrow, up for ascending and down for descending, and the
        // check mark.
        if (key == current)
            label += asc ? QStringLiteral("   ↑") : QStringLiteral("   ↓");
        QAction *action = menu->addAction(label);
        action->setData(key);
        if (key == current)
            action->setIcon(QIcon(check));
        // The key is captured by value, so the action does not depend on the loop's reference.
        connect(action, &QAction::triggered, this, [this, key] { onSort(key); });
        if (i + 1 < sortKeys.size())
            menu->addSeparator();
    }
    return menu;
}

QStringList BookPage::popupValues() const
{
    QStringList values{QStringLiteral("Bookmark"), QStringLiteral("Edit")};
    // Left out, not greyed, when another sort key is chosen; the wide page hides its reorder
    // button by the same rule.
    if (GlobalConfig::exists() && config().sort == QLatin1String("Manually"))
        values << QStringLiteral("Reorder");
    return values;
}

QMenu *BookPage::getPopupList()
{
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString &value : popupValues()) {
        QString icon;
        QString label;
        if (value == QLatin1String("Bookmark")) {
            icon = QStringLiteral(":/icons/bookmark.svg");
            label = tr("Bookmarks");
        } else if (value == QLatin1String("Edit")) {
            icon = QStringLiteral(":/icons/edit.svg");
            label = tr("Edit");
        } else {
            icon = QStringLiteral(":/icons/reorder.svg");
            label = tr("Reorder Mode");
        }
        QAction *action = menu->addAction(QIcon(controlIcon(icon, 24, QColor(0x33, 0x33, 0x33))), label);
        // The value is also kept as the action's data, so an entry can be found without its
        // translated label.
        action->setData(value);
        connect(action, &QAction::triggered, this, [this, value] { onPopup(value); });
    }
    return menu;
}

// ---------------------------------------------------------------- actions

void BookPage::tapTab(int index)
{
    // The index comes from the bar, while _tabKeys is refilled at each rebuild, so it is checked
    // before use.
    if (!_model || index < 0 || index >= _tabKeys.size())
        return;
    // showBooks() takes no argument: the chosen tab reaches it through the configuration, so the
    // name has to be set first. The key is used because an index would shift when groups come or
    // go.
    config().setTabName(_tabKeys[index]);
    _model->logic().showBooks();
}

void BookPage::onSort(const QString &key)
{
    if (_model)
        _model->logic().resort(key);
}

void BookPage::onPopup(const QString &value)
{
    if (!_model)
        return;
    // The values are those of popupValues(). The sort key is tested again for reorder, as it may
    // have changed while the menu was open.
    if (value == QLatin1String("Bookmark"))
        fireAndForget(onBookmarks());
    else if (value == QLatin1String("Edit"))
        onEdit();
    else if (value == QLatin1String("Reorder") && config().sort == QLatin1String("Manually"))
        _model->logic().reorder();
}

void BookPage::onEdit()
{
    // Edit mode works on a selection, so it is not entered with an empty list.
    if (_model && !_model->books.empty())
        _model->logic().edit();
}

QCoro::Task<> BookPage::onBookmarks()
{
    // The copy lives in the coroutine, so the function still exists when the wait ends, even if
    // the page is gone by then.
    const auto open = dialogs().bookmarkList;
    if (open)
        co_await open();
}

QCoro::Task<> BookPage::onSearch()
{
    // Taken before the first wait, so nothing after it touches the page.
    const auto open = dialogs().searchPage;
    // Read anew each time: the page may have changed it since.
    const QStringList history = co_await BookLogic::searchHistory();
    if (open)
        co_await open(history);
}

QCoro::Task<> BookPage::onScan()
{
    const auto scanner = dialogs().scanner;
    if (!scanner)
        co_return;
    // The page may go while the scanner is open; its model is held apart.
    QPointer<BookModel> model = _model;
    const std::optional<QString> text = co_await scanner();
    // No text means the scan gave nothing; a model deleted meanwhile leaves nobody to act on the
    // text.
    if (!text || !model)
        co_return;
    co_await model->logic().actOnScan(*text);
}

void BookPage::onRefresh()
{
    // A reload would disturb a selection or a dragged order, so it is ignored outside normal mode.
    if (_model && _model->isNormal())
        fireAndForget(_model->logic().getBookList(true));
}

QStringList BookPage::importable(const QStringList &paths)
{
    QStringList kept;
    for (const QString &path : paths) {
        // Takes what follows the last dot of the file name, so "a.b.fvz" gives "fvz" and is kept
        // while "a.zip" is dropped. The order of the paths is kept.
        const QString extension = QFileInfo(path).fileName().split(QLatin1Char('.')).last();
        if (extension == QLatin1String("fvz") || extension == QLatin1String("fvx"))
            kept << path;
    }
    return kept;
}

// The value is taken by copy because the coroutine outlives the click that started it, and a
// reference could dangle after the first wait.
QCoro::Task<> BookPage::onMenuItemTap(QString value)
{
    QPointer<BookPage> self(this);
    QPointer<BookModel> model(_model);
    if (value == QLatin1String("create")) {
        BookPtr book = co_await BookDialog::open(nullptr);
        // No book means the dialog was left without one; the model is tested again as it may have
        // gone in the meantime.
        if (book && model)
            co_await model->logic().saveBook(book);
        co_return;
    }
    if (value != QLatin1String("import"))
        co_return;
    const QList<PickedFile> picked = co_await FilePicking::pickFile(QStringLiteral("import"), true);
    QStringList paths;
    for (const PickedFile &file : picked)
        paths << file.path;
    const QStringList kept = importable(paths);
    if (kept.isEmpty()) {
        co_await AlertUtil::show(tr("Please pick a QBZ or FQZ or FVZ or FVX file"));
        co_return;
    }
    const auto import = dialogs().importFiles;
    if (import)
        co_await import(kept);
    // Starts only after the import hook has finished, and is not awaited here.
    if (model)
        fireAndForget(model->logic().syncImportBooks());
}

// Runs one action of the edit bar on the selection: 1 edits, 2 duplicates, 3 exports, 4 shows the
// info dialog, 5 deletes and 6 shares. Actions 4 and 6 use only the first entry selected. After
// each dialog the model is tested again before use.
QCoro::Task<> BookPage::onAction(int code)
{
    QPointer<BookModel> model(_model);
    if (!model)
        co_return;
    // The selection as it was, then back to normal mode before any dialog.
    const std::vector<BookWrapperPtr> copy = model->selectedBooks;
    model->logic().save();
    if (copy.empty())
        co_return;
    const BookWrapperPtr first = copy.front();
    // Copied before the first wait, so the hooks do not depend on the page after it.
    const BookPagePorts hooks = dialogs();
    switch (code) {
    case 1: {
        BookPtr book;
        // Only ordinary books open in this dialog. With a question book, then A, then B selected,
        // A is edited.
        for (const BookWrapperPtr &entry : copy)
            if (entry && !entry->isQuestionBook()) {
                book = std::static_pointer_cast<NormalBookWrapper>(entry)->book;
                break;
            }
        if (!book)
            co_return;
        BookPtr edited = co_await BookDialog::open(book);
        if (edited && model)
            co_await model->logic().saveBook(edited);
        break;
    }
    case 2:
        // Nothing has been awaited since the test above, so the model needs no second one here or
        // for the export.
        co_await model->logic().duplicateBooks(copy);
        break;
    case 3: {
        const BookExportResult result = co_await model->logic().exportBooks(copy);
        // A book that was not written is an error, never a place it was saved in.
        if (!result.failed.isEmpty())
            LoadingManager::showErrorSync(result.message());
        else
            LoadingManager::showToast(tr("Saved In : ") + QLatin1Char('"') + result.message() + QLatin1Char('"'));
        break;
    }
    case 4: {
        const auto info = hooks.infoDialog;
        if (!info)
            co_return;
        const BookWrapperPtr edited = co_await info(first);
        if (!edited || !model)
            co_return;
        // The kind of entry decides which wrapper type the cast may assume and which save applies.
        if (edited->isQuestionBook())
            co_await model->logic().saveQuestionBook(std::static_pointer_cast<QuestionBookWrapper>(edited)->book);
        else
            co_await model->logic().saveBook(std::static_pointer_cast<NormalBookWrapper>(edited)->book);
        break;
    }
    case 5: {
        const std::optional<QString> answer = co_await BookDeleteDialog::ask(copy);
        // Only this answer deletes. A dismissed dialog gives no value, which compares unequal and
        // leaves the books alone.
        if (answer == QStringLiteral("server") && model)
            model->logic().deleteBooks(copy);
        break;
    }
    case 6: {
        const auto share = hooks.quickShare;
        if (!share)
            co_return;
        const std::optional<Json> sharing = co_await share(entryId(first));
        // No value means nothing to share, and the books are left as they are.
        if (sharing && model)
            co_await model->logic().updateSharingBook(*sharing);
        break;
    }
    default:
        break;
    }
}
