/*
 * Shows one section's files and headlines in a grid that can only be looked at and tapped.
 * rebuild() fits the tiles to the page width, reloads the list model and collects the files for
 * the viewer. Mouse and key events are caught in eventFilter() and lead through activate() to
 * navigateToItem(), which finds the tapped file in that collected list and calls the host's
 * viewer. The model, the delegate and the viewer list describe the same section, so they are
 * refreshed together.
 */
#include "app/sections/items/item_preview_page.h"

#include "app/kit/page_close_watch.h"

#include "app/sections/items/item_model.h"
#include "app/sections/section_host.h"
#include "app/kit/navigator.h"
#include "app/sections/items/item_grid_view.h"
#include "app/sections/items/item_list_model.h"
#include "app/sections/items/item_page.h"
#include "app/sections/items/item_tile_delegate.h"
#include "app/kit/thumbnails/tile_thumbnails.h"
#include "app/kit/controls/action_button.h"
#include "l10n/app_localizations.h"
#include "books/attachments.h"
#include "books/file.h"
#include "books/sections.h"
#include "base/async.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {
bool isActivationKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Select;
}
} // namespace

double ItemPreviewPage::itemWidthFor(double width)
{
    // Below 400 two tiles share what is left after 40 pixels: a width of 360 gives (360 - 40) / 2
    // = 160. From 400 up the tile stays at 180.
    if (width >= 644)
        return 180;
    return width >= 400 ? 180 : (width - 40) / 2;
}

ItemPreviewPage::ItemPreviewPage(std::shared_ptr<SectionHost> host, QString title, SectionsPtr section,
                                 QWidget *parent)
    : QWidget(parent), title(std::move(title)), section(std::move(section)), host_(std::move(host))
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(64);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 16, 4);
    row->setSpacing(8);
    auto *close = actionButton(QStringLiteral(":/icons/close.svg"), tr("Close"));
    close->setObjectName(QStringLiteral("previewClose"));
    connect(close, &QToolButton::clicked, this, [this] {
        // Pops only while this page is on top; a click arriving with another page above it must
        // not close that one.
        Navigator *nav = Navigator::instance();
        if (nav && nav->currentPage() == this)
            nav->pop();
    });
    row->addWidget(close, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    // The member is named through this-> because the parameter of the same name has already been
    // moved from and would be null here.
    auto *sectionTitle = new QLabel(this->section ? this->section->title.value_or(QString()) : QString(), bar);
    sectionTitle->setObjectName(QStringLiteral("previewSectionTitle"));
    QFont big = sectionTitle->font();
    big.setPixelSize(20);
    big.setWeight(QFont::Medium);
    sectionTitle->setFont(big);
    auto *bookTitle = new QLabel(this->title, bar);
    bookTitle->setObjectName(QStringLiteral("previewBookTitle"));
    QFont small = bookTitle->font();
    small.setPixelSize(13);
    bookTitle->setFont(small);
    bookTitle->setStyleSheet(QStringLiteral("color: grey;"));
    titles->addWidget(sectionTitle);
    titles->addWidget(bookTitle);
    row->addLayout(titles, 1);
    column->addWidget(bar);

    list_ = new ItemGridView(this);
    list_->setFocusPolicy(Qt::StrongFocus);
    listModel_ = new ItemListModel(this->section, this);
    // The row width is passed as a function, so each layout measures the viewport as it is then,
    // after a resize or a change of margins.
    delegate_ = new ItemTileDelegate(listModel_, [this] { return list_->viewport()->width() - 16; }, this);
    list_->setModel(listModel_);
    list_->setItemDelegate(delegate_);
    auto *thumbnails = new TileThumbnails([this] { list_->viewport()->update(); }, this);
    delegate_->setThumbnailSource(
        [thumbnails](const FilePtr &file, const QSize &size) { return thumbnails->picture(file, size); });
    // Both need the filter: key and focus events go to the list itself, mouse events to its
    // viewport.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    // Only file tiles take the focus: the keys step over headline rows and
    // dividers in the direction they were moving.
    connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current, const QModelIndex &previous) {
                // setCurrentIndex() below brings this handler in again; that second call ends here
                // because the new row is a file.
                const auto *child = listModel_->child(current.row());
                if (!child || child->kind == ItemListModel::Kind::File)
                    return;
                // Moving up from row 4 to a headline in row 3 gives -1, so the search goes on at
                // row 2. Without a previous row it goes down.
                const int step = previous.isValid() && previous.row() > current.row() ? -1 : 1;
                for (int row = current.row() + step; row >= 0 && row < listModel_->rowCount(); row += step)
                    if (listModel_->child(row)->kind == ItemListModel::Kind::File) {
                        list_->setCurrentIndex(listModel_->index(row));
                        return;
                    }
                // No file lies further that way, as when Up is pressed on the first file below a
                // headline: the mark goes back to where it was.
                if (previous.isValid())
                    list_->setCurrentIndex(previous);
            });
    column->addWidget(list_, 1);
    setFocusProxy(list_);
    // Comes last because it uses the list and the model, and its layout asks the delegate for
    // sizes.
    rebuild();
}

QCoro::Task<> ItemPreviewPage::open(std::shared_ptr<SectionHost> host, QString title, SectionsPtr section)
{
    Navigator *nav = Navigator::instance();
    if (!nav || !host)
        co_return;
    // The builder moves the parameters out, so it can make one page only.
    QWidget *page = nav->pushBuilt(
        [&]() -> QWidget * { return new ItemPreviewPage(std::move(host), std::move(title), std::move(section)); },
        QStringLiteral("/itemPreview"));
    QPointer<QObject> guard(page);
    co_await untilDestroyed(guard);
}

std::function<QCoro::Task<>(QString, SectionsPtr)> ItemPreviewPage::opener(const std::shared_ptr<SectionHost> &host)
{
    std::weak_ptr<SectionHost> weak = host;
    // Once the host has gone, lock() gives null and open() returns at its first check.
    return [weak](QString title, SectionsPtr section) { return open(weak.lock(), std::move(title), std::move(section)); };
}

AttachmentsPtr ItemPreviewPage::focusedItem() const
{
    // The list keeps its current index after losing the focus, so without this check the last tile
    // would still be reported.
    if (!list_->hasFocus())
        return nullptr;
    const auto *child = listModel_->child(list_->currentIndex().row());
    if (!child || child->kind != ItemListModel::Kind::File)
        return nullptr;
    return child->item;
}

void ItemPreviewPage::rebuild()
{
    // A page without a width is laid out as if 800 wide; 0 would give a tile width of (0 - 40) / 2
    // = -20.
    const int w = width() > 0 ? width() : 800;
    const double itemWidth = itemWidthFor(w);
    listModel_->setItemWidth(itemWidth);
    // The margin must not go negative: a side margin of 5 would give -3 and becomes 0.
    const int side = std::max(0, int(ItemPage::sideMargin(w, itemWidth)) - 8);
    static_cast<ItemGridView *>(list_)->setViewportMargins(side, 0, side, 0);
    // Keep the focused tile across the rebuild.
    const auto *before = listModel_->child(list_->currentIndex().row());
    // The item is remembered rather than its row, since entries added or removed in the section
    // shift the rows.
    const AttachmentsPtr current = before ? before->item : nullptr;
    listModel_->reload();
    viewerItems_.clear();
    for (const auto &child : listModel_->children())
        if (child.kind == ItemListModel::Kind::File)
            viewerItems_.push_back(FileOrWebSection::fromFile(child.item->file));
    for (int row = 0; current && row < listModel_->rowCount(); ++row)
        if (listModel_->child(row)->item == current)
            list_->setCurrentIndex(listModel_->index(row));
    list_->doItemsLayout();
}

void ItemPreviewPage::resizeEvent(QResizeEvent *event)
{
    // Tile width and margins both depend on the page width, so each resize needs a full rebuild.
    QWidget::resizeEvent(event);
    rebuild();
}

// Clicks and activation keys both end here. The viewer list is handed over by value, so a rebuild
// while the viewer is open does not change what it was given.
void ItemPreviewPage::activate(const QModelIndex &index)
{
    const auto *child = listModel_->child(index.row());
    if (!child || child->kind != ItemListModel::Kind::File)
        return; // headline rows and dividers take no taps
    // The list of this build goes with the tap.
    fireAndForget(navigateToItem(viewerItems_, child->item));
}

QCoro::Task<> ItemPreviewPage::navigateToItem(std::vector<FileOrWebSection> items, AttachmentsPtr entry)
{
    if (!entry || !entry->file)
        co_return;
    // The position is searched by file because rows count headlines and dividers too: with a
    // headline in row 0 and a divider in row 1, the file in row 3 is item 1.
    int initial = -1;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].file == entry->file) {
            initial = int(i);
            break;
        }
    // This copy keeps the host alive during the wait below, even if the page and its host_ are
    // destroyed meanwhile.
    const std::shared_ptr<SectionHost> host = host_;
    if (initial < 0 || !host->openViewer)
        co_return;
    const BookPtr book = host->book();
    co_await host->openViewer(book, std::move(items), initial);
}

bool ItemPreviewPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list_) {
        if (event->type() == QEvent::KeyPress && isActivationKey(static_cast<QKeyEvent *>(event)->key())) {
            const QModelIndex current = list_->currentIndex();
            const auto *child = listModel_->child(current.row());
            if (child && child->kind == ItemListModel::Kind::File) {
                // A handled key is consumed here, so the list view does not act on it as well; on
                // other rows it passes on.
                activate(current);
                return true;
            }
        } else if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The mark follows the focus: give the list a current file tile
            // when it takes the focus without one.
            if (event->type() == QEvent::FocusIn) {
                const auto *child = listModel_->child(list_->currentIndex().row());
                if (!child || child->kind != ItemListModel::Kind::File)
                    for (int row = 0; row < listModel_->rowCount(); ++row)
                        if (listModel_->child(row)->kind == ItemListModel::Kind::File) {
                            list_->setCurrentIndex(listModel_->index(row));
                            break;
                        }
            }
            // The mark is painted from the focus state, so both gaining and losing the focus need
            // a repaint.
            list_->viewport()->update();
        }
    } else if (watched == list_->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // A tap counts only when press and release hit the same row: pressing on row 2 and
            // releasing on row 3 opens nothing. A press on empty space stores -1, which no valid
            // row equals.
            pressedRow_ = list_->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()).row();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            const QModelIndex index = list_->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            if (index.isValid() && index.row() == pressedRow_)
                activate(index);
            pressedRow_ = -1;
        }
    }
    // Mouse events are not consumed, so the list view still does its own handling of them.
    return QWidget::eventFilter(watched, event);
}
