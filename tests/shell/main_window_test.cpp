#include "app/sharing/access_code_dialog.h"
#include "app/sharing/share_page.h"
#include "shell_fixture.h"

#include "app/kit/navigator.h"
#include "app/shell/app_startup.h"
#include "app/kit/error_view.h"
#include "app/shell/burger_menu.h"
#include "app/runner/question_book_start_page.h"
#include "base/async.h"
#include "app/shell/main_page.h"
#include "app/shell/main_window.h"
#include "app/shell/program.h"
#include "app/session/connectivity.h"
#include "app/session/global_model.h"
#include "net/http_certificate_overrides.h"
#include "platform/device_info.h"
#include "app/booklist/book_model.h"
#include "books/book.h"
#include "questions/book_wrapper.h"
#include "books/sections.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <qcorotimer.h>

namespace {

// Answers after a delay, so a test sees the menu before the answer.
class SlowConnectivity : public Connectivity {
public:
    bool answer = true;
    QCoro::Task<bool> isConnected() override
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(150);
        co_await timer;
        co_return answer;
    }
};

// Counts the checks it answers.
class CountingConnectivity : public Connectivity {
public:
    int calls = 0;
    QCoro::Task<bool> isConnected() override
    {
        ++calls;
        co_return true;
    }
};

class MainWindowTest : public ShellTest {
protected:
    // The checker outlives the window that asks it.
    FixedConnectivity network{true};
    std::unique_ptr<MainWindow> window;

    void TearDown() override
    {
        window.reset();
        ShellTest::TearDown();
    }
    MainPage &openWindow()
    {
        ownedConfig = std::make_unique<GlobalConfig>();
        ownedConfig->start();
        GlobalConfig &c = *ownedConfig;
        c.clearAllQueues = [] {};
        window = std::make_unique<MainWindow>(&c.getGlobal());
        window->resize(900, 1000);
        window->show();
        EXPECT_TRUE(waitUntil([&] { return c.settingsApplied(); }));
        return *window->mainPage();
    }
};

TEST_F(MainWindowTest, SelectionChoosesThePageAndAnythingElseIsTheBookList)
{
    MainPage &page = openWindow();
    EXPECT_EQ(page.shownPage(), "Folvane");
    // The offscreen screen is 800 by 800: the window fits what it offers.
    const QRect available = window->screen()->availableGeometry();
    EXPECT_LE(window->minimumSize().height(), available.height());
    EXPECT_LE(window->minimumSize().width(), available.width());
    const std::vector<std::pair<QString, QString>> cases = {
        {"Sharing", "Sharing"}, {"Messages", "Messages"}, {"Workgroup", "Workgroup"},
        {"Questions Studio", "Questions Studio"}, {"Nothing", "Folvane"}, {"Folvane", "Folvane"},
    };
    for (const auto &[selection, shown] : cases) {
        runTask(config().getGlobal().refreshAndCheck());
        logic().setSelection(selection);
        EXPECT_TRUE(waitUntil([&] { return page.shownPage() == shown; })) << selection.toStdString();
    }
    // Leaving the book list and coming back makes a new page (and model).
    QPointer<QWidget> before = page.currentPageWidget();
    logic().setSelection(QStringLiteral("Sharing"));
    logic().setSelection(QStringLiteral("Folvane"));
    EXPECT_TRUE(waitUntil([&] { return before.isNull(); }));
}

// 850 by 1000 where the screen holds it with its frame; a 950-pixel-high
// screen (less its panels) gets a window that fits.
TEST(MainWindowSize, FitsTheAvailableScreen)
{
    const QMargins frame(4, 32, 4, 4);
    struct Case {
        QRect available;
        QSize expected;
    };
    const std::vector<Case> cases = {
        {QRect(0, 0, 1920, 1200), QSize(850, 1000)},
        {QRect(0, 0, 1920, 950), QSize(850, 914)},
        {QRect(0, 27, 1280, 923), QSize(850, 887)},
        {QRect(0, 0, 800, 600), QSize(792, 564)},
        {QRect(), QSize(850, 1000)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MainWindow::fittedSize(c.available, frame), c.expected) << c.available.height();
}

// Escape goes back from a page pushed over the main page (not from the main
// page, and not past a dialog, which takes it first); Ctrl+Q closes the
// window, which ends the program.
TEST_F(MainWindowTest, EscapeGoesBackAndCtrlQQuits)
{
    openWindow();
    Navigator *nav = window->navigator();
    ASSERT_TRUE(waitUntil([&] { return nav->topRoute().name == Navigator::loginRoute(); }));
    nav->popUntil(Navigator::withName(Navigator::homeRoute()));
    QApplication::setActiveWindow(window.get());
    auto *page = new QWidget;
    nav->push(page, QStringLiteral("/page"));
    QApplication::processEvents();
    EXPECT_EQ(nav->routeCount(), 2);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return nav->routeCount() == 1; }));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(nav->routeCount(), 1);

    window->setAttribute(Qt::WA_DeleteOnClose, false);
    ASSERT_TRUE(window->isVisible());
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
}

// A returning user: the page is built before the stored account is
// restored, yet the account's books are listed without any refresh; so are
// another account's after a sign-in on the same page, and a switch clears the
// former account's list at once.
TEST_F(MainWindowTest, BooksAreListedAtStartAndAfterASignInWithoutARefresh)
{
    const QString ann = storeSignedIn(QStringLiteral("ann@example.com"));
    auto addBook = [&](const QString &userId, const QString &title) {
        Book::Args args;
        args.title = title;
        args.userId = userId;
        BookPtr book = Book::create(args);
        book->ownerId = userId;
        book->sections = std::vector<SectionsPtr>{};
        runTask(store().insertBook(book));
    };
    for (const QString &title : {QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")})
        addBook(ann, title);
    auto shown = [] {
        QStringList titles;
        if (GlobalConfig::getInitilazedInstance().hasBook())
            for (const auto &entry : GlobalConfig::getInitilazedInstance().getBook().books)
                titles << std::static_pointer_cast<NormalBookWrapper>(entry)->book->title();
        titles.sort();
        return titles;
    };
    openWindow();
    EXPECT_TRUE(waitUntil([&] { return shown() == QStringList{"One", "Three", "Two"}; }))
        << shown().join('|').toStdString();

    runTask(account().logout());
    EXPECT_TRUE(waitUntil([&] { return shown().isEmpty(); }));
    const QString bob = server.addUser(QStringLiteral("bob@example.com"), QStringLiteral("pw"));
    addBook(bob, QStringLiteral("Bob's"));
    ASSERT_EQ(signIn(QStringLiteral("bob@example.com")), 0);
    EXPECT_TRUE(waitUntil([&] { return shown() == QStringList{"Bob's"}; })) << shown().join('|').toStdString();

    // A switch straight to another account: the moment the sign-in is
    // accepted the former account's list is gone, not left on screen until
    // the next one's has been read.
    std::optional<QStringList> atSwitch;
    QObject watcher;
    QObject::connect(&GlobalConfig::getInitilazedInstance(), &GlobalConfig::userChanged, &watcher, [&] {
        if (!atSwitch)
            atSwitch = shown();
    });
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    ASSERT_TRUE(atSwitch);
    EXPECT_TRUE(atSwitch->isEmpty()) << atSwitch->join('|').toStdString();
    EXPECT_TRUE(waitUntil([&] { return shown() == QStringList{"One", "Three", "Two"}; }))
        << shown().join('|').toStdString();
}

// Every page of the menu is built, each with a model of its own, the
// access-code entry opens its dialog (no "not available" toast), and a
// question book opens its start page.
TEST_F(MainWindowTest, EveryMenuPageIsBuiltAndAQuestionBookOpensItsStartPage)
{
    MainPage &page = openWindow();
    Navigator *nav = window->navigator();
    ASSERT_TRUE(waitUntil([&] { return nav->topRoute().name == Navigator::loginRoute(); }));
    nav->popUntil(Navigator::withName(Navigator::homeRoute()));
    // The messages page is built, with a model of its own.
    logic().setSelection(QStringLiteral("Messages"));
    ASSERT_TRUE(waitUntil([&] { return page.shownPage() == QStringLiteral("Messages"); }));
    EXPECT_TRUE(page.currentPageWidget()->inherits("MessagesPage"));
    // The workgroup page is built, with a model of its own.
    logic().setSelection(QStringLiteral("Workgroup"));
    ASSERT_TRUE(waitUntil([&] { return page.shownPage() == QStringLiteral("Workgroup"); }));
    EXPECT_TRUE(page.currentPageWidget()->inherits("WorkgroupPage"));
    logic().setSelection(QStringLiteral("Folvane"));

    QStringList toasts;
    QObject context;
    QObject::connect(LoadingManager::instance(), &LoadingManager::plainToast, &context,
                     [&toasts](const QString &text) { toasts << text; });
    const int routes = nav->routeCount();
    // The sharing page is built; the access-code entry opens its dialog.
    logic().setSelection(QStringLiteral("Sharing"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SharePage *>(page.currentPageWidget()) != nullptr; }));
    logic().setSelection(QStringLiteral("Folvane"));
    emit page.menu()->dialogRequested(QStringLiteral("accessCode"));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<AccessCodeDialog *>(nav->topDialog()) != nullptr; }));
    nav->topDialog()->reject();
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<AccessCodeDialog *>(nav->topDialog()) == nullptr; }));
    EXPECT_TRUE(toasts.isEmpty());

    // A question book opens its start page over the book list, until closed.
    auto book = std::make_shared<PublishedQuestionBook>();
    book->id = QStringLiteral("0a0a0a0a-1111-4222-8333-444455556666");
    book->setTitle(QStringLiteral("Quiz"));
    bool closed = false;
    auto open = [](MainPage &p, PublishedQuestionBookPtr b, bool &done) -> QCoro::Task<> {
        co_await p.openQuestionBook(std::move(b));
        done = true;
    };
    fireAndForget(open(page, book, closed));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QuestionBookStartPage *>(nav->currentPage()) != nullptr; }));
    EXPECT_TRUE(toasts.isEmpty());
    nav->pop();
    EXPECT_TRUE(waitUntil([&] { return closed; }));
    EXPECT_EQ(nav->routeCount(), routes);
}

// A page holding what it read for one account does not stay on screen when
// that account signs out or another signs in: the book list comes back.
TEST_F(MainWindowTest, ASignOutLeavesNoPageOfTheAccountOnScreen)
{
    storeSignedIn(QStringLiteral("ann@example.com"));
    MainPage &page = openWindow();
    for (const char *selection : {"Sharing", "Workgroup", "Messages"}) {
        logic().setSelection(QString::fromLatin1(selection));
        ASSERT_TRUE(waitUntil([&] { return page.shownPage() == QLatin1String(selection); })) << selection;
        runTask(account().logout());
        EXPECT_TRUE(waitUntil([&] { return page.shownPage() == QStringLiteral("Folvane"); }))
            << selection << " still shows " << page.shownPage().toStdString();
        ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    }
}

TEST_F(MainWindowTest, FirstStartShowsTheSignInDialogOnceOverTheBookList)
{
    MainPage &page = openWindow();
    Navigator *nav = window->navigator();
    EXPECT_TRUE(waitUntil([&] { return nav->topRoute().name == Navigator::loginRoute(); }));
    runTask(config().getGlobal().refreshAndCheck());
    runTask(config().getGlobal().refreshAndCheck());
    EXPECT_EQ(nav->dialogCount(), 1);
    EXPECT_EQ(page.shownPage(), "Folvane");
}

TEST_F(MainWindowTest, MenuFollowsConnectionAndSignIn)
{
    MainPage &page = openWindow();
    BurgerMenu *menu = page.menu();
    page.openDrawer();
    ASSERT_TRUE(waitUntil([&] { return menu->built(); }));
    EXPECT_EQ(menu->entryTitles(), (QStringList{"Folvane", "Messages", "Sharing", "Access Code", "Workgroup", "Settings",
                                                "Question Studio", "Feedback", "About"}));
    EXPECT_TRUE(menu->findChild<QPushButton *>(QStringLiteral("loginButton")));

    network.connected = false;
    menu->rebuild();
    ASSERT_TRUE(waitUntil([&] { return menu->built(); }));
    EXPECT_EQ(menu->entryTitles(), (QStringList{"Folvane", "Settings", "Question Studio", "Feedback", "About"}));

    network.connected = true;
    server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    menu->rebuild();
    ASSERT_TRUE(waitUntil([&] { return menu->built(); }));
    EXPECT_TRUE(menu->entryTitles().contains("Account Management"));

    // An entry switches the page and closes the drawer.
    for (QPushButton *entry : menu->findChildren<QPushButton *>(QStringLiteral("menuEntry")))
        if (entry->property("title") == QStringLiteral("Sharing"))
            entry->click();
    EXPECT_TRUE(waitUntil([&] { return page.shownPage() == "Sharing"; }));
    EXPECT_FALSE(page.drawerOpen());
}

// On a screen shorter than the menu (the window fitted to 564 px) the
// drawer's header is whole and the last entry is reached by scrolling.
TEST_F(MainWindowTest, OnAShortScreenTheDrawerScrollsInsteadOfCuttingItsHeader)
{
    MainPage &page = openWindow();
    server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    window->setMinimumSize(0, 0);
    window->resize(900, 564);
    QApplication::processEvents();
    BurgerMenu *menu = page.menu();
    page.openDrawer();
    ASSERT_TRUE(waitUntil([&] { return menu->built(); }));
    QApplication::processEvents();
    ASSERT_LE(menu->height(), 564);
    const auto shown = [menu](const QWidget *widget) {
        return menu->rect().contains(QRect(widget->mapTo(menu, QPoint(0, 0)), widget->size()));
    };
    // The sign-in's changes have rebuilt the drawer by now.
    QTest::qWait(300);
    ASSERT_TRUE(waitUntil([&] { return menu->built(); }));
    QApplication::processEvents();
    const QLabel *name = nullptr;
    for (const QLabel *label : menu->findChildren<QLabel *>(QStringLiteral("userName")))
        if (label->isVisibleTo(menu))
            name = label;
    ASSERT_TRUE(name);
    EXPECT_TRUE(shown(name));
    EXPECT_TRUE(shown(name->parentWidget()));
    const auto about = [menu]() -> QPushButton * {
        for (QPushButton *entry : menu->findChildren<QPushButton *>(QStringLiteral("menuEntry")))
            if (entry->property("title") == QStringLiteral("About") && entry->isVisibleTo(menu))
                return entry;
        return nullptr;
    };
    ASSERT_TRUE(about());
    EXPECT_FALSE(shown(about()));
    auto *scroll = menu->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    QApplication::processEvents();
    ASSERT_TRUE(about());
    EXPECT_TRUE(shown(about()));
}

// Every entry of the signed-in menu opens its own page (built, not the error
// view) or a dialog: none leads nowhere.
TEST_F(MainWindowTest, EveryMenuEntryOpensARealPageOrADialog)
{
    MainPage &page = openWindow();
    Navigator *nav = window->navigator();
    server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    BurgerMenu *menu = page.menu();
    page.openDrawer();
    ASSERT_TRUE(waitUntil([&] { return menu->built(); }));
    const QStringList titles = menu->entryTitles();
    ASSERT_TRUE(titles.contains("Account Management"));
    const QMap<QString, QString> pages = {{"Folvane", "Folvane"},
                                          {"Messages", "Messages"},
                                          {"Sharing", "Sharing"},
                                          {"Workgroup", "Workgroup"},
                                          {"Question Studio", "Questions Studio"}};
    for (const QString &title : titles) {
        SCOPED_TRACE(title.toStdString());
        nav->popUntil(Navigator::withName(Navigator::homeRoute()));
        ASSERT_TRUE(waitUntil([&] { return nav->dialogCount() == 0; }));
        // From another page, so that each page entry has to build its page.
        const QString before = title == QLatin1String("Folvane") ? QStringLiteral("Sharing") : QStringLiteral("Folvane");
        logic().setSelection(before);
        ASSERT_TRUE(waitUntil([&] { return page.shownPage() == before; }));
        page.openDrawer();
        ASSERT_TRUE(waitUntil([&] { return menu->built() && menu->entryTitles().contains(title); }));
        QPushButton *entry = nullptr;
        // The rebuilt menu's entry, not one of the content it replaced: the
        // new content shows once the drawer has laid it out.
        ASSERT_TRUE(waitUntil([&] {
            for (QPushButton *button : menu->findChildren<QPushButton *>(QStringLiteral("menuEntry")))
                if (button->property("title") == title && button->isVisibleTo(menu))
                    entry = button;
            return entry != nullptr;
        }));
        entry->click();
        if (pages.contains(title)) {
            ASSERT_TRUE(waitUntil([&] { return page.shownPage() == pages.value(title); }));
            QWidget *shown = page.currentPageWidget();
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->objectName(), QStringLiteral("page:") + pages.value(title));
            EXPECT_EQ(qobject_cast<ErrorView *>(shown), nullptr);
        } else {
            EXPECT_TRUE(waitUntil([&] { return nav->dialogCount() > 0; }));
        }
    }
    nav->popUntil(Navigator::withName(Navigator::homeRoute()));
}

TEST_F(MainWindowTest, MenuIsEmptyWhileTheConnectionCheckRuns)
{
    SlowConnectivity slow;
    MainPage &page = openWindow();
    page.openDrawer();
    EXPECT_FALSE(page.menu()->built());
    EXPECT_TRUE(page.menu()->entryTitles().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return page.menu()->built(); }));
}

TEST_F(MainWindowTest, ClosedDrawerIsBuiltWhenItOpensNotOnEveryChange)
{
    CountingConnectivity counting;
    MainPage &page = openWindow();
    GlobalModel &model = GlobalConfig::getInitilazedInstance().getGlobal();
    const int atStart = counting.calls;
    emit model.changed();
    EXPECT_EQ(counting.calls, atStart);
    EXPECT_FALSE(page.menu()->built());

    page.openDrawer();
    ASSERT_TRUE(waitUntil([&] { return page.menu()->built(); }));
    EXPECT_FALSE(page.menu()->entryTitles().isEmpty());
    // Open, it follows every change.
    const int opened = counting.calls;
    emit model.changed();
    EXPECT_EQ(counting.calls, opened + 1);
    EXPECT_TRUE(waitUntil([&] { return page.menu()->built(); }));
}

TEST_F(MainWindowTest, HttpRulesWaitForTheFirstFrameUnlessAClientComesFirst)
{
    for (const bool clientFirst : {false, true}) {
        // Each start-up's core has the rules not yet in place.
        AppStartup startup({});
        startup.initMediaPlayback = [] {};
        std::optional<bool> atWindow;
        std::optional<bool> atPaint;
        QObject::connect(&startup, &AppStartup::windowCreated, [&](MainWindow *created) {
            atWindow = HttpCertificateOverrides::installed();
            // A request before the first frame: its client brings the rules.
            if (clientFirst)
                delete HttpCertificateOverrides::createHttpClient();
            QObject::connect(created, &MainWindow::firstPaint,
                             [&] { atPaint = HttpCertificateOverrides::installed(); });
        });
        ASSERT_TRUE(runTask(startup.run())) << clientFirst;
        ASSERT_TRUE(waitUntil([&] { return atPaint.has_value(); })) << clientFirst;
        EXPECT_EQ(atWindow, std::optional<bool>(false)) << clientFirst;
        EXPECT_EQ(*atPaint, clientFirst);
        EXPECT_TRUE(waitUntil([] { return HttpCertificateOverrides::installed(); })) << clientFirst;
        delete startup.window();
    }
}

TEST(BurgerMenuTexts, BadgesAndInitials)
{
    const std::vector<std::tuple<int, QString, int>> badges = {{0, "", 20}, {7, "7", 24}, {99, "99", 28}, {100, "99+", 32}};
    for (const auto &[count, text, diameter] : badges) {
        EXPECT_EQ(BurgerMenu::badgeText(count), text);
        if (!text.isEmpty()) {
            EXPECT_EQ(BurgerMenu::badgeDiameter(text), diameter);
        }
    }
    EXPECT_EQ(BurgerMenu::initials(QString(), QStringLiteral("lee"), true), "L");
    EXPECT_EQ(BurgerMenu::initials(QStringLiteral("ann"), QStringLiteral("lee"), true), "AL");
    EXPECT_EQ(BurgerMenu::initials(QStringLiteral("ann"), QStringLiteral("lee"), false), "LA");
    EXPECT_EQ(BurgerMenu::fullName(QStringLiteral("Ann"), QStringLiteral("Lee"), false), "Lee Ann");
}

// Start-up installs the account actions on the global model, so a refusal
// during the restore of the stored account finds them.
TEST_F(MainWindowTest, StartUpInstallsTheAccountActions)
{
    AppStartup startup({});
    startup.showWindow = false;
    startup.initMediaPlayback = [] {};
    ASSERT_TRUE(runTask(startup.run()));
    GlobalModel &model = config().getGlobal();
    ASSERT_TRUE(model.account());
    EXPECT_EQ(model.account(), &AccountLogic::of(model));
    delete startup.window();
}

// Start-up installs the error view: a page that throws while it is built
// shows "Error! " and the error in yellow in its place, and the rest of the
// window goes on working.
TEST_F(MainWindowTest, APageThatFailsToBuildShowsTheErrorView)
{
    EXPECT_FALSE(ErrorView::installed());
    AppStartup startup({});
    startup.showWindow = false;
    startup.initMediaPlayback = [] {};
    ASSERT_TRUE(runTask(startup.run()));
    EXPECT_TRUE(ErrorView::installed());
    Navigator *nav = startup.window()->navigator();
    ASSERT_NE(nav, nullptr);
    const int routes = nav->routeCount();
    nav->registerRoute(QStringLiteral("/broken"), []() -> QWidget * { throw std::runtime_error("no cover for this page"); });
    QWidget *shown = nav->pushNamed(QStringLiteral("/broken"));
    auto *error = qobject_cast<ErrorView *>(shown);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(nav->topRoute().widget, error);
    EXPECT_EQ(error->text(), QStringLiteral("Error! no cover for this page"));
    EXPECT_EQ(error->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(error->layoutDirection(), Qt::LeftToRight);
    error->ensurePolished();
    EXPECT_EQ(error->palette().color(QPalette::WindowText), QColor(0xFF, 0xFF, 0x00));
    // The window goes on: the error page is left like any other.
    QPointer<ErrorView> shownError(error);
    nav->pop();
    EXPECT_TRUE(waitUntil([&] { return !shownError; }));
    EXPECT_GE(nav->routeCount(), routes);
    delete startup.window();
}

TEST_F(MainWindowTest, StartUpErrorShowsADialogAndEndsWithAnErrorCode)
{
    AppStartup startup({});
    QString shown;
    startup.showWindow = false;
    startup.beforeWindow = [] { throw std::runtime_error("books.db is not a database"); };
    startup.showError = [&shown](QString message) -> QCoro::Task<> {
        shown = message;
        co_return;
    };
    EXPECT_FALSE(runTask(startup.run()));
    EXPECT_EQ(startup.exitCode(), 1);
    EXPECT_EQ(shown, "books.db is not a database");
    EXPECT_FALSE(startup.window());
}

// DeviceInfo lies below the book store that keeps the device id: start-up
// must hand it the store's loader, or the records name no device.
TEST_F(MainWindowTest, StartUpLoadsTheDeviceIdFromTheBookStore)
{
    EXPECT_EQ(DeviceInfo::deviceId(), QString());
    auto startup = std::make_unique<AppStartup>(QStringList{});
    startup->showWindow = false;
    QString shown;
    startup->showError = [&shown](QString message) -> QCoro::Task<> {
        shown = message;
        co_return;
    };
    EXPECT_TRUE(runTask(startup->run())) << qPrintable(shown);
    const QString id = DeviceInfo::deviceId();
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(runTask(store().getDeviceId()), id);
    delete startup->window();
    // The start-up owns it: the id goes with the program that loaded it.
    startup.reset();
    EXPECT_EQ(DeviceInfo::deviceId(), QString());
}

TEST_F(MainWindowTest, WebViewAndMediaFailuresDoNotStopStartUp)
{
    AppStartup startup({});
    startup.showWindow = false;
    startup.initWebView = [] { throw std::runtime_error("no web view runtime"); };
    startup.initMediaPlayback = [] { throw std::runtime_error("libvlc_new failed"); };
    bool errorShown = false;
    startup.showError = [&errorShown](QString) -> QCoro::Task<> {
        errorShown = true;
        co_return;
    };
    EXPECT_TRUE(runTask(startup.run()));
    EXPECT_FALSE(errorShown);
    ASSERT_TRUE(startup.window());
    EXPECT_EQ(startup.window()->mainPage()->shownPage(), "Folvane");
    delete startup.window();
}

} // namespace

namespace {

TEST_F(MainWindowTest, DrawerClosesWithEscapeAndAClickBesideIt)
{
    MainPage &page = openWindow();
    page.openDrawer();
    ASSERT_TRUE(waitUntil([&] { return page.menu()->built(); }));
    QTest::keyClick(page.menu(), Qt::Key_Escape);
    EXPECT_FALSE(page.drawerOpen());

    page.openDrawer();
    QWidget *backdrop = page.findChild<QWidget *>(QStringLiteral("drawerBackdrop"));
    ASSERT_TRUE(backdrop);
    QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(page.width() - 20, 300));
    EXPECT_FALSE(page.drawerOpen());
}

} // namespace

// The feedback endpoint's host is given at start, as the demo gives its own
// server; anything but a plain http(s) base URL is ignored.
TEST_F(MainWindowTest, FeedbackGoesToTheHostGivenAtStart)
{
    const QString before = ApiService::feedbackUrl();
    for (const QString &bad : {QStringLiteral("ftp://127.0.0.1"), QStringLiteral("http://127.0.0.1/path"),
                               QStringLiteral("not a url")}) {
        Program::applyFeedbackHost({QStringLiteral("folvanex"), QStringLiteral("--feedback-host"), bad});
        EXPECT_EQ(ApiService::feedbackUrl(), before) << bad.toStdString();
    }
    const QStringList rest = Program::applyFeedbackHost(
        {QStringLiteral("folvanex"), QStringLiteral("--feedback-host=") + server.baseUrl() + QStringLiteral("/"),
         QStringLiteral("folvanex://open")});
    EXPECT_EQ(rest, (QStringList{QStringLiteral("folvanex"), QStringLiteral("folvanex://open")}));
    EXPECT_EQ(ApiService::feedbackUrl(), server.baseUrl() + QStringLiteral("/tapi/feedback"));
    EXPECT_TRUE(runTask(ApiService::_getInstance().sendFeedBack(QStringLiteral("Thanks"), QStringLiteral("agent"))));
    EXPECT_EQ(server.feedback(), QStringList{QStringLiteral("Thanks")});
}
