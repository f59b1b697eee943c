#pragma once

#include "app/session/account_port.h"
#include "account/user_bean.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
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

    // Notifies the views, then opens the sign-in dialog (ShellUi::showLogin,
    // as GlobalLogic::showLogin does) when no signed-in user is stored.
    void refresh();
    QCoro::Task<> refreshAndCheck();

    std::optional<UserBean> userInfo() const;
    // The signed-in user's names; "null" for no user or no name.
    QString firstName() const;
    QString lastName() const;

signals:
    void changed();

private:
    // Made by the configuration alone (GlobalConfig::getGlobal), which hands
    // it its logic and the signed-in user: the model knows neither class.
    friend class GlobalConfig;
    GlobalModel(GlobalConfig *config, std::function<std::optional<UserBean>()> signedInUser, QObject *parent);

    GlobalConfig *_config;
    std::function<std::optional<UserBean>()> _signedInUser;
    ShellUi *_ui = nullptr;
    // Held through a shared pointer, whose deleter comes with it: the logic
    // acts on the model, so this file knows it only by name.
    std::shared_ptr<GlobalLogic> _logic;
    std::unique_ptr<AccountPort> _account;
};
