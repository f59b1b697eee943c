/*
 * Builds the dialog that asks for a date range and starts a download in one of two formats. The
 * dates live in the shared logic object, and redraw() copies them and the busy flag to the
 * buttons, so a method that changes either calls it afterwards. Clicks start coroutines that no
 * one awaits. The dialog can be destroyed while one is suspended, so each checks a QPointer before
 * it touches a member again. open() is the way in: it builds the dialog and gives it to a
 * navigator.
 */
#include "app/studio/results/question_reslut_export_dialog.h"

#include "app/kit/dialogs/date_picker_dialog.h"
#include "l10n/app_localizations.h"
#include "base/async.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #DDDDDD;"));
    return line;
}

// Adding `right` to the layout makes it a child of the box, so the row owns it from then on. With
// null the row is a plain caption, as for Range.
QWidget *row(const QString &label, QWidget *right)
{
    auto *box = new QWidget;
    box->setFixedHeight(48);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(20, 0, 20, 0);
    auto *text = new QLabel(label);
    text->setStyleSheet(QStringLiteral("font-size: 16px;"));
    layout->addWidget(text);
    layout->addStretch(1);
    if (right)
        layout->addWidget(right);
    return box;
}

QPushButton *dateButton(const QString &name)
{
    auto *button = new QPushButton;
    button->setObjectName(name);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { font-size: 16px; color: #007AFF; background: white; border: 1px solid #D0D4DC;"
                                         " border-radius: 6px; padding: 6px 14px; }"
                                         "QPushButton:focus { border: 2px solid #007AFF; }"));
    return button;
}

QPushButton *downloadButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setFixedSize(172, 50);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { font-size: 15px; color: white; background: #007AFF; border: none;"
                                         " border-radius: 8px; }"
                                         "QPushButton:focus { border: 2px solid #003E82; }"
                                         "QPushButton:disabled { background: #8CBFFF; }"));
    return button;
}

} // namespace

QuestionReslutExportDialog::QuestionReslutExportDialog(QString bookId, QString bookName, QWidget *parent)
    : BaseDialog(462, 350, QColor(greyBackground), true, parent), _logic(std::make_shared<QuestionResultExportLogic>(std::move(bookId), std::move(bookName)))
{
    setObjectName(QStringLiteral("questionReslutExportDialog"));
    // pickStart() and pickEnd() read this function at each call, so one set after construction
    // takes effect at the next click.
    pickDate = [](QDate initial, QDate first, QDate last) { return DatePickerDialog::pick(initial, first, last); };
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);

    _cancel = new QPushButton(tr("Cancel"));
    _cancel->setObjectName(QStringLiteral("cancelButton"));
    _cancel->setFlat(true);
    _cancel->setCursor(Qt::PointingHandCursor);
    _cancel->setStyleSheet(QStringLiteral("QPushButton { color: #007AFF; font-size: 17px; padding: 6px 8px; border: none; }"
                                          "QPushButton:focus { text-decoration: underline; }"));
    // An empty box on the right as wide as Cancel keeps the title centred.
    auto *balance = new QWidget;
    // The hint is read only after the style sheet is set, since the font size and padding given
    // there count towards the width.
    balance->setFixedWidth(_cancel->sizeHint().width());
    column->addWidget(dialogTitleBar(_cancel, new QLabel(tr("Download Question Result")),
                                     balance));
    column->addWidget(divider());
    column->addWidget(row(tr("Range"), nullptr));
    column->addWidget(divider());
    _from = dateButton(QStringLiteral("fromButton"));
    column->addWidget(row(tr("From"), _from));
    column->addWidget(divider());
    _to = dateButton(QStringLiteral("toButton"));
    column->addWidget(row(tr("To"), _to));
    column->addWidget(divider());
    column->addSpacing(30);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch(1);
    _xlsx = downloadButton(tr("Download XLSX"), QStringLiteral("xlsxButton"));
    _csv = downloadButton(tr("Download CSV"), QStringLiteral("csvButton"));
    buttons->addWidget(_xlsx);
    buttons->addWidget(_csv);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    setContent(content);

    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // With `this` as context the connection ends with the dialog, but a coroutine already started
    // does not; that is why pickStart() guards itself.
    connect(_from, &QPushButton::clicked, this, [this] { fireAndForget(pickStart()); });
    connect(_to, &QPushButton::clicked, this, [this] { fireAndForget(pickEnd()); });
    // The flag goes to the server call and the extension only into the file name, so the two have
    // to be changed together.
    connect(_xlsx, &QPushButton::clicked, this, [this] { fireAndForget(downloadResult(false, QStringLiteral(".xlsx"))); });
    connect(_csv, &QPushButton::clicked, this, [this] { fireAndForget(downloadResult(true, QStringLiteral(".csv"))); });
    setTabOrder(_from, _to);
    setTabOrder(_to, _xlsx);
    setTabOrder(_xlsx, _csv);
    // The date buttons were made without text; this first call gives them today's date, and it
    // needs all four buttons to exist.
    redraw();
}

// While busy only the two download buttons are disabled. A date changed after the folder is chosen
// no longer affects the running request, whose texts are made by then; it counts for the next one.
void QuestionReslutExportDialog::redraw()
{
    const QString format = QStringLiteral("yyyy-MM-dd");
    _from->setText(_logic->startDate.toString(format));
    _to->setText(_logic->endDate.toString(format));
    _xlsx->setEnabled(!_busy);
    _csv->setEnabled(!_busy);
}

void QuestionReslutExportDialog::setDates(const QDate &start, const QDate &end)
{
    _logic->startDate = start;
    _logic->endDate = end;
    redraw();
}

QCoro::Task<> QuestionReslutExportDialog::pickStart()
{
    QPointer<QuestionReslutExportDialog> self(this);
    // A coroutine lambda keeps its captures in the function object, not in its own frame. The
    // local copy keeps that object alive across the wait even if the dialog, and with it the
    // member, is gone.
    auto pick = pickDate;
    const QDate first = QuestionResultExportLogic::firstDate();
    const QDate last = QuestionResultExportLogic::lastDate();
    const std::optional<QDate> date = co_await pick(_logic->startDate, first, last);
    // The dialog may have been destroyed during the wait, so nothing of it is read before this
    // test. An empty result leaves the old date in place.
    if (!self || !date)
        co_return;
    _logic->startDate = *date;
    redraw();
}

// Works as pickStart() does, on the end date. Both pickers get the same limits, worked out at the
// click: opened on 1 March 2024, the last date offered is 24 February 2025, 360 days on.
QCoro::Task<> QuestionReslutExportDialog::pickEnd()
{
    QPointer<QuestionReslutExportDialog> self(this);
    auto pick = pickDate;
    const QDate first = QuestionResultExportLogic::firstDate();
    const QDate last = QuestionResultExportLogic::lastDate();
    const std::optional<QDate> date = co_await pick(_logic->endDate, first, last);
    if (!self || !date)
        co_return;
    _logic->endDate = *date;
    redraw();
}

QCoro::Task<> QuestionReslutExportDialog::downloadResult(bool csv, QString extension)
{
    // Nothing suspends between this test and setting the flag, so a second call made while the
    // first waits for the folder or the server ends here.
    if (_busy)
        co_return;
    QPointer<QuestionReslutExportDialog> self(this);
    _busy = true;
    redraw();
    // The running call works on the members of the logic object. This copy in the coroutine's
    // frame keeps that object alive when the dialog is destroyed first.
    const std::shared_ptr<QuestionResultExportLogic> logic = _logic;
    const QuestionResultExportLogic::Outcome outcome = co_await logic->downloadResult(csv, std::move(extension));
    if (!self)
        co_return;
    // Reached for all four outcomes, so the download buttons come back after a cancelled folder
    // choice just as after an error.
    _busy = false;
    redraw();
    if (outcome == QuestionResultExportLogic::Outcome::Saved)
        accept();
}

QCoro::Task<> QuestionReslutExportDialog::open(QString bookId, QString bookName, Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    // Made without a parent and handed to the navigator together with its own route options;
    // nothing here deletes it after the wait.
    auto *dialog = new QuestionReslutExportDialog(std::move(bookId), std::move(bookName));
    co_await nav->showDialog(dialog, dialog->routeOptions());
}
