/*
 * Shows the period a share lasts and carries each pick from a chip into the dialog's state. A
 * click or an opening key on a chip starts pick(), which waits for the date or time picker, lets
 * SharingPeriod apply the answer to the state's SharingDuration, and then calls refresh() to
 * redraw from it. The widgets keep no period of their own. The constructor leaves the chips
 * without text, so refresh() has to run before the block is of use. The pickers come in as
 * functions, and standard() supplies the program's own dialogs.
 */
#include "app/sharing/sharing_time.h"

#include "app/sharing/share_visuals.h"
#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/kit/dialogs/date_picker_dialog.h"
#include "app/kit/navigator.h"
#include "sharing/share_dialog_state.h"
#include "sharing/share_model.h"
#include "sharing/sharing_period.h"
#include "base/async.h"
#include "base/format_util.h"
#include "l10n/app_localizations.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>

namespace {

// The time picker: hour and minute, with Cancel and OK.
class TimePickerDialog : public AlertDialogFrame {
public:
    explicit TimePickerDialog(const QTime &initial) : AlertDialogFrame(QString())
    {
        setObjectName(QStringLiteral("timePickerDialog"));
        titleLabel()->hide();
        // Seconds are dropped: 14:37:52 opens as 14:37:00, so the time handed back carries no
        // hidden seconds.
        edit = new QTimeEdit(QTime(initial.hour(), initial.minute()), this);
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        edit->setStyleSheet(QStringLiteral("font-size: 24px;"));
        body()->addWidget(edit);
        QPushButton *cancel = addAction(SharingTime::tr("Cancel"));
        QPushButton *ok = addAction(SharingTime::tr("OK"));
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        edit->setFocus();
    }
    QTimeEdit *edit;
};

QCoro::Task<std::optional<QTime>> pickTime(QTime initial)
{
    auto *dialog = new TimePickerDialog(initial);
    auto picked = std::make_shared<QTime>(initial);
    // The time is copied out as the dialog finishes, so nothing has to read the dialog after the
    // wait. The handler and the coroutine share the value.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, picked] { *picked = dialog->edit->time(); });
    Navigator::DialogOptions options;
    // Escape ends the dialog with the same code as Cancel, and both come out below as no time.
    options.escapeResult = QDialog::Rejected;
    const int code = co_await Navigator::instance()->showDialog(dialog, options);
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    co_return *picked;
}

QPushButton *chipButton(const QString &name)
{
    auto *chip = new QPushButton;
    chip->setObjectName(name);
    chip->setFixedHeight(28);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(QStringLiteral("QPushButton { background: rgba(0,122,255,26); color: #007AFF; font-size: 17px;"
                                       " border: none; border-radius: 7px; padding: 0 6px; }"
                                       "QPushButton:focus { border: 4px solid #4FC3F7; }"));
    return chip;
}


} // namespace

SharingTime::Pickers SharingTime::Pickers::standard()
{
    Pickers pickers;
    pickers.date = [](QDate initial, QDate first, QDate last) { return DatePickerDialog::pick(initial, first, last); };
    pickers.time = pickTime;
    return pickers;
}

SharingTime::SharingTime(ShareDialogState &state, Pickers pickers, QWidget *parent)
    : QWidget(parent), _state(state), _pickers(std::move(pickers))
{
    setObjectName(QStringLiteral("sharingTime"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#sharingTime { background: white; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 16, 0);
    auto *title = new QLabel(tr("Sharing Life Time"));
    title->setStyleSheet(QStringLiteral("font-size: 17px;"));
    title->setFixedHeight(44);
    _switch = new QCheckBox;
    _switch->setObjectName(QStringLiteral("sharingPeriodSwitch"));
    _switch->setAccessibleName(tr("Sharing Life Time"));
    header->addWidget(title, 1);
    header->addWidget(_switch);
    column->addLayout(header);
    // clicked() comes from the user only; setChecked() in refresh() does not emit it, so drawing
    // the state never writes back to it. The handler just tells the state: the chips appear or
    // vanish at the next refresh().
    connect(_switch, &QCheckBox::clicked, this, [this](bool on) { _state.setPeriodEnabled(on); });

    _body = new QWidget;
    auto *body = new QVBoxLayout(_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    const QString names[] = {QStringLiteral("fromDate"), QStringLiteral("fromTime"), QStringLiteral("toDate"),
                             QStringLiteral("toTime")};
    for (int end = 0; end < 2; ++end) {
        body->addWidget(shareDivider(20));
        auto *row = new QHBoxLayout;
        row->setContentsMargins(20, 8, 8, 8);
        row->setSpacing(8);
        auto *label = new QLabel(end == 0 ? tr("From") : tr("To"));
        label->setStyleSheet(QStringLiteral("font-size: 17px;"));
        row->addWidget(label, 1);
        for (int part = 0; part < 2; ++part) {
            // Numbers the chips row by row: the time of the second row is 1 * 2 + 1 = 3, "toTime".
            // pick(), refresh() and the names above rely on this order.
            const int index = end * 2 + part;
            QPushButton *chip = chipButton(names[index]);
            chip->installEventFilter(this);
            connect(chip, &QPushButton::clicked, this, [this, index] { fireAndForget(pick(index)); });
            row->addWidget(chip);
            _chips[size_t(index)] = chip;
        }
        body->addLayout(row);
    }
    column->addWidget(_body);
}

// A pick() still waiting for its picker holds its own copy of this flag and stops when it sees
// false.
SharingTime::~SharingTime() { *_alive = false; }

void SharingTime::refresh()
{
    // A reference, so the ends filled in here go into the dialog's state itself. Both ends must be
    // present before they are dereferenced below, even while the period is switched off.
    SharingDuration &period = _state.sharingDuration;
    SharingPeriod::fillMissing(period, _state.model().ports().now());
    _switch->setChecked(period.enabled);
    _body->setVisible(period.enabled);
    // The time chips follow the program's language, not the system's locale: Japanese or else
    // English.
    const QLocale locale = L10n::isJapanese() ? QLocale(QLocale::Japanese, QLocale::Japan) : QLocale(QLocale::English);
    const QDateTime ends[] = {*period.from, *period.to};
    for (int end = 0; end < 2; ++end) {
        _chips[size_t(end * 2)]->setText(FormatUtil::getTime(QStringLiteral("MMM dd yyyy"), ends[end]));
        _chips[size_t(end * 2 + 1)]->setText(locale.toString(ends[end].time(), QLocale::ShortFormat));
    }
}

bool SharingTime::eventFilter(QObject *watched, QEvent *event)
{
    // Enter or Select opens the focused chip's picker; a held key's repeats
    // do not open it again.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool opens = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Select;
        if (opens) {
            for (int i = 0; i < 4; ++i)
                if (watched == _chips[size_t(i)] && !key->isAutoRepeat())
                    fireAndForget(pick(i));
            // An opening key ends here, repeats included, so neither the button nor a dialog
            // around it acts on the same press.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> SharingTime::pick(int chip)
{
    // The block may be destroyed while a picker is open. This local copy of the flag can still be
    // read then, whereas the members cannot.
    const std::shared_ptr<bool> alive = _alive;
    const QDateTime now = _state.model().ports().now();
    // A copy, unlike in refresh(): the picker needs both ends to start from, but filling them in
    // must not alter the state when the user cancels.
    SharingDuration period = _state.sharingDuration;
    SharingPeriod::fillMissing(period, now);
    const QDate last = SharingPeriod::lastDay();
    if (chip == 0 || chip == 2) {
        // The end picker opens on the earliest day it allows, since endDateFirst() gives both its
        // initial and its first day. The start picker allows today at the earliest.
        const QDate initial = chip == 0 ? SharingPeriod::startDateInitial(period, now) : SharingPeriod::endDateFirst(period, now);
        const QDate first = chip == 0 ? now.date() : SharingPeriod::endDateFirst(period, now);
        if (!_pickers.date)
            co_return;
        const std::optional<QDate> date = co_await _pickers.date(initial, first, last);
        // The flag is tested right after the wait, before any member is used. No date means the
        // picker was cancelled, and the period stays as it was.
        if (!*alive || !date)
            co_return;
        // The clock read again: the picker may have stood open a while.
        const QDateTime at = _state.model().ports().now();
        if (chip == 0)
            SharingPeriod::pickStartDate(_state.sharingDuration, *date, at);
        else
            SharingPeriod::pickEndDate(_state.sharingDuration, *date, at);
    } else {
        // Both ends can be dereferenced because fillMissing() has run on the copy.
        const QTime initial = chip == 1 ? period.from->time() : period.to->time();
        if (!_pickers.time)
            co_return;
        const std::optional<QTime> time = co_await _pickers.time(initial);
        if (!*alive || !time)
            co_return;
        if (chip == 1)
            SharingPeriod::pickStartTime(_state.sharingDuration, *time, now);
        else
            SharingPeriod::pickEndTime(_state.sharingDuration, *time, now);
    }
    // Redraws all four chips from the state, whichever one was picked. A cancelled pick returns
    // earlier and does not get here.
    refresh();
}
