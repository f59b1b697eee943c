#include "app/kit/dialogs/date_picker_dialog.h"

#include "app/kit/navigator.h"
#include "l10n/app_localizations.h"

#include <QBoxLayout>
#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>

#include <memory>

DatePickerDialog::DatePickerDialog(const QDate &initial, const QDate &first, const QDate &last, QWidget *parent)
    : AlertDialogFrame(QString(), parent)
{
    setObjectName(QStringLiteral("datePickerDialog"));
    titleLabel()->hide();
    _calendar = new QCalendarWidget(this);
    // The locale, and the first day of the week it brings, come before the
    // date: changed afterwards, they move the columns under the marked cell,
    // which then shows another day than the one selected.
    const QLocale locale = L10n::isJapanese() ? QLocale(QLocale::Japanese, QLocale::Japan) : QLocale(QLocale::English);
    _calendar->setLocale(locale);
    _calendar->setFirstDayOfWeek(locale.firstDayOfWeek());
    _calendar->setGridVisible(false);
    _calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    _calendar->setMinimumDate(first);
    _calendar->setMaximumDate(last);
    _calendar->setSelectedDate(initial);
    body()->addWidget(_calendar);
    QPushButton *cancel = addAction(tr("Cancel"));
    QPushButton *ok = addAction(tr("OK"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(_calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    _calendar->setFocus();
}

QCoro::Task<std::optional<QDate>> DatePickerDialog::pick(QDate initial, QDate first, QDate last, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new DatePickerDialog(initial, first, last);
    // Read when it finishes, before the navigator deletes it.
    auto picked = std::make_shared<QDate>(initial);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, picked] { *picked = dialog->calendar()->selectedDate(); });
    Navigator::DialogOptions options;
    options.escapeResult = QDialog::Rejected;
    const int code = co_await nav->showDialog(dialog, options);
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    co_return *picked;
}
