#pragma once

#include "account/user_bean.h"
#include "app/kit/dialogs/dialog_frame.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class GlobalModel;
class QPushButton;
class QVBoxLayout;

// The access codes kept on the signed-in account: one row per code with a
// delete button, and "Add Access Code". Every change is the account's at
// once and goes to the server with the whole list; a list the server does
// not take stays on this machine (the user is told). Close refreshes the
// main page when something changed; a tap outside closes it without.
class AccessCodeDialog : public BaseDialog {
    Q_OBJECT
public:
    // Asks for a new code; none when cancelled. Empty: the one-field input
    // dialog "Add Access Code".
    using AskCode = std::function<QCoro::Task<std::optional<QString>>()>;

    explicit AccessCodeDialog(GlobalModel *model, AskCode ask = {}, QWidget *parent = nullptr);

    static QCoro::Task<> open(GlobalModel *model, Navigator *navigator = nullptr);
    // How the navigator shows it: a tap beside the box closes it.
    Navigator::DialogOptions tapOutsideCloses() const;

    // The signed-in account's codes as shown (none signed in: empty).
    QStringList codes() const;
    bool changed() const { return _changed; }
    // A change is on its way to the server; the next waits for its answer.
    bool busy() const { return _busy; }

    QCoro::Task<> addCode();
    QCoro::Task<> removeCode(QString code);

    QPushButton *closeButton() const { return _close; }
    QPushButton *addButton() const { return _add; }
    // The delete button of the row of `code`; null when there is no row.
    QPushButton *deleteButton(const QString &code) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void closeWithRefresh();
    QCoro::Task<> keepAndSend(UserBean changed);

    GlobalModel *_model = nullptr;
    AskCode _ask;
    bool _changed = false;
    bool _busy = false;
    QVBoxLayout *_rows = nullptr;
    QPushButton *_close = nullptr;
    QPushButton *_add = nullptr;
};
