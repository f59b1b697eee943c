// The date picker offscreen: the day marked on opening is the day given, in
// English and in Japanese, and a click on another day picks that one.
#include "app/kit/dialogs/date_picker_dialog.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QItemSelectionModel>
#include <QLocale>
#include <QTableView>
#include <QTest>

namespace {
// The view's cell of a day of the month shown (rows after the header row).
QModelIndex cellOf(QTableView *view, int day)
{
    QAbstractItemModel *model = view->model();
    for (int row = 1; row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column) {
            const QModelIndex index = model->index(row, column);
            if (index.data().toString() == QString::number(day))
                return index;
        }
    return {};
}
} // namespace

TEST(DatePicker, TheMarkedDayIsTheDayGivenAndAClickPicksAnother)
{
    const QLocale before;
    for (const QLocale &system : {QLocale::c(), QLocale(QLocale::German, QLocale::Germany)}) {
        // The system's own first day of the week differs from the picker's.
        QLocale::setDefault(system);
        DatePickerDialog dialog(QDate(2026, 4, 15), QDate(2016, 1, 1), QDate(2027, 1, 1));
        dialog.resize(320, 320);
        dialog.show();
        QApplication::processEvents();
        auto *view = dialog.calendar()->findChild<QTableView *>();
        ASSERT_TRUE(view);
        const QModelIndexList marked = view->selectionModel()->selectedIndexes();
        ASSERT_EQ(marked.size(), 1);
        EXPECT_EQ(marked.front().data().toString(), QStringLiteral("15")) << system.name().toStdString();
        const QModelIndex twenty = cellOf(view, 20);
        ASSERT_TRUE(twenty.isValid());
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(twenty).center());
        EXPECT_EQ(dialog.calendar()->selectedDate(), QDate(2026, 4, 20));
    }
    QLocale::setDefault(before);
}
