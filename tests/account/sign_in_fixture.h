#pragma once

// The ground of the sign-in tests: the shell's fixture (fresh home, books.db,
// the loopback server as the public server, the global configuration) with a
// sign-in model and flow whose alerts and closing are recorded.

#include "shell/shell_fixture.h"

#include "app/kit/navigator.h"
#include "app/kit/dialogs/busy_overlay.h"
#include "app/session/server_addresses.h"
#include "l10n/app_localizations.h"
#include "app/account/sign_in_flow.h"
#include "app/account/sign_in_model.h"
#include "app/session/connectivity.h"

#include <QApplication>
#include <QLocale>
#include <QWidget>

#include <memory>

inline QString kAnnEmail() { return QStringLiteral("ann@example.com"); }

class SignInTest : public ShellTest, private SignInView {
protected:
    FixedConnectivity network{true};
    std::unique_ptr<SignInModel> model;
    std::unique_ptr<SignInFlow> flow;
    QStringList alerts; // "title|message"
    int closes = 0;

    void SetUp() override
    {
        ShellTest::SetUp();
        start();
        newDialog();
    }
    void TearDown() override
    {
        flow.reset();
        model.reset();
        ShellTest::TearDown();
    }

    // A fresh dialog state, as a new dialog starts with.
    void newDialog()
    {
        flow.reset();
        model = std::make_unique<SignInModel>();
        flow = std::make_unique<SignInFlow>(model.get(), &account(), static_cast<SignInView *>(this));
    }

    QCoro::Task<> showSignInAlert(QString title, QString message) override
    {
        alerts << title + QLatin1Char('|') + message;
        co_return;
    }
    void closeSignIn() override { ++closes; }

    void fill(LoginState state, const QString &email, const QString &password)
    {
        model->state = state;
        model->email = email;
        model->password = password;
    }
};

// The sign-in tests of the dialogs themselves: English, and the navigator
// shown as the window they open in, over an empty home page.
class SignInDialogTest : public SignInTest {
protected:
    std::unique_ptr<Navigator> navigator;
    Navigator *nav = nullptr;

    void SetUp() override
    {
        SignInTest::SetUp();
        L10n::load(QLocale(QStringLiteral("en")));
        navigator = std::make_unique<Navigator>();
        nav = navigator.get();
        nav->resize(1000, 760);
        nav->push(new QWidget, Navigator::homeRoute());
        BusyOverlay::install(nav);
        nav->show();
        QApplication::setActiveWindow(nav);
    }
    void TearDown() override
    {
        if (QWidget *focus = QApplication::focusWidget())
            focus->clearFocus();
        QApplication::processEvents();
        navigator.reset();
        L10n::load(QLocale(QStringLiteral("en")));
        SignInTest::TearDown();
    }
};
