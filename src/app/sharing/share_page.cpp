#include "app/sharing/share_page.h"

#include "app/kit/controls/control_icon.h"
#include "app/kit/dialogs/alert_util.h"
#include "app/kit/dialogs/qr_dialog.h"
#include "app/sharing/share_dialog.h"
#include "base/async.h"
#include "base/loading_manager.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr int shareRowHeight = 88;
constexpr int shareEditWidth = 79;
constexpr int shareStopWidth = 64;

QString shareRowChips(const SharingBook &book)
{
    QStringList parts;
    for (const SharedGroups &group : book.sharedGroups)
        parts << group.groupName.value_or(group.groupId.value_or(QString()));
    for (const SharingUsers &user : book.sharedUsers)
        parts << user.userName.value_or(QString());
    return parts.join(QStringLiteral(",  "));
}

QString shareRowTitle(const SharingBook &book)
{
    if (const auto *normal = dynamic_cast<const NormalBookWrapper *>(book.bookWrapper.get()); normal && normal->book)
        return normal->book->title();
    if (const auto *question = dynamic_cast<const QuestionBookWrapper *>(book.bookWrapper.get());
        question && question->book)
        return question->book->title();
    return book.title.value_or(QString());
}

QString shareRowDescription(const SharingBook &book)
{
    if (const auto *normal = dynamic_cast<const NormalBookWrapper *>(book.bookWrapper.get()); normal && normal->book)
        return normal->book->description();
    return QString();
}
} // namespace

// The rows of the page: the model's shared books, in order.
class SharePageRows : public QAbstractListModel {
public:
    explicit SharePageRows(ShareModel &model, QObject *parent) : QAbstractListModel(parent), _model(model) {}
    int rowCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : int(_model.sharedBooks.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || size_t(index.row()) >= _model.sharedBooks.size())
            return {};
        const SharingBook &book = _model.sharedBooks[size_t(index.row())];
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return shareRowTitle(book);
        return {};
    }
    const SharingBook *book(int row) const
    {
        return row >= 0 && size_t(row) < _model.sharedBooks.size() ? &_model.sharedBooks[size_t(row)] : nullptr;
    }
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    ShareModel &_model;
};

namespace {
class ShareRowDelegate : public QStyledItemDelegate {
public:
    ShareRowDelegate(SharePageRows *rows, QObject *parent) : QStyledItemDelegate(parent), _rows(rows) {}

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        return {option.rect.width(), shareRowHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const SharingBook *book = _rows->book(index.row());
        if (!book)
            return;
        painter->save();
        const QRect r = option.rect;
        painter->fillRect(r, Qt::white);
        const bool narrow = r.width() < 600;
        const int left = narrow ? 16 : 8;
        const QRect cover(r.left() + left, r.top() + 24, 52, 39);
        painter->fillRect(cover, QColor(0xE3, 0xE8, 0xEE));
        painter->setPen(QColor(0, 0, 0, 31));
        painter->drawRoundedRect(cover.adjusted(0, 0, -1, -1), 2, 2);
        const int textLeft = cover.right() + (narrow ? 16 : 24);
        const QRect actions(r.right() - shareEditWidth - shareStopWidth, r.top(), shareEditWidth + shareStopWidth, r.height());
        const int textWidth = actions.left() - textLeft - 8;
        QFont font = option.font;
        font.setPointSize(narrow ? 11 : 12);
        font.setWeight(QFont::Medium);
        painter->setFont(font);
        painter->setPen(QColor(0, 0, 0, 222));
        const int half = narrow ? textWidth : textWidth / 2;
        const QFontMetrics fm(font);
        painter->drawText(QRect(textLeft, r.top() + 20, half - 8, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          fm.elidedText(shareRowTitle(*book), Qt::ElideRight, half - 8));
        QFont small = option.font;
        small.setPointSize(10);
        painter->setFont(small);
        const QFontMetrics sm(small);
        if (!narrow) {
            painter->setPen(QColor(0x90, 0x90, 0x90));
            painter->drawText(QRect(textLeft, r.top() + 24 + fm.height(), half - 8, sm.height()), Qt::AlignLeft,
                              sm.elidedText(shareRowDescription(*book), Qt::ElideRight, half - 8));
        }
        const int usersLeft = narrow ? textLeft : textLeft + half;
        const int usersTop = narrow ? r.top() + 24 + fm.height() + 4 : r.top() + 20;
        const int usersWidth = narrow ? textWidth : textWidth - half;
        painter->setPen(QColor(0, 0, 0, 204));
        if (book->sharedGroups.empty() && book->sharedUsers.empty()) {
            const QString text = QCoreApplication::translate("SharePage", "Shared by Access Code");
            painter->drawText(QRect(usersLeft, usersTop, usersWidth - 44, 28), Qt::AlignLeft | Qt::AlignVCenter, text);
            const QRect qr(usersLeft + sm.horizontalAdvance(text) + 16, usersTop, 28, 28);
            painter->drawPixmap(qr, controlIcon(QStringLiteral(":/icons/qr_code.svg"), 28, QColor(0x0A, 0x7A, 0xFF)));
        } else {
            const QRect chip(usersLeft, usersTop, usersWidth, 26);
            painter->setBrush(QColor(0xF2, 0xF2, 0xF2));
            painter->setPen(Qt::NoPen);
            const QString text = sm.elidedText(shareRowChips(*book), Qt::ElideRight, usersWidth - 16);
            painter->drawRoundedRect(QRect(chip.left(), chip.top(), sm.horizontalAdvance(text) + 16, 26), 12, 12);
            painter->setPen(QColor(0, 0, 0, 204));
            painter->drawText(chip.adjusted(8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        painter->setPen(QColor(0, 0, 0, 31));
        painter->drawLine(actions.left(), r.top() + 24, actions.left(), r.top() + 48);
        painter->drawPixmap(QRect(actions.left() + (shareStopWidth - 24) / 2, r.top() + 24, 24, 24),
                            controlIcon(QStringLiteral(":/icons/delete.svg"), 24, QColor(0xE5, 0x39, 0x35)));
        painter->drawPixmap(QRect(actions.left() + shareStopWidth + (shareEditWidth - 24) / 2, r.top() + 24, 24, 24),
                            controlIcon(QStringLiteral(":/icons/edit.svg"), 24, QColor(0x0A, 0x7A, 0xFF)));
        painter->setPen(QColor(0xE0, 0xE0, 0xE0));
        painter->drawLine(r.left() + 76, r.bottom(), r.right(), r.bottom());
        painter->restore();
    }

private:
    SharePageRows *_rows;
};

QFrame *shareIntroBar(const QString &text, QWidget *parent = nullptr)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("introBar"));
    frame->setFixedHeight(44);
    frame->setStyleSheet(QStringLiteral("#introBar{background: #F2F4F5;}"));
    auto *row = new QHBoxLayout(frame);
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label);
    return frame;
}
} // namespace

SharePage::SharePage(std::unique_ptr<ShareModel> model, SharePagePorts ports, SharePageHooks hooks, QWidget *parent)
    : QWidget(parent), _model(std::move(model)), _logic(*_model, std::move(ports)), _hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("sharePage"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#sharePage{background: white;}"));
    if (!_hooks.report)
        _hooks.report = [](QString text) { LoadingManager::showErrorSync(text); };
    if (!_hooks.confirmStop)
        _hooks.confirmStop = [](QString title) -> QCoro::Task<bool> {
            const auto yes = co_await AlertUtil::showChoiceDialog(
                QCoreApplication::translate("SharePage", "Stop sharing"),
                QCoreApplication::translate("SharePage", "Stop sharing \"%1\" with everyone?").arg(title));
            co_return yes.value_or(false);
        };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *top = new QWidget;
    top->setFixedHeight(56);
    auto *topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(8, 0, 8, 0);
    auto *menu = new QToolButton;
    menu->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/menu.svg"), 24, QColor(0x33, 0x33, 0x33))));
    menu->setAutoRaise(true);
    menu->setToolTip(tr("Menu"));
    auto *title = new QLabel(tr("Sharing"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 600;"));
    _add = new QToolButton;
    _add->setObjectName(QStringLiteral("shareAdd"));
    _add->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/add.svg"), 28, QColor(0x33, 0x33, 0x33))));
    _add->setIconSize(QSize(28, 28));
    _add->setAutoRaise(true);
    _add->setToolTip(tr("Share books"));
    topRow->addWidget(menu);
    topRow->addWidget(title, 1);
    topRow->addWidget(_add);
    column->addWidget(top);
    column->addWidget(shareIntroBar(tr("You can set each book's sharing setting in this.")));

    _header = new QFrame;
    _header->setObjectName(QStringLiteral("columnHeader"));
    _header->setFixedHeight(44);
    _header->setStyleSheet(QStringLiteral("#columnHeader{background: #F2F4F5;}"));
    auto *headerRow = new QHBoxLayout(_header);
    headerRow->setContentsMargins(84, 0, 80 + shareStopWidth, 0);
    headerRow->addWidget(new QLabel(tr("Book")), 1);
    headerRow->addWidget(new QLabel(tr("Member/Group")), 1);
    column->addWidget(_header);

    _rows = new SharePageRows(*_model, this);
    _list = new QListView;
    _list->setObjectName(QStringLiteral("shareList"));
    _list->setModel(_rows);
    _list->setItemDelegate(new ShareRowDelegate(_rows, _list));
    _list->setUniformItemSizes(true);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    column->addWidget(_list, 1);

    connect(menu, &QToolButton::clicked, this, [this] {
        if (_hooks.openMenu)
            _hooks.openMenu();
    });
    connect(_add, &QToolButton::clicked, this, [this] { fireAndForget(addBooks()); });
    connect(_model.get(), &ShareModel::changed, this, &SharePage::reload);
    // A tap on a row's buttons.
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        const QRect r = _list->visualRect(index);
        const QPoint at = _list->viewport()->mapFromGlobal(QCursor::pos());
        const int fromRight = r.right() - at.x();
        if (fromRight < shareEditWidth)
            fireAndForget(editRow(index.row()));
        else if (fromRight < shareEditWidth + shareStopWidth)
            fireAndForget(stopRow(index.row()));
        else if (const SharingBook *book = _rows->book(index.row()); book && book->sharedUsers.empty()
                                                                   && book->sharedGroups.empty())
            fireAndForget(showQr(index.row()));
    });
    reload();
}

SharePage::~SharePage() = default;

void SharePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _header->setVisible(width() >= 600);
}

void SharePage::reload()
{
    if (_loading) {
        _again = true;
        return;
    }
    fireAndForget(load());
}

QCoro::Task<> SharePage::load()
{
    QPointer<SharePage> self(this);
    _loading = true;
    do {
        _again = false;
        // Rows only from a finished load: the list is empty meanwhile.
        _model->sharedBooks.clear();
        _rows->reset();
        LoadingManager::show();
        bool ok = false;
        try {
            ok = co_await _logic.getSharingBooks();
        } catch (const std::exception &error) {
            if (self)
                _hooks.report(QString::fromUtf8(error.what()));
        }
        // Whatever happened, the overlay goes at once.
        LoadingManager::dismiss();
        if (!self)
            co_return;
        if (!ok)
            _hooks.report(tr("The shared books could not be loaded."));
        ++_loads;
        _rows->reset();
    } while (_again);
    _loading = false;
}

QCoro::Task<> SharePage::editRow(int row)
{
    const SharingBook *found = _rows->book(row);
    if (!found)
        co_return;
    const SharingBook book = *found;
    QPointer<SharePage> self(this);
    const std::vector<SharingBook> result = co_await ShareDialog::open(*_model, book.uuid, shareRowTitle(book));
    if (!self || result.empty())
        co_return;
    const ResponseBean reply = co_await _logic.updateBook(result.front());
    if (!self)
        co_return;
    if (reply.code != 200)
        _hooks.report(tr("The sharing of \"%1\" could not be saved.").arg(shareRowTitle(book)));
    _model->notify();
}

QCoro::Task<> SharePage::stopRow(int row)
{
    const SharingBook *found = _rows->book(row);
    if (!found)
        co_return;
    const SharingBook book = *found;
    QPointer<SharePage> self(this);
    const auto confirm = _hooks.confirmStop;
    const bool yes = co_await confirm(shareRowTitle(book));
    if (!self || !yes)
        co_return;
    const auto report = _hooks.report;
    const bool stopped = co_await _logic.stopSharing(book);
    if (!stopped)
        report(QCoreApplication::translate("SharePage", "The sharing of \"%1\" could not be stopped.").arg(shareRowTitle(book)));
}

QCoro::Task<> SharePage::showQr(int row)
{
    const SharingBook *found = _rows->book(row);
    if (!found)
        co_return;
    const SharingBook book = *found;
    const QString server = _hooks.serverUrl ? _hooks.serverUrl() : QString();
    const QString code = book.accessCode.value_or(QString());
    QrContent content;
    content.text = QrCode::accessCodeLink(server, code);
    content.title = tr("Book Access Code QR Code");
    content.icon = QStringLiteral(":/icons/qr_code.svg");
    content.fileName = shareRowTitle(book);
    content.front = qrTitlePart(book.title.value_or(shareRowTitle(book)));
    const auto time = [](const std::optional<QString> &text) -> std::optional<QDateTime> {
        if (!text)
            return std::nullopt;
        QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
        return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
    };
    content.back = accessCodeBack(QrCode::periodText(time(book.sharingBeginsAt), time(book.sharingEndsAt)), code, [code] {
        QApplication::clipboard()->setText(code);
        LoadingManager::showToast(QCoreApplication::translate("SharePage", "Access code is copied in clipboard."));
    });
    co_await QRDialog::open(std::move(content));
}

QCoro::Task<> SharePage::addBooks()
{
    if (_model->notSharedBooks.empty()) {
        LoadingManager::showToast(tr("There is no sharing target book, Please make the book first."));
        co_return;
    }
    QPointer<SharePage> self(this);
    const std::vector<SharingBook> result = co_await ShareDialog::open(*_model, std::nullopt, std::nullopt);
    if (!self || result.size() < 2)
        co_return;
    LoadingManager::show();
    const QStringList failed = co_await _logic.updateBooks(result);
    LoadingManager::dismiss();
    if (self && !failed.isEmpty())
        _hooks.report(tr("The sharing of these books could not be saved: %1").arg(failed.join(QStringLiteral(", "))));
}
