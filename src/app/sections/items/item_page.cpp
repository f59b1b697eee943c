/*
 * Builds the screen of one section's items and turns clicks, keys, drops and dialog answers into
 * calls on the model's logic. The model's changed signal and each resize lead to rebuild(), which
 * brings margins, rows and bars in line with the model. Input on the list comes in through an
 * event filter, which activates a row or, while reordering, moves it. Longer actions are
 * coroutines started without waiting, so after a dialog they check a guarded pointer before using
 * the page again.
 */
#include "app/sections/items/item_page.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/sections/headline_dialog.h"
#include "app/kit/dialogs/input_dialog.h"
#include "app/sections/items/item_logic.h"
#include "app/sections/items/item_model.h"
#include "app/kit/navigator.h"
#include "app/sections/items/item_grid_view.h"
#include "app/sections/items/item_list_model.h"
#include "app/sections/items/item_tile_delegate.h"
#include "app/kit/thumbnails/tile_thumbnails.h"
#include "app/kit/controls/action_button.h"
#include "app/kit/common_app_bar.h"
#include "app/kit/controls/control_icon.h"
#include "app/kit/edit_bottom_page.h"
#include "l10n/app_localizations.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"
#include "base/async.h"
#include "platform/file_picking.h"
#include "base/loading_manager.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
void popPage()
{
    if (auto *nav = Navigator::instance())
        nav->pop();
}
} // namespace

namespace {
// The dialogs the item page owns, where nobody has set them.
void fillOwnDialogs(ItemPorts &made)
{
    // Only empty entries are filled, so a dialog set on the host earlier wins. The host's own
    // ports are changed, so later pages on the same host find them filled.
    if (!made.headlineDialog)
        made.headlineDialog = [](HeadlinePtr headline) { return HeadlineDialog::open(std::move(headline)); };
    // One file of the kinds the program shows, from the file picker.
    if (!made.pickFile)
        made.pickFile = []() -> QCoro::Task<std::optional<QString>> {
            const QList<PickedFile> picked = co_await FilePicking::pickFile();
            // Nothing picked becomes nullopt, on which importFileAt stops without adding anything.
            if (picked.isEmpty())
                co_return std::nullopt;
            co_return picked.first().path;
        };
}
} // namespace

// Splits the width left over by whole tiles evenly between both sides. A row of n tiles has n - 1
// gaps of 16, hence the extra 16 on the width: for w 400 and tiles of 100, 416 / 116 gives 3
// tiles, 416 - 348 leaves 68, and the margin is 33.9. An exact fit gives -0.1, so callers must
// clamp the result as rebuild() does.
double ItemPage::sideMargin(double w, double itemWidth)
{
    if (w >= 644)
        return 36;
    const double c = itemWidth + 16;
    const int d = int((w + 16) / c);
    return (w + 16 - c * d) / 2 - 0.1;
}

// The model must already have a book and a section, since both are read for the titles. The host
// is held by shared pointer, so dialogs() stays usable when the model goes before the page.
ItemPage::ItemPage(ItemModel *model, QWidget *parent)
    : QWidget(parent), host_(model->sharedHost()), model_(model)
{
    fillOwnDialogs(host_->itemDialogs);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    // Without this Qt sends neither dragEnterEvent nor dropEvent to the page.
    setAcceptDrops(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *back = actionButton(QStringLiteral(":/icons/back.svg"), tr("Back"));
    connect(back, &QToolButton::clicked, this, &popPage);
    editButton_ = actionButton(QStringLiteral(":/icons/edit.svg"), tr("Edit"));
    connect(editButton_, &QToolButton::clicked, this, [this] { model_->logic().edit(); });
    reorderButton_ = actionButton(QStringLiteral(":/icons/reorder.svg"), tr("Reorder"));
    connect(reorderButton_, &QToolButton::clicked, this, [this] { model_->logic().reorder(); });
    CommonAppBar::Options options;
    options.actions = {editButton_, reorderButton_};
    options.editTitle = TitleState::item;
    options.subtitle = model_->book()->title();
    options.select = [this] { model_->logic().selectAll(); };
    options.save = [this] { model_->logic().save(); };
    options.reorderCancel = [this] { model_->logic().reorderCancel(); };
    options.reorderDone = [this] { model_->logic().reorderDone(); };
    appBar_ = new CommonAppBar(&model_->appBarModel, back, model_->section()->title.value_or(QString()), options, this);
    column->addWidget(appBar_);

    body_ = new QStackedWidget(this);
    list_ = new ItemGridView(body_);
    listModel_ = new ItemListModel(model_, this);
    // The width is read from the viewport on each call instead of being stored, so it follows
    // resizes and changed margins.
    delegate_ = new ItemTileDelegate(listModel_, [this] {
        return list_->viewport()->width() - 16;
    }, this);
    list_->setModel(listModel_);
    list_->setItemDelegate(delegate_);
    auto *thumbnails = new TileThumbnails([this] { list_->viewport()->update(); }, this);
    delegate_->setThumbnailSource([thumbnails](const FilePtr &file, const QSize &size) { return thumbnails->picture(file, size); });
    // Both filters are needed: key presses go to the list itself, mouse events to its viewport.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    error_ = new QWidget(body_);
    {
        auto *errorColumn = new QVBoxLayout(error_);
        errorColumn->addStretch(1);
        auto *text = new QLabel(tr("Data not found"), error_);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(QStringLiteral("color: grey; font-size: 18px;"));
        auto *close = new QPushButton(tr("Close"), error_);
        connect(close, &QPushButton::clicked, this, &popPage);
        errorColumn->addWidget(text);
        errorColumn->addWidget(close, 0, Qt::AlignHCenter);
        errorColumn->addStretch(1);
    }
    body_->addWidget(list_);
    body_->addWidget(error_);
    column->addWidget(body_, 1);

    editBar_ = new EditBottomPage(model_, [this](int code) { fireAndForget(onAction(code)); },
                                  EditBottomPage::itemIcons, nullptr, this);
    column->addWidget(editBar_);

    connect(model_, &ItemModel::changed, this, &ItemPage::rebuild);
    // Queued, so the page is popped from the event loop and not in the middle of the model code
    // that sent the signal.
    connect(model_, &ItemModel::closeRequested, this, &popPage, Qt::QueuedConnection);
    // The signal only reports later changes, so the first fill is done by hand.
    rebuild();
}

ItemPage::~ItemPage()
{
    // The app bar's model is part of the item model, which can outlive this page, so its state
    // pointer must not stay set. When the model went first, the guarded pointer is null and there
    // is nothing to clear.
    if (model_)
        model_->appBarModel.state = nullptr;
}

// Answers from the widget on display, so it tells the result of the last rebuild() and not the
// model's state at this moment.
bool ItemPage::showsError() const
{
    return body_->currentWidget() == error_;
}

// The flag drops calls that arrive while a rebuild is running, such as from a changed signal sent
// by the work below. Every way out after it is set must reset it, or the page would never refresh
// again.
void ItemPage::rebuild()
{
    if (!model_ || rebuilding_)
        return;
    rebuilding_ = true;
    if (!model_->isValid()) {
        body_->setCurrentWidget(error_);
        editBar_->hide();
        rebuilding_ = false;
        return;
    }
    body_->setCurrentWidget(list_);
    // A page that has no width yet is laid out as if it were 800 wide.
    const int w = width() > 0 ? width() : 800;
    model_->logic().resize(w, height());
    if (model_->isNormal()) {
        // This is a reference, so the section's own list is sorted. Outside normal mode the sort
        // is left out, because it would undo moves whose orders are not written yet. Entries with
        // equal orders keep their sequence, and a missing order counts as 0.
        auto &list = model_->section()->attachments;
        std::stable_sort(list.begin(), list.end(), [](const AttachmentsPtr &a, const AttachmentsPtr &b) {
            return a->manualOrder.value_or(0) < b->manualOrder.value_or(0);
        });
    }
    int side = std::max(0, int(sideMargin(w, model_->itemWidth)) - 8);
    if (w < 644) {
        // The margins centre the tiles that fit a row; the view lays them out
        // in what its spacing, frame and scroll bar leave, so the margins
        // never take the room of a tile that the row was counted with.
        const int tile = int(model_->itemWidth);
        // The same count as in sideMargin(), but at least one tile, so a very narrow page still
        // gets a row.
        const int perRow = std::max(1, int((w + 16) / (model_->itemWidth + 16)));
        const int spacing = list_->spacing();
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list_->verticalScrollBar());
        // The width the view needs for that row. With 3 tiles of 100, spacing 8, a scroll bar of
        // 20 and no frame it is 8 + 324 + 20 + 1 = 353, so at a width of 400 the margin drops from
        // 25 to 23.
        const int need = spacing + perRow * (tile + spacing) + scrollBar + 2 * list_->frameWidth() + 1;
        side = std::min(side, std::max(0, (w - need) / 2));
    }
    // The cast is needed because Qt's scroll area keeps setViewportMargins protected. It holds
    // because the constructor creates list_ as an ItemGridView.
    static_cast<ItemGridView *>(list_)->setViewportMargins(side, 0, side, 0);
    // Margins come first, then the rows, then the layout, so that the new rows are placed in the
    // new width.
    listModel_->reload();
    list_->doItemsLayout();
    const BookPtr book = model_->book();
    // Editing needs both the bit of value 2 in the permission and the download flag: permissions
    // 2, 3 and 6 pass the first test, 1 and 4 do not.
    const bool canEdit = (book->permission & 2) && book->download;
    appBar_->setActionOffered(editButton_, canEdit);
    appBar_->setActionOffered(reorderButton_, canEdit);
    editBar_->setVisible(model_->isEdit());
    model_->getAppBarModel();
    appBar_->refresh();
    rebuilding_ = false;
}

void ItemPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The side margins and the tiles per row depend on the width, so a new size needs the full
    // rebuild.
    rebuild();
}

// Carries out a click or key press on a row. The point is in viewport coordinates and matters only
// for headlines, where it tells the edit icon from the delete icon.
void ItemPage::activate(const QModelIndex &index, const QPoint &at)
{
    const auto *child = listModel_->child(index.row());
    if (!child || !model_)
        return;
    switch (child->kind) {
    case ItemListModel::Kind::File: {
        QPointer<ItemPage> self(this);
        // Page and item are parameters and not captures: parameters are copied into the
        // coroutine's frame, while captures would vanish with the lambda when this case ends and
        // select() is still waiting.
        auto run = [](QPointer<ItemPage> page, AttachmentsPtr item) -> QCoro::Task<> {
            co_await page->model_->logic().select(item);
            // The page may have closed or left edit mode during the wait. The row is looked up by
            // id, since a rebuild may have replaced the rows.
            if (page && page->model_ && page->model_->isEdit())
                page->listModel_->refreshItem(item->id.value_or(QString()));
        };
        fireAndForget(run(self, child->item));
        break;
    }
    case ItemListModel::Kind::Insert: {
        // Taken before the menu runs its own event loop: a rebuild meanwhile
        // (an upload's reload, say) replaces the rows `child` points into.
        const int position = child->position;
        QPointer<ItemPage> self(this);
        QMenu menu(this);
        QAction *headline = menu.addAction(tr("Add Headline"));
        QAction *file = menu.addAction(tr("Import File"));
        const QRect rect = list_->visualRect(index);
        QAction *chosen = menu.exec(list_->viewport()->mapToGlobal(rect.bottomLeft()));
        if (!self)
            break;
        // A dismissed menu gives null, which matches neither action.
        if (chosen == headline)
            fireAndForget(addHeadlineAt(position));
        else if (chosen == file)
            fireAndForget(importFileAt(position));
        break;
    }
    case ItemListModel::Kind::Headline: {
        if (!model_->isEdit() || !model_->canEdit())
            break;
        const QRect rect = list_->visualRect(index);
        AttachmentsPtr item = child->item;
        // The icons are painted and are no widgets of their own, so their areas are worked out
        // from the row's rectangle.
        if (ItemTileDelegate::editIconRect(rect).contains(at)) {
            // The ports are passed by value, so the dialog function lives on in the coroutine even
            // if the page and its host go.
            auto run = [](QPointer<ItemPage> page, ItemPorts hooks, HeadlinePtr headline) -> QCoro::Task<> {
                if (!hooks.headlineDialog)
                    co_return;
                HeadlinePtr edited = co_await hooks.headlineDialog(headline);
                if (edited && page && page->model_)
                    co_await page->model_->logic().editHeadline(edited);
            };
            fireAndForget(run(QPointer<ItemPage>(this), dialogs(), item->headline));
        } else if (ItemTileDelegate::deleteIconRect(rect).contains(at)) {
            fireAndForget(model_->logic().delete_({item}));
        }
        break;
    }
    case ItemListModel::Kind::Divider:
        break;
    }
}

bool ItemPage::eventFilter(QObject *watched, QEvent *event)
{
    if (!model_)
        return QWidget::eventFilter(watched, event);
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = list_->currentIndex();
        const auto *child = listModel_->child(current.row());
        // Headlines are left out because they act by the place clicked, which a key press does not
        // have.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Select) && child
            && child->kind != ItemListModel::Kind::Headline) {
            activate(current, list_->visualRect(current).center());
            return true;
        }
        // Control with an arrow key moves the current entry by one place, counted among the shown
        // entries and not in list rows.
        if (model_->isReorder() && child && (key->modifiers() & Qt::ControlModifier)) {
            const int from = listModel_->shownPosition(current.row());
            int to = from;
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Left)
                --to;
            else if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Right)
                ++to;
            if (from >= 0 && to != from && to >= 0) {
                model_->logic().moveItem(from, to);
                // The moved entry stays current, so repeated presses carry it further. The clamp
                // keeps the index within the rows when the last entry is pushed down.
                list_->setCurrentIndex(listModel_->index(std::clamp(to, 0, listModel_->rowCount() - 1)));
                return true;
            }
        }
    }
    if (watched == list_->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            // The row is -1 for a press on empty space, which then starts neither a drag nor a
            // click.
            pressedRow_ = list_->indexAt(at).row();
            if (model_->isReorder() && pressedRow_ >= 0)
                model_->dragging = true;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const QPoint at = static_cast<QMouseEvent *>(event)->position().toPoint();
            const QModelIndex index = list_->indexAt(at);
            if (model_->isReorder()) {
                // A press on position 4 released on position 1 calls moveItem(4, 1). A negative
                // position on either end, or the same one on both, moves nothing.
                const int from = listModel_->shownPosition(pressedRow_);
                const int to = listModel_->shownPosition(index.row());
                model_->dragging = false;
                if (from >= 0 && to >= 0 && from != to)
                    model_->logic().moveItem(from, to);
            } else if (index.isValid() && index.row() == pressedRow_) {
                // A click counts only when press and release hit the same row.
                activate(index, at);
            }
            pressedRow_ = -1;
        }
    }
    // Mouse events are passed on even after being handled here, so the view still does its own
    // work with them.
    return QWidget::eventFilter(watched, event);
}

void ItemPage::dragEnterEvent(QDragEnterEvent *event)
{
    // Qt delivers a drop only where the drag was accepted, so these checks decide whether
    // dropEvent runs at all.
    if (model_ && model_->isValid() && model_->canEdit() && event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void ItemPage::dropEvent(QDropEvent *event)
{
    std::vector<DroppedFile> files;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            files.push_back({url.toLocalFile(), std::nullopt});
    event->acceptProposedAction();
    if (!files.empty())
        fireAndForget(model_->logic().onDragDone(files));
}

QCoro::Task<> ItemPage::addHeadlineAt(int position)
{
    QPointer<ItemPage> self(this);
    // A copy, so the dialog function stays alive while it is awaited, whatever happens to the
    // page.
    const ItemPorts hooks = dialogs();
    if (!hooks.headlineDialog)
        co_return;
    Headline::Args args;
    args.bookId = model_->book()->id;
    args.sectionId = model_->section()->id;
    HeadlinePtr made = co_await hooks.headlineDialog(Headline::create(args));
    // A null headline means there is nothing to add. The page is tested before model_, which is a
    // member of it.
    if (made && self && model_)
        co_await model_->logic().addHeadline(made, position);
}

QCoro::Task<> ItemPage::importFileAt(int position)
{
    QPointer<ItemPage> self(this);
    const ItemPorts hooks = dialogs();
    if (!hooks.pickFile)
        co_return;
    const auto picked = co_await hooks.pickFile();
    if (!picked || !self || !model_)
        co_return;
    QStringList paths{*picked};
    co_await model_->logic().importFiles(std::move(paths), position);
}

// Runs an edit bar action by its code: 1 renames, 3 exports, 4 shows information and 5 deletes
// after a question. Other codes do nothing.
QCoro::Task<> ItemPage::onAction(int code)
{
    QPointer<ItemPage> self(this);
    // Copied before any dialog opens, so a selection changed meanwhile does not alter what is
    // renamed or deleted.
    const std::vector<AttachmentsPtr> selected = model_->selection;
    switch (code) {
    case 1: {
        // Renaming takes the first selected entry only, and only if it holds a file.
        if (selected.empty() || !selected.front()->file)
            co_return;
        AttachmentsPtr item = selected.front();
        const auto text = co_await InputDialog::ask(tr("Rename"), item->file->title.value_or(QString()));
        if (!self || !text)
            co_return;
        item->file->title = *text;
        co_await model_->logic().saveAttach(item);
        break;
    }
    case 3: {
        const QString folder = co_await model_->logic().export_();
        LoadingManager::showToast(tr("Saved In : ") + QLatin1Char('"') + folder + QLatin1Char('"'));
        break;
    }
    case 4:
        // The function is copied out of the ports, so it outlives the wait even if the host's
        // entry is replaced.
        if (const auto info = dialogs().infoDialog; !selected.empty() && info)
            co_await info(selected.front());
        break;
    case 5: {
        const auto sure = co_await AlertUtil::showChoiceDialog(
            std::nullopt, tr("Are you sure you want to delete the selected items?"));
        // Only an explicit yes goes on to delete.
        if (!self || sure != true)
            co_return;
        co_await model_->logic().delete_(selected);
        break;
    }
    default:
        break;
    }
}
