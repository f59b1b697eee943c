#pragma once

// The program as main starts it (Program::start), driven as a user drives
// it: what the end-to-end walks share.

#include "support/app/program_state.h"
#include "support/run_task.h"

#include "app/account/login_dialog.h"
#include "app/account/switch_account_dialog.h"
#include "app/booklist/book_model.h"
#include "app/kit/navigator.h"
#include "app/session/global_config.h"
#include "app/shell/burger_menu.h"
#include "app/shell/main_page.h"
#include "app/shell/main_window.h"
#include "app/shell/program.h"
#include "base/loading_manager.h"
#include "questions/book_wrapper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

struct Account {
    QString email;
    QString password;
};

// One run of the program, as main makes it, over the folders of FOLVANEX_HOME.
class ProgramRun {
public:
    explicit ProgramRun(const QString &serverUrl, const QStringList &more = {})
    {
        _startup = Program::start(QStringList{QStringLiteral("folvanex"), QStringLiteral("--server"), serverUrl} + more);
        _started = waitUntil([&] { return _startup->window() && _startup->window()->isVisible(); }, 60000);
    }
    ~ProgramRun()
    {
        // The program ends: its window closes, its objects go, as at the end
        // of main; the folders stay for the next run.
        if (MainWindow *window = _startup->window())
            window->close();
        QTest::qWait(50);
        Program::finishPendingWrites();
        _startup.reset();
        QApplication::processEvents();
        settleProgramState();
    }
    bool started() const { return _started; }
    MainWindow &window() const { return *_startup->window(); }
    Navigator &navigator() const { return *window().navigator(); }
    MainPage &page() const { return *window().mainPage(); }

    bool signInShown() const { return navigator().topRoute().name == Navigator::loginRoute(); }
    LoginDialog *loginDialog() const { return qobject_cast<LoginDialog *>(navigator().topDialog()); }

    // The titles the book list shows, as they are now (nothing reloaded).
    static QStringList shownTitles()
    {
        QStringList titles;
        if (!GlobalConfig::exists() || !GlobalConfig::getInitilazedInstance().hasBook())
            return titles;
        for (const auto &entry : GlobalConfig::getInitilazedInstance().getBook().books)
            if (!entry->isQuestionBook())
                titles << std::static_pointer_cast<NormalBookWrapper>(entry)->book->title();
        titles.sort();
        return titles;
    }

    // The id of the book of this title the program holds; empty when none.
    static QString bookIdOf(const QString &title)
    {
        for (const BookPtr &book : GlobalConfig::getInitilazedInstance().books)
            if (book->title() == title)
                return book->id.value_or(QString());
        return {};
    }

    // Signs in through the sign-in dialog as a user would: the screen with
    // the e-mail and password fields, the fields typed, Login pressed.
    void signIn(const Account &account)
    {
        ASSERT_TRUE(waitUntil([&] { return signInShown() && loginDialog(); }, 30000));
        LoginDialog *dialog = loginDialog();
        if (!dialog->part<QLineEdit>(QStringLiteral("passwordField"))) {
            ASSERT_TRUE(waitUntil([&] { return dialog->part<QPushButton>(QStringLiteral("loginLink")) != nullptr; }));
            QTest::mouseClick(dialog->part<QPushButton>(QStringLiteral("loginLink")), Qt::LeftButton);
        }
        ASSERT_TRUE(waitUntil([&] { return dialog->part<QLineEdit>(QStringLiteral("passwordField")) != nullptr; }));
        QLineEdit *email = dialog->part<QLineEdit>(QStringLiteral("emailField"));
        QLineEdit *password = dialog->part<QLineEdit>(QStringLiteral("passwordField"));
        ASSERT_TRUE(email && password);
        email->clear();
        QTest::keyClicks(email, account.email);
        password->clear();
        QTest::keyClicks(password, account.password);
        QTest::mouseClick(dialog->part<QPushButton>(QStringLiteral("loginButton")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !signInShown(); }, 30000))
            << "the sign-in dialog stayed open" << (LoadingManager::isShown() ? ", under the busy overlay" : "");
        ASSERT_TRUE(GlobalConfig::getInitilazedInstance().user());
        EXPECT_EQ(GlobalConfig::getInitilazedInstance().user()->userName, account.email);
    }

    // Logout from the account dialog, as the menu opens it.
    void logout()
    {
        emit page().menu()->dialogRequested(QStringLiteral("accounts"));
        SwitchAccountDialog *dialog = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (dialog = qobject_cast<SwitchAccountDialog *>(navigator().topDialog())); }));
        auto *button = dialog->findChild<QPushButton *>(QStringLiteral("logoutButton"));
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return signInShown(); }, 30000)) << "no sign-in screen after Logout";
        EXPECT_FALSE(GlobalConfig::getInitilazedInstance().user());
        // Nothing of the former account stays on screen, its workgroup tabs
        // included.
        EXPECT_TRUE(GlobalConfig::getInitilazedInstance().workgroupTabs.empty());
    }

private:
    std::unique_ptr<AppStartup> _startup;
    bool _started = false;
};

