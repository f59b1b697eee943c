#pragma once

#include "aggregation/aggregation_settings_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class JobListView;
class QLabel;
class QPushButton;

// The aggregation tool's settings page: the user's jobs, each a card with
// its book, its interval and its source folders. The list paints only what
// is in sight, so a thousand jobs of fifty folders open at once. Failures of
// the tool are shown in a line above the list, in our own words.
class AggregationSettingsPage : public QWidget {
    Q_OBJECT
public:
    enum class Part { Interval, AddFolder, Run, Delete, EditFolder, DeleteFolder };
    using ChooseFolder = std::function<QCoro::Task<std::optional<QString>>()>;

    // The page takes the model (it becomes the page's child).
    explicit AggregationSettingsPage(AggregationSettingsModel *model, ChooseFolder chooseFolder = {},
                                     QWidget *parent = nullptr);

    AggregationSettingsModel &model() const { return *_model; }

    // The actions of the bar and the cards, as their taps run them.
    QCoro::Task<> addJob();
    QCoro::Task<> reload();
    QCoro::Task<> openLogs();
    QCoro::Task<> activate(qint64 jobId, Part part, int entry = -1, std::optional<int> interval = std::nullopt);

    // What is shown (tests, gallery).
    bool emptyHintShown() const;
    QString failureShown() const;
    JobListView *list() const { return _list; }
    QPushButton *backButton() const { return _back; }

signals:
    void closed();

private:
    void refresh();

    AggregationSettingsModel *_model;
    ChooseFolder _chooseFolder;
    QPushButton *_back = nullptr;
    QLabel *_failure = nullptr;
    QLabel *_empty = nullptr;
    JobListView *_list = nullptr;
};
