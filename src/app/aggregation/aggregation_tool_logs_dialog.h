#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "net/aggregation/sync_config.h"

#include <QCoroTask>
#include <QDateTime>
#include <QPointer>

#include <functional>
#include <memory>

class AggregationLogsModel;
#include "aggregation/aggregation_settings_model.h"
class AggregationToolService;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Pages through the tool's log, ten lines at a time, filtered by operation.
// Book and section ids are named from the settings page's writable books;
// every text of the tool is shown as plain text and never opened.
class AggregationToolLogsDialog : public BaseDialog {
    Q_OBJECT
public:
    AggregationToolLogsDialog(std::shared_ptr<AggregationToolService> tool, SyncLogRequest query,
                              const AggregationSettingsModel *names, QWidget *parent = nullptr);
    ~AggregationToolLogsDialog() override;

    AggregationLogsModel &model() const { return *_model; }
    // The localised label of an operation, "" for any other value.
    static QString getLogOperation(const QString &operation);
    // A log line's time as the table shows it: numeric date, hour, minute.
    static QString formatTime(const QDateTime &time);

    // What is shown (tests, gallery).
    QStringList shownPageNumbers() const;
    bool emptyShown() const;
    // The reason shown under "No logs" when the read failed, else "".
    QString failureShown() const;
    QPushButton *pageButton(qint64 n) const;
    QPushButton *previousButton() const { return _previous; }
    QPushButton *nextButton() const { return _next; }
    QCheckBox *filterBox(const QString &operation) const;
    QPushButton *closeButton() const { return _close; }
    // The cells of the shown rows, row by row.
    QList<QStringList> shownRows() const;

private:
    void redraw();

    AggregationLogsModel *_model = nullptr;
    QPointer<const AggregationSettingsModel> _names;
    QPushButton *_close = nullptr;
    QList<QCheckBox *> _filters;
    QWidget *_table = nullptr;
    QWidget *_paging = nullptr;
    QHBoxLayout *_pagingLayout = nullptr;
    QPushButton *_previous = nullptr;
    QPushButton *_next = nullptr;
    QList<QPushButton *> _numbers;
    QList<QStringList> _rows;
};
