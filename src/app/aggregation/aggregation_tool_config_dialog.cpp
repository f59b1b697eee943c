/*
 * Lets the user pick one book as the target of a job and hands the job back. The dialog holds the
 * job and the books; the list model and the row painter keep a pointer to it and read both from
 * there, so the state exists once. A click or an activation goes through choose(), which writes
 * the book's id into the job and has the rows painted again. The caller reads job() once the
 * dialog was accepted.
 */
#include "app/aggregation/aggregation_tool_config_dialog.h"

#include "app/aggregation/aggregation_look.h"
#include "app/kit/controls/control_icon.h"

#include <QAbstractListModel>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <map>

class TargetBookList : public QAbstractListModel {
public:
    explicit TargetBookList(AggregationToolConfigDialog *dialog) : _dialog(dialog) {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(_dialog->books().size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return AggregationLook::title(_dialog->books()[size_t(index.row())]);
        return {};
    }
    // An empty list has no valid first or last index; choose() calls this only after it has found
    // its row among the books, so at least one row exists.
    void refresh() { emit dataChanged(index(0), index(rowCount() - 1)); }

private:
    AggregationToolConfigDialog *_dialog;
};

namespace {

class TargetBookDelegate : public QStyledItemDelegate {
public:
    explicit TargetBookDelegate(AggregationToolConfigDialog *dialog) : _dialog(dialog) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(100, 68); }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const BookPtr &book = _dialog->books()[size_t(index.row())];
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect;
        p->fillRect(row, Qt::white);
        if (option.state.testFlag(QStyle::State_HasFocus)) {
            p->setPen(QPen(QColor(0x8C, 0xC8, 0xFF), 2));
            p->drawRect(row.adjusted(1, 1, -2, -2));
        }
        // The parts are placed one after the other, and QRect::right() is left + width - 1. In a
        // row 540 wide that starts at 0 the check covers 16 to 39, the cover 51 to 102, and the
        // text starts at 114 with 539 - 16 - 114 = 409 pixels before it is elided.
        const QRect check(row.left() + 16, row.center().y() - 12, 24, 24);
        // A job without a target has an empty id, which must not tick a book whose id is empty
        // too.
        if (book->id && *book->id == _dialog->job().targetBookUUID && !_dialog->job().targetBookUUID.isEmpty())
            p->drawPixmap(check, controlIcon(QStringLiteral(":/icons/check.svg"), 24, AggregationLook::blue()));
        const QRect cover(check.right() + 12, row.center().y() - 19, 52, 39);
        p->drawPixmap(cover, coverOf(book, cover.size()));
        p->setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 0.5));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(cover), 2, 2);
        QFont f;
        f.setPixelSize(17);
        p->setFont(f);
        p->setPen(QColor(0x22, 0x22, 0x22));
        const int x = cover.right() + 12;
        const int w = row.right() - 16 - x;
        p->drawText(QRect(x, row.top(), w, row.height()), Qt::AlignVCenter,
                    QFontMetrics(f).elidedText(AggregationLook::title(book), Qt::ElideRight, w));
        p->fillRect(QRect(row.left() + 48, row.bottom(), row.width() - 48, 1), QColor(0xDD, 0xDD, 0xDD));
        p->restore();
    }

private:
    // Keeps the finished picture by book id, since paint() runs for a row again and again while
    // the list scrolls. The size is not part of the key: the one caller asks for 52 x 39 each
    // time.
    QPixmap coverOf(const BookPtr &book, QSize size) const
    {
        const QString key = book->id.value_or(QString());
        if (auto it = _covers.find(key); it != _covers.end())
            return it->second;
        QPixmap picture = AggregationLook::cover(book, size);
        _covers[key] = picture;
        return picture;
    }

    AggregationToolConfigDialog *_dialog;
    mutable std::map<QString, QPixmap> _covers;
};

} // namespace

AggregationToolConfigDialog::AggregationToolConfigDialog(SyncConfig job, std::vector<BookPtr> books, QWidget *parent)
    : BaseDialog(540, 450, AggregationLook::dialogBackground(), true, parent), _job(std::move(job)),
      _books(std::move(books))
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _cancel = new QPushButton(tr("Cancel"));
    _done = new QPushButton(tr("Done"));
    for (QPushButton *b : {_cancel, _done}) {
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
    }
    _cancel->setStyleSheet(QStringLiteral("font-size: 17px; color: black; padding: 6px;"));
    _done->setStyleSheet(QStringLiteral("font-size: 17px; color: #007CFF; padding: 6px;"));
    TitleBarLook look;
    look.barStyle = QStringLiteral("background: white;");
    column->addWidget(dialogTitleBar(_cancel, new QLabel(tr("Target Book")), _done, look));
    column->addWidget(dialogTitleLine());
    _list = new QListView;
    _list->setObjectName(QStringLiteral("targetBooks"));
    _list->setUniformItemSizes(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _model = new TargetBookList(this);
    _model->setParent(_list);
    _list->setModel(_model);
    _list->setItemDelegate(new TargetBookDelegate(this));
    column->addWidget(_list, 1);
    setContent(content);

    // Some platforms activate on a single click, so one tap may call choose() twice; the second
    // call sets the same id again.
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) { choose(index.row()); });
    connect(_list, &QListView::activated, this, [this](const QModelIndex &index) { choose(index.row()); });
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_done, &QPushButton::clicked, this, [this] {
        // The test is on the id, so a chosen book that has no id counts as no choice.
        if (_job.targetBookUUID.isEmpty())
            reject();
        else
            accept();
    });
}

AggregationToolConfigDialog::~AggregationToolConfigDialog() = default;

void AggregationToolConfigDialog::choose(int row)
{
    if (row < 0 || size_t(row) >= _books.size())
        return;
    _job.targetBookUUID = _books[size_t(row)]->id.value_or(QString());
    _model->refresh();
    // The tick is read from the job while painting and moves from the old row to the new one, so
    // the whole visible area is painted again.
    _list->viewport()->update();
}
