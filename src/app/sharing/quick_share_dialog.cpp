/*
 * Asks for a user name and a permission and tries to add that user to one book's sharing. The name
 * field fetches suggestions through the ports, while the permission control edits _permission
 * directly. Done starts send(), which passes both to QuickShare::share() and either shows the
 * refusal and leaves the dialog open, or stores the record and accepts. open() copies that record
 * at the accepted signal and returns it once the dialog has been left.
 */
#include "app/sharing/quick_share_dialog.h"

#include "app/kit/controls/input_ahead_widget.h"
#include "app/kit/dialogs/alert_util.h"
#include "app/sharing/permission_item.h"
#include "base/async.h"
#include "sharing/share_page_quick_share.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {
// Builds one suggestion with the first match of the typed text in blue, whatever its case. For
// "Anna" and "NN" the match is at 1, giving "A", a blue "nn" and "a". The label shows rich text,
// so each piece is escaped by itself and a "<" in a name stays a character.
QWidget *quickShareSuggestion(const QString &name, const QString &typed)
{
    auto *row = new QLabel;
    row->setTextFormat(Qt::RichText);
    row->setContentsMargins(12, 0, 12, 0);
    row->setFixedHeight(44);
    // indexOf() finds an empty text at 0, so nothing typed is set to -1 by hand and the name is
    // shown plain.
    const qsizetype at = typed.isEmpty() ? -1 : name.indexOf(typed, 0, Qt::CaseInsensitive);
    if (at < 0)
        row->setText(name.toHtmlEscaped());
    else
        row->setText(name.left(at).toHtmlEscaped() + QStringLiteral("<span style=\"color:#2196F3\">")
                     + name.mid(at, typed.size()).toHtmlEscaped() + QStringLiteral("</span>")
                     + name.mid(at + typed.size()).toHtmlEscaped());
    return row;
}

// The parameters are taken by value, so the coroutine keeps its own copies while it waits. Blank
// text, or ports without a candidates function, gives an empty list with no request. Otherwise the
// text goes out as typed, untrimmed.
QCoro::Task<std::vector<QString>> quickShareCandidates(SharingPorts ports, QString text)
{
    if (text.trimmed().isEmpty() || !ports.getSharingCandidates)
        co_return {};
    const QStringList names = co_await ports.getSharingCandidates(text);
    co_return std::vector<QString>(names.begin(), names.end());
}

QFrame *quickShareLine(int indent)
{
    auto *frame = new QFrame;
    frame->setFixedHeight(1);
    frame->setStyleSheet(QStringLiteral("background: #E5E5EA; margin-left: %1px;").arg(indent));
    return frame;
}

QPushButton *quickShareButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setMinimumWidth(80);
    button->setStyleSheet(QStringLiteral("QPushButton{color: #007AFF; font-size: 17px; border: none;}"));
    return button;
}
} // namespace

QuickShareDialog::QuickShareDialog(QString uuid, SharingPorts ports, QuickSharePorts hooks, QWidget *parent)
    : BaseDialog(540, 620, QColor(greyBackground), true, parent), _uuid(std::move(uuid)), _ports(std::move(ports)),
      _hooks(std::move(hooks))
{
    // Filled in once here, so send() can call the alert without testing it.
    if (!_hooks.alert)
        _hooks.alert = [](QString text) -> QCoro::Task<> { co_await AlertUtil::show(std::move(text)); };
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _cancel = quickShareButton(tr("Cancel"));
    _done = quickShareButton(tr("Done"));
    column->addWidget(dialogTitleBar(_cancel, new QLabel(tr("Quick Share")), _done));
    column->addWidget(quickShareLine(0));
    column->addSpacing(36);
    column->addWidget(quickShareLine(0));

    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("quickShareBlock"));
    block->setAttribute(Qt::WA_StyledBackground);
    block->setStyleSheet(QStringLiteral("#quickShareBlock{background: white;}"));
    _grid = new QGridLayout(block);
    _grid->setContentsMargins(20, 0, 20, 0);
    _grid->setVerticalSpacing(0);
    auto *to = new QLabel(tr("To"));
    to->setFixedWidth(120);
    to->setStyleSheet(QStringLiteral("font-size: 17px;"));
    // The lookup works on its own copy of the ports and so doesn't need the dialog while a reply
    // is awaited.
    const SharingPorts candidatePorts = _ports;
    auto *name = new InputAheadWidget<QString>(
        [this](const QString &suggestion) {
            // _name is assigned only after the field has been constructed, hence the test.
            return quickShareSuggestion(suggestion, _name ? _name->field()->text() : QString());
        },
        [](const QString &) { return static_cast<QWidget *>(quickShareLine(0)); },
        [candidatePorts](QString text) { return quickShareCandidates(candidatePorts, std::move(text)); },
        [](const QString &chosen, QLineEdit *field) { writeSuggestionIntoField(chosen, field); },
        _hooks.suggestionDelayMs, QPointF(0, 10), QStringLiteral("user@example.com"));
    _name = name;
    _name->setObjectName(QStringLiteral("quickShareName"));
    _name->field()->setFrame(false);
    _name->field()->setStyleSheet(QStringLiteral("font-size: 17px; background: transparent;"));
    _name->setMinimumHeight(44);
    _grid->addWidget(to, 0, 0);
    _grid->addWidget(_name, 0, 1);
    _grid->addWidget(quickShareLine(0), 1, 0, 1, 2);
    _permissionLabel = new QLabel(tr("Permissions"));
    _permissionLabel->setStyleSheet(QStringLiteral("font-size: 17px;"));
    _permissionLabel->setMinimumHeight(44);
    // The control writes straight into _permission, which send() reads when Done is pressed.
    _permissionItem = new PermissionItem(&_permission);
    placeRows();
    column->addWidget(block);
    column->addWidget(quickShareLine(0));
    column->addStretch(1);
    setContent(body);

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_done, &QPushButton::clicked, this, [this] { fireAndForget(send()); });
}

// Moves the two permission widgets between a shared row and two rows of their own. Both are taken
// out of the grid first, so that neither is left in its old cell as well. On the first call they
// are not in it yet, and removing them does nothing.
void QuickShareDialog::placeRows()
{
    _grid->removeWidget(_permissionLabel);
    _grid->removeWidget(_permissionItem);
    if (_narrow) {
        // The label on its line, the control under it at the right.
        _grid->addWidget(_permissionLabel, 2, 0, 1, 2);
        _grid->addWidget(_permissionItem, 3, 0, 1, 2, Qt::AlignRight);
    } else {
        _grid->addWidget(_permissionLabel, 2, 0);
        _grid->addWidget(_permissionItem, 2, 1, Qt::AlignRight);
    }
}

void QuickShareDialog::resizeEvent(QResizeEvent *event)
{
    BaseDialog::resizeEvent(event);
    // A width of 539 is narrow, 540 is not. The rows are placed again only when that limit is
    // crossed.
    const bool narrow = width() < 540;
    if (narrow != _narrow) {
        _narrow = narrow;
        placeRows();
    }
}

QCoro::Task<> QuickShareDialog::send()
{
    // A second press of Done while the first is still waiting does nothing.
    if (_busy)
        co_return;
    _busy = true;
    QPointer<QuickShareDialog> self(this);
    // Copied out of the dialog, so that the message needs no member while it is shown.
    const auto alert = _hooks.alert;
    const QuickShareOutcome outcome =
        co_await QuickShare::share(_ports, _uuid, _name->field()->text(), _permission);
    if (!self)
        co_return;
    // Cleared before the refusal is told, so the user can correct the name and press Done again.
    _busy = false;
    if (!outcome.book) {
        co_await alert(outcome.refusal);
        co_return;
    }
    // Has to be set before accept(), because the accepted handler in open() reads it.
    _result = outcome.book;
    accept();
}

QCoro::Task<std::optional<SharingBook>> QuickShareDialog::open(QString uuid, SharingPorts ports, QuickSharePorts hooks,
                                                              Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new QuickShareDialog(std::move(uuid), std::move(ports), std::move(hooks));
    auto result = std::make_shared<std::optional<SharingBook>>();
    // Copies the record while the dialog surely exists. On cancel this never runs and the result
    // stays empty.
    connect(dialog, &QDialog::accepted, dialog, [dialog, result] { *result = dialog->result(); });
    co_await nav->showDialog(dialog, dialog->routeOptions());
    co_return *result;
}
