#pragma once

#include "app/session/account_port.h"
#include "account/user_bean.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class GlobalConfig;
class GlobalLogic;
class ShellUi;

// The observable model at the root of the window: which page the main window
// shows, its logic and the account actions. Views redraw on changed().
class GlobalModel : public QObject {
    Q_OBJECT
public:
    explicit GlobalModel(GlobalConfig *config, QObject *parent = nullptr);
    ~GlobalModel() override;

    GlobalLogic &logic() { return *_logic; }
    GlobalConfig *config() const { return _config; }

    // Name of the page to show; none at start (the book list).
    std::optional<QString> selection;

    // The window side; set by the main window (tests set a stub).
    ShellUi *ui() const { return _ui; }
    void setUi(ShellUi *ui) { _ui = ui; }

    // The account actions (AccountLogic), installed when the program is
    // built; none before.
    AccountPort *account() const { return _account.get(); }
    void setAccount(std::unique_ptr<AccountPort> account) { _account = std::move(account); }

    // Notifies the views, then opens the sign-in dialog when no signed-in
    // user is stored.
    void refresh();
    QCoro::Task<> refreshAndCheck();

    std::optional<UserBean> userInfo() const;
    // The signed-in user's names; "null" for no user or no name.
    QString firstName() const;
    QString lastName() const;

signals:
    void changed();

private:
    GlobalConfig *_config;
    ShellUi *_ui = nullptr;
    std::unique_ptr<GlobalLogic> _logic;
    std::unique_ptr<AccountPort> _account;
};
