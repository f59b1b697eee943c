#pragma once

#include "app/kit/dialogs/common_alert_dialog.h"

#include <QCoroTask>
#include <QDate>

#include <optional>

class Navigator;
class QCalendarWidget;

// The date picker: a month calendar between two dates, with Cancel and OK.
// Enter takes the date shown, Escape cancels.
class DatePickerDialog : public AlertDialogFrame {
    Q_OBJECT
public:
    DatePickerDialog(const QDate &initial, const QDate &first, const QDate &last, QWidget *parent = nullptr);

    // The date picked, or none when the picker was dismissed.
    static QCoro::Task<std::optional<QDate>> pick(QDate initial, QDate first, QDate last,
                                                  Navigator *navigator = nullptr);

    QCalendarWidget *calendar() const { return _calendar; }

private:
    QCalendarWidget *_calendar;
};
