// The main window in the screen gallery: the book list page with the sign-in
// dialog of a first start, the drawer signed out and signed in (with an
// unread badge, and on a short screen), the drawer offline, and each placeholder page.

#include "gallery_fixture.h"

#include "support/run_task.h"
#include "support/temp_home.h"

#include "app/session/global_config.h"
#include "app/shell/wiring/core_wiring.h"
#include "services/core_services.h"
#include "books/store/sqlite_service.h"
#include "app/session/global_logic.h"
#include "app/session/global_model.h"
#include "app/shell/burger_menu.h"
#include "app/shell/main_page.h"
#include "app/shell/main_window.h"
#include "app/session/connectivity.h"

#include <memory>

namespace {

class ShellGallery : public ::testing::Test {
protected:
    TempHome home;
    // The program's core (its book store opens in the home above), answered
    // from the global configuration as the program's is.
    CoreServices core{CoreWiring::session()};
    LoadingManager loading;
    FixedConnectivity network{true};

    // A fresh window at each width and language; `prepare` sets it up.
    void shoot(const QString &name, const std::function<void(MainWindow &, MainPage &)> &prepare, int height = 1000)
    {
        Gallery::inEachLanguage([&] {
            for (int width : {850, 1200}) {
                const auto owned = std::make_unique<GlobalConfig>();
                owned->start();
                GlobalConfig &config = *owned;
                config.clearAllQueues = [] {};
                config.locale = L10n::isJapanese() ? QStringLiteral("ja") : QStringLiteral("en");
                MainWindow window(&config.getGlobal());
                // A screen shorter than the window wants: fitted to it.
                window.setMinimumSize(0, 0);
                window.resize(width, height);
                window.show();
                waitUntil([&] { return config.settingsApplied(); });
                MainPage &page = *window.mainPage();
                prepare(window, page);
                waitUntil([&] { return !page.drawerOpen() || page.menu()->built(); }, 3000);
                QApplication::processEvents();
                Gallery::shoot(window, name, width, height);
            }
        });
    }

    static void signIn(int unread)
    {
        UserBean user;
        user.userId = QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000a");
        user.userName = QStringLiteral("ann@example.com");
        user.firstName = QStringLiteral("Ann");
        user.lastName = QStringLiteral("Lee");
        GlobalConfig &config = GlobalConfig::getInitilazedInstance();
        config.assignUser(user);
        config.unreadMessageCount = unread;
        runTask(SQLIteService::getInstance().setCoordinatorUserId(*user.userId));
    }
};

TEST_F(ShellGallery, FirstStartWithSignIn)
{
    shoot(QStringLiteral("shell-first-start"), [](MainWindow &window, MainPage &) {
        waitUntil([&] { return window.navigator()->dialogCount() == 1; }, 3000);
    });
}

TEST_F(ShellGallery, DrawerSignedOut)
{
    shoot(QStringLiteral("shell-drawer-signed-out"), [](MainWindow &window, MainPage &page) {
        waitUntil([&] { return window.navigator()->dialogCount() == 1; }, 3000);
        window.navigator()->popUntil(Navigator::withName(Navigator::homeRoute()));
        page.openDrawer();
    });
}

TEST_F(ShellGallery, DrawerSignedInWithUnreadMessages)
{
    shoot(QStringLiteral("shell-drawer-signed-in"), [](MainWindow &window, MainPage &page) {
        signIn(7);
        waitUntil([&] { return window.navigator()->dialogCount() == 1; }, 500);
        window.navigator()->popUntil(Navigator::withName(Navigator::homeRoute()));
        page.openDrawer();
    });
}

// On a screen 564 px high the drawer scrolls: its header stays whole.
TEST_F(ShellGallery, DrawerSignedInOnAShortScreen)
{
    shoot(
        QStringLiteral("shell-drawer-short-screen"),
        [](MainWindow &window, MainPage &page) {
            signIn(7);
            waitUntil([&] { return window.navigator()->dialogCount() == 1; }, 500);
            window.navigator()->popUntil(Navigator::withName(Navigator::homeRoute()));
            page.openDrawer();
        },
        564);
}

TEST_F(ShellGallery, DrawerOffline)
{
    network.connected = false;
    shoot(QStringLiteral("shell-drawer-offline"), [](MainWindow &window, MainPage &page) {
        signIn(120);
        waitUntil([&] { return window.navigator()->dialogCount() == 1; }, 500);
        window.navigator()->popUntil(Navigator::withName(Navigator::homeRoute()));
        page.openDrawer();
    });
    network.connected = true;
}

TEST_F(ShellGallery, MenuPages)
{
    for (const QString &selection : {QStringLiteral("Workgroup"),
                                     QStringLiteral("Sharing"), QStringLiteral("Messages")}) {
        QString name = selection.toLower();
        name.replace(QLatin1Char(' '), QLatin1Char('-'));
        shoot(QStringLiteral("shell-page-") + name, [selection](MainWindow &window, MainPage &page) {
            signIn(0);
            waitUntil([&] { return window.navigator()->dialogCount() == 1; }, 500);
            window.navigator()->popUntil(Navigator::withName(Navigator::homeRoute()));
            GlobalConfig::getInitilazedInstance().getGlobal().logic().setSelection(selection);
            waitUntil([&] { return page.shownPage() == selection; });
        });
    }
}

} // namespace
