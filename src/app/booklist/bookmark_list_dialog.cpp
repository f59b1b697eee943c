/*
 * Shows the bookmarked sections in a dialog where a row can be opened or deleted and the whole
 * list cleared. The state object owns the data, the list model reads straight from it, and the
 * state's changed signal makes the model reset and the view redraw. The row delegate and the mouse
 * handling share one layout function, so the delete icon is hit where it is drawn. Clicks and keys
 * arrive through an event filter, which starts the coroutines that open or delete a row.
 */
#include "app/booklist/bookmark_list_dialog.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/booklist/bookmark_list_state.h"
#include "app/kit/thumbnails/file_collage.h"
#include "app/kit/thumbnails/tile_thumbnails.h"
#include "app/kit/controls/colour_circle.h"
#include "app/kit/controls/control_icon.h"
#include "l10n/app_localizations.h"
#include "books/attachments.h"
#include "books/file.h"
#include "books/sections.h"
#include "base/async.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {
// Used for the size hint and the layout alike; the two must agree, or the parts of a row would not
// fill it.
constexpr int kRowHeight = 64;
constexpr int kSide = 20;

QFont sized(int pixels)
{
    // Sized in pixels because the text boxes in a row have fixed pixel heights. Painting and
    // eliding both take their font from here, so the measured width fits the drawn text.
    QFont f;
    f.setPixelSize(pixels);
    return f;
}

// Parts of one row, left to right.
struct RowParts {
    QRect deleteSlot;
    QRect preview;
    QRect texts;
    QRect label;
    QRect icon;
    QRect arrow;
};

// Fixed parts are placed from both ends and the texts get what is left. In a row 712 wide starting
// at 0, the texts begin at 119 and the icon at 637, which leaves 637 - 8 - 119 = 510 free. With a
// label, a third (170) goes to it and 8 to the gap, so the texts get 332; without one they get all
// 510.
RowParts partsOf(const QRect &r, const Sections &section)
{
    RowParts parts;
    int x = r.left() + kSide;
    parts.deleteSlot = QRect(x, r.top(), 26, kRowHeight);
    x += 26 + 4;
    parts.preview = QRect(x, r.top() + (kRowHeight - 43) / 2, 57, 43);
    x += 57 + 12;
    // QRect::right() is left + width - 1, so a row 712 wide starting at 0 gives 691 here.
    const int right = r.right() - kSide;
    parts.arrow = QRect(right - 26, r.top(), 26, kRowHeight);
    parts.icon = QRect(parts.arrow.left() - 28, r.top() + (kRowHeight - 22) / 2, 22, 22);
    const int free = parts.icon.left() - 8 - x;
    const bool hasLabel = section.bookMarkText && !section.bookMarkText->isEmpty();
    const int labelWidth = hasLabel ? free / 3 : 0;
    parts.label = QRect(parts.icon.left() - 8 - labelWidth, r.top(), labelWidth, kRowHeight);
    // In a very narrow row the remainder can fall below zero; the clamp keeps the width valid for
    // drawing and eliding.
    parts.texts = QRect(x, r.top(), std::max(0, free - labelWidth - (hasLabel ? 8 : 0)), kRowHeight);
    return parts;
}
} // namespace

// Keeps no copy of the sections, so its row count follows the state's vector at once, while the
// view learns of a change through reload(). The delegate takes whole sections from sectionAt();
// data() supplies just the title, for display and accessibility.
class BookmarkListModel : public QAbstractListModel {
public:
    explicit BookmarkListModel(BookmarkListState *state, QObject *parent) : QAbstractListModel(parent), state_(state) {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat list: rows have no children, so a valid parent has none to report.
        return parent.isValid() ? 0 : int(state_->bookmarkSections.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        const SectionsPtr s = sectionAt(index.row());
        if (!s)
            return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return s->title.value_or(QString());
        return {};
    }
    // Gives null for a row out of range, such as -1 or one past the end, and callers test for that
    // before using the section.
    SectionsPtr sectionAt(int row) const
    {
        return row >= 0 && row < rowCount() ? state_->bookmarkSections[size_t(row)] : nullptr;
    }
    // Called after the state's vector has changed. A full reset also drops the view's current row,
    // so the Return and Delete keys have no target until a row becomes current again.
    void reload()
    {
        beginResetModel();
        endResetModel();
    }
    BookmarkListState *state() const { return state_; }

private:
    BookmarkListState *state_;
};

namespace {
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(BookmarkListModel *model, TileThumbnails *thumbnails, QObject *parent)
        : QStyledItemDelegate(parent), model_(model), thumbnails_(thumbnails)
    {
    }
    // The height is what matters; the list stretches each row to its viewport, so 100 is no limit
    // on the width.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(100, kRowHeight); }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const SectionsPtr s = model_->sectionAt(index.row());
        if (!s)
            return;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        // The list has selection turned off, so this faint tint is what shows the keyboard user
        // the current row.
        if (option.state.testFlag(QStyle::State_HasFocus))
            p->fillRect(r, QColor(0x00, 0x7A, 0xFF, 20));
        // Divider indented by 20 under every row.
        p->fillRect(QRect(r.left() + kSide, r.bottom(), r.width() - kSide, 1), QColor(0xDD, 0xDD, 0xDD));
        const RowParts parts = partsOf(r, *s);
        const QColor colour = namedColour(s->bookMarkColor);
        // The slot keeps its place in rows that can't be edited, so previews and texts stay
        // aligned down the list. The event filter asks the same canEdit() before it treats a click
        // there as a delete.
        if (model_->state()->canEdit(*s))
            p->drawPixmap(parts.deleteSlot.center().x() - 8, parts.deleteSlot.center().y() - 8,
                          controlIcon(QStringLiteral(":/icons/delete.svg"), 16, QColor(0xFF, 0x3B, 0x30)));
        paintCollage(p, parts.preview, *s);
        p->setPen(Qt::black);
        p->setFont(sized(17));
        const QString title = s->title.value_or(QString());
        const QString description = s->sectionDescription.value_or(QString());
        // The title takes 10 to 34 from the row's top and the description 34 to 54, which leaves
        // 10 free above and below in a row of 64.
        p->drawText(QRect(parts.texts.left(), r.top() + 10, parts.texts.width(), 24), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(sized(17)).elidedText(title, Qt::ElideRight, parts.texts.width()));
        p->setPen(QColor(0x8E, 0x8E, 0x93));
        p->setFont(sized(15));
        p->drawText(QRect(parts.texts.left(), r.top() + 34, parts.texts.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(sized(15)).elidedText(description, Qt::ElideRight, parts.texts.width()));
        // The layout gives the label no width when the bookmark has no text.
        if (parts.label.width() > 0) {
            p->setPen(colour);
            p->setFont(sized(15));
            p->drawText(parts.label, Qt::AlignRight | Qt::AlignVCenter,
                        QFontMetrics(sized(15)).elidedText(s->bookMarkText.value_or(QString()), Qt::ElideRight,
                                                           parts.label.width()));
        }
        p->drawPixmap(parts.icon.topLeft(), controlIcon(QStringLiteral(":/icons/bookmark.svg"), 22, colour));
        p->drawPixmap(parts.arrow.center().x() - 8, parts.arrow.center().y() - 8,
                      controlIcon(QStringLiteral(":/icons/chevron_right.svg"), 16, QColor(0xC7, 0xC7, 0xCC)));
        p->restore();
    }

private:
    // Attachments without a file are left out before the collage is drawn, so it gets no null
    // pointers from here. It leaves its own pen and brush set on the painter, so the caller has to
    // choose its pen afterwards, as paint() does.
    void paintCollage(QPainter *p, const QRect &box, const Sections &s) const
    {
        std::vector<FilePtr> files;
        for (const AttachmentsPtr &item : s.attachments)
            if (item && item->file)
                files.push_back(item->file);
        p->save();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(box), 4, 4);
        p->setClipPath(clip);
        p->fillRect(box, QColor(0xF2, 0xF2, 0xF7));
        FileCollage::getFiles(*p, QRectF(box), files, *thumbnails_, 1);
        // Lifts the rounded clip before the border is drawn; the line is centred on the clip's
        // edge, and its outer half would be cut off otherwise.
        p->restore();
        p->setPen(QPen(QColor(0xCC, 0xCC, 0xCC), 0.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(box), 4, 4);
    }

    BookmarkListModel *model_;
    TileThumbnails *thumbnails_;
};
} // namespace

// Order matters here: the model needs the state, the delegate needs the model and the thumbnails,
// and loading comes last.
BookmarkListDialog::BookmarkListDialog(SectionOpener navigatorTo, QWidget *parent)
    : BaseDialog(712, 746, QColor(Qt::white), true, parent), navigatorTo_(std::move(navigatorTo))
{
    state_ = new BookmarkListState(this);
    model_ = new BookmarkListModel(state_, this);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    removeAll_ = new QPushButton(tr("Remove All"));
    done_ = new QPushButton(tr("Done"));
    for (QPushButton *b : {removeAll_, done_}) {
        b->setFlat(true);
        b->setFixedWidth(120);
        b->setStyleSheet(QStringLiteral("color: #007AFF; font-size: 17px; padding: 6px 8px;"));
    }
    TitleBarLook look;
    look.margins = QMargins(0, 0, 0, 0);
    column->addWidget(dialogTitleBar(removeAll_, new QLabel(tr("Bookmarks")), done_, look));

    auto *caption = new QLabel(tr("SECTION"));
    caption->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 12px; padding: 12px 20px 6px 20px;"));
    column->addWidget(caption);

    list_ = new QListView;
    list_->setFrameShape(QFrame::NoFrame);
    // Rows still become current without being selectable, and the key handling relies on that
    // current row.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    // Lets the view measure one row for all, which holds because the delegate gives the same size
    // hint for each.
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setModel(model_);
    // The callback repaints the whole viewport, as it is not told which row a thumbnail belongs
    // to.
    thumbnails_ = new TileThumbnails([this] { list_->viewport()->update(); }, this);
    list_->setItemDelegate(new RowDelegate(model_, thumbnails_, list_));
    // Key presses go to the list itself but mouse events to its viewport, so the filter has to sit
    // on both.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    column->addWidget(list_, 1);
    closingDivider_ = new QFrame;
    closingDivider_->setFixedHeight(1);
    closingDivider_->setStyleSheet(QStringLiteral("background: #DDDDDD;"));
    column->addWidget(closingDivider_);
    setContent(content);

    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    connect(removeAll_, &QPushButton::clicked, this, [this] { fireAndForget(confirmRemoveAll()); });
    // The reset comes first, then the line under the last row is shown or hidden to match the new
    // list, so an empty list has no stray line.
    connect(state_, &BookmarkListState::changed, this, [this] {
        model_->reload();
        closingDivider_->setVisible(!state_->bookmarkSections.empty());
    });
    closingDivider_->setVisible(false);
    // Starts after the connection to changed is made, so a signal sent during the load itself is
    // not missed.
    state_->load();
}

BookmarkListDialog::~BookmarkListDialog() = default;

// In viewport coordinates and moved by scrolling, the same system as the mouse positions in the
// event filter. A row that does not exist gives an empty rectangle.
QRect BookmarkListDialog::rowRect(int row) const
{
    return list_->visualRect(model_->index(row));
}

// Pure geometry: it gives the slot even for a row that can't be edited, so callers ask canEdit()
// themselves. With the list unscrolled, row 2 has its slot at x 20, y 128, 26 wide and 64 high.
QRect BookmarkListDialog::deleteRect(int row) const
{
    const SectionsPtr s = model_->sectionAt(row);
    return s ? partsOf(rowRect(row), *s).deleteSlot : QRect();
}

// Returning true ends the handling of an event, so the list does not act on it as well; what is
// not handled here goes on to the base class.
bool BookmarkListDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const QModelIndex index = list_->indexAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && index.isValid()) {
            const SectionsPtr s = model_->sectionAt(index.row());
            // A click on the delete slot of a row that can't be edited falls through to opening
            // it, like a click anywhere else in the row.
            if (s && state_->canEdit(*s) && deleteRect(index.row()).contains(mouse->position().toPoint()))
                fireAndForget(deleteRow(index.row()));
            else
                fireAndForget(openRow(index.row()));
            return true;
        }
    }
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QModelIndex current = list_->currentIndex();
        // Key_Enter is the keypad's key and Key_Return the main one, so both are tested.
        if (current.isValid() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            fireAndForget(openRow(current.row()));
            return true;
        }
        if (current.isValid() && (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)) {
            fireAndForget(deleteRow(current.row()));
            return true;
        }
    }
    return BaseDialog::eventFilter(watched, event);
}

// The ids and the opener are copied to locals before accept(), since the dialog may be gone by the
// time the opener runs. Nothing after accept() may touch a member. Missing ids are passed on as
// null strings.
QCoro::Task<> BookmarkListDialog::openRow(int row)
{
    const SectionsPtr s = model_->sectionAt(row);
    if (!s)
        co_return;
    const QString bookId = s->bookId.value_or(QString());
    const QString sectionId = s->id.value_or(QString());
    const auto open = navigatorTo_;
    accept();
    if (open)
        co_await open(bookId, sectionId);
}

QCoro::Task<> BookmarkListDialog::deleteRow(int row)
{
    const SectionsPtr s = model_->sectionAt(row);
    if (!s)
        co_return;
    // The section itself is passed, not its row number, which could mean another section once the
    // list changes. The shared pointer keeps it alive during the wait.
    co_await state_->remove(s);
}

QCoro::Task<> BookmarkListDialog::confirmRemoveAll()
{
    // The dialog can be destroyed while the question is open. The guarded pointer turns null then,
    // and it must be tested before state_, a member, is used. An answer without a value counts as
    // a no.
    QPointer<BookmarkListDialog> self(this);
    const auto answer = co_await AlertUtil::showChoiceDialog(
        tr("Remove All Bookmarks"),
        tr("Do you want to remove all bookmarks?"), tr("Remove"),
        tr("Cancel"));
    if (!self || !answer.value_or(false))
        co_return;
    co_await state_->removeAll();
}

// The caller may name a navigator; with null the shared instance shows the dialog. The opener is
// moved into the dialog, and the task ends when the wait on showDialog() does.
QCoro::Task<> BookmarkListDialog::open(SectionOpener navigatorTo, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new BookmarkListDialog(std::move(navigatorTo));
    co_await nav->showDialog(dialog, dialog->routeOptions());
}
