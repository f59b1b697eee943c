#pragma once

#include <QCoroTask>
#include <QDate>
#include <QTime>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QPushButton;
class ShareDialogState;

// The share dialog's sharing period block: a switch, and while it is on the
// start and end, each as a date chip and a time chip that open their
// pickers. Every rule of a pick is SharingPeriod's; the block draws the
// dialog's SharingDuration.
class SharingTime : public QWidget {
    Q_OBJECT
public:
    struct Pickers {
        // initial, first, last; none when cancelled.
        std::function<QCoro::Task<std::optional<QDate>>(QDate, QDate, QDate)> date;
        std::function<QCoro::Task<std::optional<QTime>>(QTime)> time;
        // The program's date and time pickers.
        static Pickers standard();
    };

    SharingTime(ShareDialogState &state, Pickers pickers, QWidget *parent = nullptr);
    ~SharingTime() override;

    void refresh();

    QCheckBox *toggle() const { return _switch; }
    // 0 start date, 1 start time, 2 end date, 3 end time.
    QPushButton *chip(int index) const { return _chips.at(size_t(index)); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> pick(int chip);

    ShareDialogState &_state;
    Pickers _pickers;
    QCheckBox *_switch;
    QWidget *_body;
    std::array<QPushButton *, 4> _chips{};
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
