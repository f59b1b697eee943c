#pragma once

#include "messages/message_rules.h"
#include "net/records/message_bean.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <vector>

class QLineEdit;
class QListWidget;

// The group picker's rows and search, without widgets: every receiver entry
// once, ticked when the message being composed already has it; the search
// hides unticked rows whose label lacks it, never a ticked one.
class GroupPickerState {
public:
    struct Item {
        MessageRules::ReceiverModel entry;
        QString label;
        bool checked = false;
    };

    GroupPickerState(const std::vector<MessageRules::ReceiverModel> &entries, const std::vector<Receiver> &chosen,
                     bool japanese);

    const std::vector<Item> &items() const { return _items; }
    void setSearch(const QString &text) { _search = text; }
    const QString &search() const { return _search; }
    // Indexes of the shown rows, in order.
    std::vector<int> shown() const;
    void toggle(int index);
    // The ticked entries, hidden ones included, in order.
    std::vector<MessageRules::ReceiverModel> answer() const;

private:
    std::vector<Item> _items;
    QString _search;
};

// The dialog in which the receivers of a message are ticked: OK answers the
// ticked entries, Cancel (or closing it) none.
class SelectGroupDialog : public QDialog {
    Q_OBJECT
public:
    SelectGroupDialog(const std::vector<MessageRules::ReceiverModel> &entries, const std::vector<Receiver> &chosen,
                      QWidget *parent = nullptr);

    // Set on the rows of workgroups (the others are members).
    static constexpr int groupRole = Qt::UserRole + 1;

    std::optional<std::vector<MessageRules::ReceiverModel>> answer() const { return _answer; }
    GroupPickerState &state() { return _state; }
    QLineEdit *searchField() const { return _search; }
    QListWidget *list() const { return _list; }
    // Presses OK or Cancel (the buttons and tests).
    void ok();
    void cancel();

protected:
    // Enter on a focused button presses it, as Space does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fill();

    GroupPickerState _state;
    QLineEdit *_search = nullptr;
    QListWidget *_list = nullptr;
    std::optional<std::vector<MessageRules::ReceiverModel>> _answer;
};
