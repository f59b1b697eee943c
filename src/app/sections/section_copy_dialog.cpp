/*
 * Lets the user tick target books in a list and hands back the chosen records. offeredBooks
 * filters and orders the loaded books once, at construction; from then on the dialog holds books_
 * and selected_, and the list model and the row delegate read both through a back pointer instead
 * of keeping copies. A click or key reaches toggle, which edits selected_, has the model announce
 * the changed row so that the delegate repaints it, and updates the Copy button. open wraps this
 * in a coroutine that shows the dialog and returns the choice after it has closed.
 */
#include "app/sections/section_copy_dialog.h"

#include "app/kit/controls/control_icon.h"
#include "app/kit/thumbnails/default_cover.h"
#include "l10n/app_localizations.h"
#include "books/book.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <map>

// The offered books as rows; the dialog keeps the choice.
class SectionCopyBookList : public QAbstractListModel {
public:
    SectionCopyBookList(SectionCopyDialog *dialog) : dialog_(dialog) {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The list is flat: a valid parent is a book row, and it has no children.
        return parent.isValid() ? 0 : int(dialog_->books().size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The row needs no range check here as long as books_ stays as the constructor filled it,
        // because rowCount reports that same vector's size.
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return dialog_->books()[size_t(index.row())]->title();
        return {};
    }
    // The tick is not a model role; the delegate asks the dialog for it. This signal therefore
    // serves to make the view repaint the row.
    void changed(int row) { emit dataChanged(index(row), index(row)); }
    void resetAll()
    {
        beginResetModel();
        endResetModel();
    }

private:
    SectionCopyDialog *dialog_;
};

namespace {
// The same picture the book's tile shows.
QString coverAsset(const Book &book)
{
    return defaultCoverResource(book.defaultCover);
}

// Paints from the dialog's records and selection; the model index supplies just the row number.
class RowDelegate : public QStyledItemDelegate {
public:
    RowDelegate(SectionCopyDialog *dialog, QString bookId) : dialog_(dialog), bookId_(std::move(bookId)) {}

    // The height is 60 pixels of row plus 1 for the divider. The list stretches a row to its own
    // width, so the 100 is a nominal width.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(100, 61); }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const BookPtr book = dialog_->books()[size_t(index.row())];
        const auto &chosen = dialog_->selectedBooks();
        // Uses the same BookPtr comparison as toggle, so the tick agrees with what a click adds or
        // takes back.
        const bool selected = std::find(chosen.begin(), chosen.end(), book) != chosen.end();
        // The layout follows the dialog's width, not the row's: at 540 the margins are 24 and
        // descriptions show, at 539 the margins are 16 and they do not.
        const bool narrow = dialog_->width() < 540;
        const int side = narrow ? 16 : 24;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The last pixel line is left out for the divider: a row rect from y 0 to 60 gives a box
        // from 0 to 59 and a divider at 60.
        const QRect row = option.rect.adjusted(side, 0, -side, -1);
        if (selected) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0x00, 0x7A, 0xFF, 26));
            p->drawRoundedRect(row, 4, 4);
        } else {
            p->fillRect(QRect(option.rect.left() + 76, option.rect.bottom(), option.rect.width() - 76, 1),
                        QColor(0xDD, 0xDD, 0xDD));
        }
        if (option.state.testFlag(QStyle::State_HasFocus)) {
            p->setPen(QPen(QColor(0x8C, 0xC8, 0xFF), 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(row.adjusted(1, 1, -1, -1), 4, 4);
        }
        // Check mark.
        const QRectF check(row.left() + 4, row.center().y() - 11, 22, 22);
        if (selected) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0x00, 0x7A, 0xFF));
            p->drawEllipse(check);
            // The 22 pixel circle inset by 3 on each side leaves 16, the size of the icon.
            p->drawPixmap(check.toRect().adjusted(3, 3, -3, -3).topLeft(),
                          controlIcon(QStringLiteral(":/icons/check.svg"), 16, Qt::white));
        } else {
            p->setPen(QPen(QColor(0x9B, 0x9B, 0x9B), 1.5));
            p->setBrush(Qt::white);
            p->drawEllipse(check);
        }
        // Cover.
        const QRect cover(row.left() + 36, row.center().y() - 19, 52, 39);
        p->drawPixmap(cover, coverPicture(*book, cover.size()));
        p->setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 0.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(cover), 2, 2);
        // Texts.
        int right = row.right() - 8;
        // The label takes its room from the right edge before the title is laid out, so the two
        // cannot overlap: a label 90 wide moves right by 102.
        if (book->id == bookId_) {
            QFont f;
            f.setPixelSize(15);
            p->setFont(f);
            p->setPen(QColor(0x90, 0x90, 0x90));
            const QString label = QStringLiteral("Current Book");
            const int w = QFontMetrics(f).horizontalAdvance(label);
            p->drawText(QRect(right - w, row.top(), w, row.height()), Qt::AlignVCenter | Qt::AlignRight, label);
            right -= w + 12;
        }
        const int x = cover.right() + 12;
        QFont title;
        title.setPixelSize(narrow ? 15 : 17);
        title.setWeight(QFont::Medium);
        p->setFont(title);
        p->setPen(QColor(0x22, 0x22, 0x22));
        const QString description = book->description();
        // A narrow row gives up the description and lets the title wrap over the full height
        // instead.
        const bool showDescription = !narrow && !description.isEmpty();
        const QFontMetrics tm(title);
        // Eliding works on a single line, so the limit is two line widths less 8 pixels for what
        // wrapping wastes: a box 200 wide elides at 392.
        if (narrow) {
            const QRect box(x, row.top() + 6, right - x, row.height() - 12);
            p->drawText(box, Qt::AlignVCenter | Qt::TextWordWrap,
                        tm.elidedText(book->title(), Qt::ElideRight, (right - x) * 2 - 8));
        } else {
            p->drawText(QRect(x, showDescription ? row.top() + 8 : row.top(), right - x, showDescription ? 22 : row.height()),
                        Qt::AlignVCenter, tm.elidedText(book->title(), Qt::ElideRight, right - x));
        }
        if (showDescription) {
            QFont f;
            f.setPixelSize(17);
            p->setFont(f);
            p->setPen(QColor(0x90, 0x90, 0x90));
            p->drawText(QRect(x, row.top() + 32, right - x, 22), Qt::AlignVCenter,
                        QFontMetrics(f).elidedText(description, Qt::ElideRight, right - x));
        }
        p->restore();
    }

private:
    // The book's own cover, decoded once at the shown size, else its
    // built-in one.
    QPixmap coverPicture(const Book &book, const QSize &size) const
    {
        const QString key = book.id.value_or(QString());
        // Painting happens often, so the file is decoded on the first request and the result kept
        // for the delegate's lifetime. A cover replaced meanwhile is not picked up.
        if (auto it = covers_.find(key); it != covers_.end())
            return it->second;
        QPixmap picture;
        if (book.hasCover()) {
            QImageReader reader(book.cover());
            reader.setScaledSize(size);
            picture = QPixmap::fromImage(reader.read());
        }
        // Catches both a book without a cover and a cover that could not be read; the built-in
        // picture is then cached as well, so a failed read is not repeated.
        if (picture.isNull())
            picture = QIcon(coverAsset(book)).pixmap(size);
        covers_[key] = picture;
        return picture;
    }

    SectionCopyDialog *dialog_;
    QString bookId_;
    // Mutable because paint is const and fills the cache as rows come into view.
    mutable std::map<QString, QPixmap> covers_;
};
} // namespace

// Two passes over the same list put the current book in front without disturbing the order of the
// rest. The edit right is the bit with value 2: permission 3 passes, 1 does not.
std::vector<BookPtr> SectionCopyDialog::offeredBooks(const QString &bookId, const std::vector<BookPtr> &loaded)
{
    std::vector<BookPtr> out;
    for (const BookPtr &book : loaded)
        if (book->id == bookId)
            out.push_back(book);
    for (const BookPtr &book : loaded)
        if (book->id != bookId && (book->permission & 2))
            out.push_back(book);
    return out;
}

// bookId has been moved from by the time books_ is built, so the member bookId_ is passed. This
// relies on the class declaring bookId_ before books_.
SectionCopyDialog::SectionCopyDialog(QString bookId, std::vector<BookPtr> loaded, QWidget *parent)
    : BaseDialog(540, 620, QColor(greyBackground), true, parent), bookId_(std::move(bookId)),
      books_(offeredBooks(bookId_, loaded))
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    cancel_ = new QPushButton(tr("Cancel"));
    copy_ = new QPushButton(tr("Copy"));
    cancel_->setFlat(true);
    copy_->setFlat(true);
    cancel_->setStyleSheet(QStringLiteral("font-size: 17px; color: black; padding: 6px;"));
    TitleBarLook look;
    look.titleStyle = QStringLiteral("font-size: 17px; font-weight: 500;");
    look.barStyle = QStringLiteral("background: #ECEDF0;");
    column->addWidget(dialogTitleBar(cancel_, new QLabel(tr("Copy Section")), copy_, look));
    column->addWidget(dialogTitleLine());
    list_ = new QListView;
    list_->setFrameShape(QFrame::NoFrame);
    // The view's own selection is off because selected_ holds the choice. The current row still
    // moves with the arrow keys, and eventFilter acts on it.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setUniformItemSizes(true);
    model_ = new SectionCopyBookList(this);
    list_->setModel(model_);
    list_->setItemDelegate(new RowDelegate(this, bookId_));
    list_->installEventFilter(this);
    column->addWidget(list_, 1);
    setContent(content);

    connect(list_, &QListView::clicked, this, [this](const QModelIndex &index) { toggle(index.row()); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(copy_, &QPushButton::clicked, this, [this] {
        if (!selected_.empty())
            accept();
    });
    updateCopy();
    list_->setFocus();
}

SectionCopyDialog::~SectionCopyDialog() = default;

bool SectionCopyDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Enter or Space on the focused row chooses it or takes it back.
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            // Without a current row this passes -1, which toggle ignores.
            toggle(list_->currentIndex().row());
            return true;
        }
    }
    return BaseDialog::eventFilter(watched, event);
}

// selected_ keeps the order of choosing, and a book taken back and chosen again goes to the end:
// from A, B, toggling A twice gives B, A.
void SectionCopyDialog::toggle(int row)
{
    if (row < 0 || row >= int(books_.size()))
        return;
    const BookPtr book = books_[size_t(row)];
    auto it = std::find(selected_.begin(), selected_.end(), book);
    if (it != selected_.end())
        selected_.erase(it);
    else
        selected_.push_back(book);
    model_->changed(row);
    updateCopy();
}

void SectionCopyDialog::updateCopy()
{
    const bool enabled = !selected_.empty();
    // The style sheet fixes the text colour, so the disabled look has to be set along with the
    // state.
    copy_->setEnabled(enabled);
    copy_->setStyleSheet(enabled ? QStringLiteral("font-size: 17px; color: black; padding: 6px;")
                                 : QStringLiteral("font-size: 17px; color: grey; padding: 6px;"));
}

QCoro::Task<std::vector<BookPtr>> SectionCopyDialog::open(QString bookId, std::vector<BookPtr> loaded,
                                                          Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new SectionCopyDialog(bookId, loaded);
    // The choice is kept outside the dialog: it is deleted once closed.
    auto chosen = std::make_shared<std::vector<BookPtr>>();
    // Runs on acceptance alone, so a cancelled dialog leaves the vector empty.
    QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, chosen] { *chosen = dialog->selectedBooks(); });
    co_await nav->showDialog(dialog, dialog->routeOptions());
    co_return *chosen;
}
