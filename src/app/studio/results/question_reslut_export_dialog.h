#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "app/studio/results/question_result_export_logic.h"

#include <QCoroTask>

#include <memory>

class QPushButton;

// Downloads all results of one published question book within a date range
// as a CSV or XLSX file the server makes, into a folder the user chooses.
// A successful download closes the dialog; any other outcome leaves it open
// with the dates chosen.
class QuestionReslutExportDialog : public BaseDialog {
    Q_OBJECT
public:
    QuestionReslutExportDialog(QString bookId, QString bookName, QWidget *parent = nullptr);

    // Opens the dialog over the navigator; completes when it has closed.
    static QCoro::Task<> open(QString bookId, QString bookName, Navigator *navigator = nullptr);

    QuestionResultExportLogic &logic() { return *_logic; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *fromButton() const { return _from; }
    QPushButton *toButton() const { return _to; }
    QPushButton *xlsxButton() const { return _xlsx; }
    QPushButton *csvButton() const { return _csv; }

    // Sets both dates and shows them.
    void setDates(const QDate &start, const QDate &end);
    // The date buttons: the picker, then the new date shown.
    QCoro::Task<> pickStart();
    QCoro::Task<> pickEnd();
    QCoro::Task<> downloadResult(bool csv, QString extension);

    // The picker the date buttons open (tests replace it).
    std::function<QCoro::Task<std::optional<QDate>>(QDate initial, QDate first, QDate last)> pickDate;

private:
    void redraw();

    // Shared with a download under way, which may outlive the dialog.
    std::shared_ptr<QuestionResultExportLogic> _logic;
    bool _busy = false;
    QPushButton *_cancel = nullptr;
    QPushButton *_from = nullptr;
    QPushButton *_to = nullptr;
    QPushButton *_xlsx = nullptr;
    QPushButton *_csv = nullptr;
};
