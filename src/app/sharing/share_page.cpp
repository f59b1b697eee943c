/*
 * Builds the sharing page and runs its work as coroutines. The model's change signal, the failure
 * bar's retry and a zero timer at construction lead to one load loop, which asks the logic object
 * to refill the model and then resets the rows that the list paints. Buttons and list signals
 * start the row actions, which name a book by row number, copy it, and then wait on a dialog or
 * the server. The page can be destroyed during such a wait, so code that touches members
 * afterwards first tests a QPointer to the page.
 */
#include "app/sharing/share_page.h"

#include "app/kit/controls/control_icon.h"
#include "app/kit/dialogs/alert_util.h"
#include "app/kit/dialogs/qr_dialog.h"
#include "app/kit/load_failure_bar.h"
#include "app/sharing/share_dialog.h"
#include "app/sharing/share_item.h"
#include "base/async.h"
#include "base/loading_manager.h"
#include "sharing/share_book_row.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Gives the title used for dialogs, messages and the QR file name, so that one book is named alike
// in all of them.
QString shareRowTitle(const SharingBook &book) { return ShareBookRow::of(book).title; }

QFrame *shareIntroBar(const QString &text, QWidget *parent = nullptr)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("introBar"));
    frame->setFixedHeight(44);
    // The id selector limits the background to the frame; without it the label inside would take
    // the rule too.
    frame->setStyleSheet(QStringLiteral("#introBar{background: #F2F4F5;}"));
    auto *row = new QHBoxLayout(frame);
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label);
    return frame;
}
} // namespace

// The logic object and the rows keep working on the model by reference, so the model must not be
// null. It is declared before the logic object in the class, and is therefore built before it and
// destroyed after it.
SharePage::SharePage(std::unique_ptr<ShareModel> model, SharePagePorts ports, SharePageScreenPorts hooks, QWidget *parent)
    : QWidget(parent), _model(std::move(model)), _logic(*_model, std::move(ports)), _hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("sharePage"));
    // A QWidget subclass does not paint a style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#sharePage{background: white;}"));
    // Fills in the two hooks that are later called without a test. The menu and server address
    // hooks may stay empty and are tested where they are used.
    if (!_hooks.report)
        _hooks.report = [](QString text) { LoadingManager::showErrorSync(text); };
    if (!_hooks.confirmStop)
        _hooks.confirmStop = [](QString title) -> QCoro::Task<bool> {
            const auto yes = co_await AlertUtil::showChoiceDialog(
                QCoreApplication::translate("SharePage", "Stop sharing"),
                QCoreApplication::translate("SharePage", "Stop sharing \"%1\" with everyone?").arg(title));
            // A dialog closed without a choice counts as no, so sharing stops only on an explicit
            // yes.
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
    _failure = new LoadFailureBar;
    column->addWidget(_failure);
    connect(_failure, &LoadFailureBar::retryRequested, this, &SharePage::reload);

    // The column header: its content centred and at most as wide as a row.
    _header = new QFrame;
    _header->setObjectName(QStringLiteral("columnHeader"));
    _header->setFixedHeight(44);
    _header->setStyleSheet(QStringLiteral("#columnHeader{background: #F2F4F5;}"));
    auto *headerOuter = new QHBoxLayout(_header);
    headerOuter->setContentsMargins(0, 0, 0, 0);
    auto *headerContent = new QWidget;
    headerContent->setMaximumWidth(ShareItem::maxWidth);
    auto *headerRow = new QHBoxLayout(headerContent);
    // At the full row width of 890 these margins leave 890 - 84 - 80 = 726 pixels for the two
    // labels and the gap between them.
    headerRow->setContentsMargins(84, 0, 80, 0);
    for (const QString &text : {tr("Book"), tr("Member/Group")}) {
        auto *label = new QLabel(text);
        label->setMinimumWidth(1);
        // Ignoring the text's own width lets the equal stretch factors split the row in half,
        // however long a translated heading is.
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        headerRow->addWidget(label, 1);
    }
    headerOuter->addWidget(headerContent, 1);
    column->addWidget(_header);

    _rows = new ShareItemRows(*_model, this);
    _list = new ShareItemList(_rows);
    column->addWidget(_list, 1);

    connect(menu, &QToolButton::clicked, this, [this] {
        if (_hooks.openMenu)
            _hooks.openMenu();
    });
    connect(_add, &QToolButton::clicked, this, [this] { fireAndForget(addBooks()); });
    connect(_model.get(), &ShareModel::changed, this, &SharePage::reload);
    connect(_list, &ShareItemList::editRequested, this, [this](int row) { fireAndForget(editRow(row)); });
    connect(_list, &ShareItemList::stopRequested, this, [this](int row) { fireAndForget(stopRow(row)); });
    connect(_list, &ShareItemList::qrRequested, this, [this](int row) { fireAndForget(showQr(row)); });
    // The first load starts in the next turn of the event loop: making the
    // page and starting to read thousands of books are two short blocks
    // rather than one long one.
    QTimer::singleShot(0, this, &SharePage::reload);
}

SharePage::~SharePage() = default;

void SharePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Both switch at the same width: at 600 the header shows over side-by-side rows, at 599 it is
    // hidden and the rows stack, so its two headings never stand over stacked parts.
    _header->setVisible(width() >= 600);
    _list->items()->setNarrow(width() < 600);
}

// Keeps loads from overlapping. A call during a load only sets a flag, so three calls in that time
// cost one further pass, not three.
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
    // Set before the first wait, so that a reload arriving while this coroutine is suspended sees
    // it.
    _loading = true;
    do {
        // Cleared at the start of the pass, not at its end: a change that comes in while the
        // server is being read must still cause another pass.
        _again = false;
        // The rows of the last load stay until this one has its list: a
        // load that fails (the server out of reach) leaves them as they
        // were, with the reason above them.
        LoadingManager::show();
        bool ok = false;
        QString failure;
        try {
            ok = co_await _logic.getSharingBooks();
            // The reason is read from a member, so only while the page still exists.
            if (self && !ok)
                failure = _logic.failureText();
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        // Whatever happened, the overlay goes at once.
        LoadingManager::dismiss();
        // The overlay is not the page's own, so it is dismissed before this test; from here on
        // members are used.
        if (!self)
            co_return;
        if (!ok) {
            _failure->showFailure(tr("The shared books could not be loaded: %1").arg(failure));
        } else {
            _failure->hide();
        }
        if (ok && !_model->skippedRecords.isEmpty())
        {
            // A hostile listing may hold thousands: the first few are named.
            QStringList named = _model->skippedRecords.mid(0, 10);
            // With 12 skipped records the message names 10 and ends with the ellipsis; with
            // exactly 10 it names them all and adds none.
            if (_model->skippedRecords.size() > named.size())
                named << QStringLiteral("…");
            _hooks.report(tr("The sharing of these books could not be read, so they are not listed: %1")
                              .arg(named.join(QStringLiteral(", "))));
        }
        // Counts finished passes, failed ones included.
        ++_loads;
        _rows->reset();
    } while (_again);
    // Nothing suspends between the loop's last test and this line, so no request can slip in
    // between and be lost.
    _loading = false;
}

QCoro::Task<> SharePage::editRow(int row)
{
    const SharingBook *found = _rows->book(row);
    if (!found)
        co_return;
    // Copied because a reload during the dialog may refill the model's list and leave the pointer
    // dangling.
    const SharingBook book = *found;
    QPointer<SharePage> self(this);
    const std::vector<SharingBook> result = co_await ShareDialog::open(*_model, book.uuid, shareRowTitle(book));
    if (!self || result.empty())
        co_return;
    const ResponseBean reply = co_await _logic.updateBook(result.front());
    if (!self)
        co_return;
    if (reply.code != 200)
        _hooks.report(tr("The sharing of \"%1\" could not be saved.").arg(shareRowTitle(book)) + QLatin1Char(' ')
                      + SharePageLogic::refusalText(reply));
    // Runs after a refused save as well as after a successful one, so the list is read again in
    // both cases.
    _model->notify();
}

QCoro::Task<> SharePage::stopRow(int row)
{
    const SharingBook *found = _rows->book(row);
    if (!found)
        co_return;
    const SharingBook book = *found;
    QPointer<SharePage> self(this);
    // A local copy keeps the function object, and whatever its coroutine captured, alive until the
    // answer comes, even if the page and its hooks are gone by then.
    const auto confirm = _hooks.confirmStop;
    const bool yes = co_await confirm(shareRowTitle(book));
    if (!self || !yes)
        co_return;
    // Copied for the same reason: a failure is still reported when the page has closed during the
    // request, which is why no page test follows.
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
    // A missing date and one that does not parse as ISO text both become an empty optional, so the
    // period text never gets an invalid date.
    const auto time = [](const std::optional<QString> &text) -> std::optional<QDateTime> {
        if (!text)
            return std::nullopt;
        QDateTime t = QDateTime::fromString(*text, Qt::ISODateWithMs);
        return t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
    };
    // The code is captured by value, so the copy action depends neither on the page nor on this
    // coroutine's locals.
    content.back = accessCodeBack(QrCode::periodText(time(book.sharingBeginsAt), time(book.sharingEndsAt)), code, [code] {
        QApplication::clipboard()->setText(code);
        LoadingManager::showToast(QCoreApplication::translate("SharePage", "Access code is copied in clipboard."));
    });
    co_await QRDialog::open(std::move(content));
}

QCoro::Task<> SharePage::addBooks()
{
    // With nothing left to share, a toast takes the place of the dialog.
    if (_model->notSharedBooks.empty()) {
        LoadingManager::showToast(tr("There is no sharing target book, Please make the book first."));
        co_return;
    }
    QPointer<SharePage> self(this);
    // No book id and no title are passed, unlike when a single row is edited.
    const std::vector<SharingBook> result = co_await ShareDialog::open(*_model, std::nullopt, std::nullopt);
    if (!self || result.size() < 2)
        co_return;
    LoadingManager::show();
    const QStringList failed = co_await _logic.updateBooks(result);
    // Dismissed before the page is tested, or the overlay would stay up after the page had closed.
    LoadingManager::dismiss();
    if (self && !failed.isEmpty())
        _hooks.report(tr("The sharing of these books could not be saved: %1").arg(failed.join(QStringLiteral(", "))));
}
