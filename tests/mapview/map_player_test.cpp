// The map player offscreen: a kiosk that Escape, the back keys and mouse
// button, the close-page and quit shortcuts and the window's close request
// cannot leave; the hidden exit area and the exit code; the leave buttons of
// a map view without code; areas opening their sections.

#include "kit/ui_fixture.h"

#include "app/mapview/exit_code_dialog.h"
#include "app/mapview/exit_code_widget.h"
#include "app/mapview/kiosk_guard.h"
#include "app/mapview/map_canvas.h"
#include "app/mapview/map_view_logic.h"
#include "app/mapview/map_view_page.h"
#include "app/viewer/navigation_controls.h"
#include "books/sections.h"
#include "support/temp_home.h"
#include "base/log.h"

#include "base/format_util.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <memory>

namespace {
class MapPlayer : public UiTest {
protected:
    TempHome tempHome;
    std::shared_ptr<ManualDebounceClock> clock = std::make_shared<ManualDebounceClock>();
    std::unique_ptr<MapViewState> mapState;
    BookPtr book;
    QList<SectionsPtr> opened;
    int pops = 0;

    void SetUp() override
    {
        UiTest::SetUp();
        mapState = std::make_unique<MapViewState>();
        mapState->clock = clock;
        Book::Args args;
        args.title = QStringLiteral("Campus");
        book = Book::create(args);
        for (const char *title : {"Library", "Gone"}) {
            Sections::Args s;
            s.bookId = book->id;
            s.title = QString::fromLatin1(title);
            book->sections->push_back(Sections::create(s));
        }
        MapViewConfig map;
        map.defaultImage = 2;
        map.exitCode = "123456";
        for (const auto &section : *book->sections)
            map.items.push_back(MapViewItem(
                AreaItem(false, ItemLocation(ItemLocation::Args{.centerX = 0.5, .centerY = 0.5, .height = 0.2, .width = 0.2})),
                *section->id));
        book->mapView = map;
        book->sections->pop_back(); // the second area's section is gone
    }
    void TearDown() override
    {
        mapState.reset();
        UiTest::TearDown();
    }

    MapViewPage *open(MapViewFrom from, std::function<void()> showGrid = {})
    {
        MapViewPorts hooks;
        hooks.canShow = MapViewLogic::initPlayerNow(book, {}, from);
        hooks.openSection = [this](SectionsPtr s) -> QCoro::Task<> {
            opened << s;
            co_return;
        };
        hooks.showGrid = std::move(showGrid);
        auto *page = new MapViewPage(hooks);
        nav->push(page, QStringLiteral("/mapView"));
        QApplication::processEvents();
        return page;
    }
    void tapPicture(MapViewPage *page, QPointF picture)
    {
        QTest::mouseClick(page->canvas(), Qt::LeftButton, {}, page->canvas()->toWidget(picture).toPoint());
        QApplication::processEvents();
    }
    void tapBackground(MapViewPage *page) { tapPicture(page, QPointF(page->canvas()->pictureBox().width() - 20, 200)); }
    void tapExitArea(MapViewPage *page) { tapPicture(page, QPointF(50, 50)); }
    void typeCode(const QString &code)
    {
        for (QChar c : code) {
            QWidget *focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClicks(focus, QString(c));
            QApplication::processEvents();
        }
    }
    bool onTop(QWidget *page) const { return nav->topRoute().widget == page; }

    // What the program does with these keys on a page: go back.
    void installBackKeys()
    {
        for (QKeySequence key : {QKeySequence(QKeySequence::Cancel), QKeySequence(QKeySequence::Back),
                                 QKeySequence(QKeySequence::Close), QKeySequence(Qt::CTRL | Qt::Key_Q),
                                 QKeySequence(Qt::Key_Back)}) {
            auto *shortcut = new QShortcut(key, nav);
            shortcut->setContext(Qt::WindowShortcut);
            QObject::connect(shortcut, &QShortcut::activated, nav, [this] {
                ++pops;
                nav->maybePop();
            });
        }
    }
};
} // namespace

TEST_F(MapPlayer, AKioskIgnoresEveryWayOutButTheExitCode)
{
    installBackKeys();
    MapViewPage *page = open(MapViewFrom::Default);
    ASSERT_TRUE(page->isKiosk());
    EXPECT_FALSE(page->toBooksButton()->isVisible());
    EXPECT_FALSE(page->toGridButton()->isVisible());
    page->canvas()->setFocus();
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left),
                                   QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_F4),
                                   QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::Key_Back),
                                   QKeySequence(Qt::ALT | Qt::Key_F4)}) {
        QTest::keySequence(page->canvas(), key);
        QApplication::processEvents();
        EXPECT_TRUE(onTop(page)) << key.toString().toStdString();
    }
    EXPECT_EQ(pops, 0);
    QTest::mouseClick(page->canvas(), Qt::BackButton);
    EXPECT_TRUE(onTop(page));
    EXPECT_FALSE(nav->window()->close());
    EXPECT_TRUE(nav->isVisible());
    EXPECT_TRUE(KioskGuard::anyActive());

    // Three background taps show the exit area, three taps on it ask for
    // the code; a right code leaves at once.
    for (int i = 0; i < 3; ++i)
        tapBackground(page);
    EXPECT_TRUE(MapViewState::get().exitAreaRevealed());
    for (int i = 0; i < 3; ++i)
        tapExitArea(page);
    auto *dialog = top<ExitCodeDialog>();
    ASSERT_NE(dialog, nullptr);
    typeCode("654321");
    EXPECT_EQ(top<ExitCodeDialog>(), dialog); // wrong: nothing happens
    dialog->cancelButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(onTop(page));
    for (int i = 0; i < 3; ++i)
        tapExitArea(page);
    ASSERT_NE(top<ExitCodeDialog>(), nullptr);
    typeCode("12345");
    EXPECT_NE(top<ExitCodeDialog>(), nullptr);
    typeCode("6");
    ASSERT_TRUE(waitUntil([&] { return nav->routeCount() == 1; }));
    EXPECT_FALSE(KioskGuard::anyActive());
}

TEST_F(MapPlayer, WithoutAKioskTheSameKeysGoBack)
{
    // The test's own back keys work: they are what the kiosk refuses.
    installBackKeys();
    book->mapView->exitCode.clear();
    MapViewPage *page = open(MapViewFrom::Default);
    EXPECT_FALSE(page->isKiosk());
    QTest::keyClick(page->canvas(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(pops, 1);
    EXPECT_EQ(nav->routeCount(), 1);
}

TEST_F(MapPlayer, TheRightCodeLeavesThePlayerWhateverTheEditorLastShowed)
{
    // The editor was left in its preview: that says nothing about this
    // player, which still leaves on the right code.
    MapViewState::get().pageState.set(MapViewConfigPageState::preview);
    MapViewPage *page = open(MapViewFrom::Default);
    for (int i = 0; i < 3; ++i)
        tapExitArea(page); // whether or not the outline shows
    ASSERT_NE(top<ExitCodeDialog>(), nullptr);
    typeCode("123456");
    ASSERT_TRUE(waitUntil([&] { return nav->routeCount() == 1; }));
}

TEST_F(MapPlayer, AStoredCodeThatIsNotSixDigitsOffersTheLeaveButtons)
{
    for (const QString &code : {QStringLiteral("12a456"), QStringLiteral("1234567"), QStringLiteral("1")}) {
        book->mapView->exitCode = code;
        book->mapView->id = UuidUtil::newV4UuidString();
        MapViewPage *page = open(MapViewFrom::Default);
        EXPECT_FALSE(page->isKiosk()) << code.toStdString();
        EXPECT_TRUE(page->toBooksButton()->isVisible());
        EXPECT_FALSE(page->canvas()->showsExitArea());
        page->toGridButton()->click();
        QApplication::processEvents();
        EXPECT_EQ(nav->routeCount(), 1);
    }
    const auto log = [] {
        QFile file(Log::logFilePath(QDate::currentDate()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    EXPECT_TRUE(waitUntil([&] { return log().count("the stored exit code is not six digits") == 3; }))
        << log().toStdString();
    EXPECT_FALSE(log().contains("12a456"));
}

TEST_F(MapPlayer, TheLeaveButtons)
{
    book->mapView->exitCode.clear();
    const QString id = *book->id;
    // Pushed from the section page: to the grid closes the player only.
    nav->push(new QWidget, QStringLiteral("/section"));
    MapViewPage *page = open(MapViewFrom::Default);
    page->toGridButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(nav->routeCount(), 2);
    EXPECT_FALSE(MapViewState::get().containsBookId(id));
    // To the book list closes the section page too and shows the book as a
    // map from now on.
    page = open(MapViewFrom::Default);
    page->toBooksButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(nav->routeCount(), 1);
    EXPECT_TRUE(MapViewState::get().containsBookId(id));

    // Inside the section page: the grid button asks it for its grid.
    int grids = 0;
    page = open(MapViewFrom::Book, [&] { ++grids; });
    page->toGridButton()->click();
    EXPECT_EQ(grids, 1);
    EXPECT_FALSE(MapViewState::get().containsBookId(id));
    EXPECT_TRUE(onTop(page));
}

TEST_F(MapPlayer, AreasOpenTheirSectionsAndHideTheExitArea)
{
    MapViewPage *page = open(MapViewFrom::Book);
    // Only the area of the section that still exists is drawn.
    ASSERT_EQ(page->canvas()->shownItems().size(), 1u);
    for (int i = 0; i < 3; ++i)
        tapBackground(page);
    ASSERT_TRUE(MapViewState::get().exitAreaRevealed());
    const QRectF box = page->canvas()->pictureBox();
    tapPicture(page, QPointF(box.width() / 2, box.height() / 2));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front()->title, "Library");
    EXPECT_FALSE(MapViewState::get().exitAreaRevealed());
    EXPECT_EQ(clock->pending(), 1); // the third tap's reset still runs
}

TEST_F(MapPlayer, AMissingPictureSaysSoAndLocksNobodyIn)
{
    book->mapView->defaultImage = 0;
    book->mapView->mapViewFileName = "1b4e28ba-2fa1-41d2-883f-0016d3cca427.png";
    MapViewPage *page = open(MapViewFrom::Default);
    EXPECT_NE(page->unavailableText(), nullptr);
    EXPECT_FALSE(page->isKiosk());
    EXPECT_TRUE(page->toBooksButton()->isVisible());
}

// A web page opened from the kiosk cannot hand its address to the system's
// browser while the kiosk holds the window; once the code let it go, it can.
TEST_F(MapPlayer, TheBrowserIsNoWayOutOfAKiosk)
{
    std::vector<QUrl> external;
    MapViewPage *page = open(MapViewFrom::Default);
    ASSERT_TRUE(page->isKiosk());
    // The section's web page lies over the kiosk, as a tapped area opens it.
    auto *web = new NavigationControls(QStringLiteral("https://example.org/"));
    web->openExternal = [&](const QUrl &url) { external.push_back(url); };
    nav->push(web, QStringLiteral("/viewer"));
    QApplication::processEvents();
    auto *browser = web->findChild<QToolButton *>(QStringLiteral("openInBrowser"));
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(browser->isVisible());
    web->openInBrowser();
    EXPECT_TRUE(external.empty());

    page->guard()->release();
    web->openInBrowser();
    ASSERT_EQ(external.size(), 1u);
}

// An exit area stored outside the picture is drawn and tapped inside it.
TEST_F(MapPlayer, AnExitAreaStoredOutsideThePictureCanStillBeTapped)
{
    book->mapView->exitArea.location = ItemLocation(ItemLocation::Args{.centerX = 3, .centerY = -2, .height = 0.1, .width = 0.1});
    MapViewPage *page = open(MapViewFrom::Default);
    ASSERT_TRUE(page->isKiosk());
    EXPECT_TRUE(page->canvas()->exitAreaReachable());
    const QRectF box = page->canvas()->pictureBox();
    for (int i = 0; i < 3; ++i)
        tapPicture(page, QPointF(box.width() - 5, 5)); // the top-right corner
    ASSERT_NE(top<ExitCodeDialog>(), nullptr);
    typeCode("123456");
    ASSERT_TRUE(waitUntil([&] { return nav->routeCount() == 1; }));
}

// When the exit area cannot be tapped (here the picture is a sliver one
// pixel high), closing the window asks for the exit code instead of doing
// nothing; the code still is the only way out.
TEST_F(MapPlayer, AnUnreachableExitAreaLetsTheWindowCloseAskForTheCode)
{
    MapViewPage *page = open(MapViewFrom::Default);
    PreviewImageModel sliver = MapViewState::get().previewImage.value();
    sliver.imageWidth = 100000;
    sliver.imageHeight = 1;
    MapViewState::get().previewImage.set(sliver);
    QApplication::processEvents();
    ASSERT_TRUE(page->isKiosk());
    EXPECT_FALSE(page->canvas()->exitAreaReachable());
    EXPECT_FALSE(nav->window()->close());
    ASSERT_TRUE(waitUntil([&] { return top<ExitCodeDialog>() != nullptr; }));
    typeCode("654321");
    EXPECT_NE(top<ExitCodeDialog>(), nullptr); // a wrong code leaves nothing
    top<ExitCodeDialog>()->cancelButton()->click();
    QApplication::processEvents();
    EXPECT_TRUE(onTop(page));
    EXPECT_FALSE(nav->window()->close());
    ASSERT_TRUE(waitUntil([&] { return top<ExitCodeDialog>() != nullptr; }));
    typeCode("123456");
    ASSERT_TRUE(waitUntil([&] { return nav->routeCount() == 1; }));
    EXPECT_TRUE(nav->isVisible());
}

// After a wrong code the entry keeps the keyboard: Backspace (which some
// desktops also read as "back", a key the kiosk refuses) takes the digits
// back one by one, also inside the boxes, and the right code then leaves.
TEST_F(MapPlayer, AfterAWrongCodeBackspaceCorrectsIt)
{
    MapViewPage *page = open(MapViewFrom::Default);
    for (int i = 0; i < 3; ++i)
        tapExitArea(page);
    auto *dialog = top<ExitCodeDialog>();
    ASSERT_NE(dialog, nullptr);
    typeCode("123450");
    EXPECT_EQ(top<ExitCodeDialog>(), dialog);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QApplication::processEvents();
    EXPECT_EQ(dialog->entry()->code(), "12345");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QApplication::processEvents();
    EXPECT_EQ(dialog->entry()->code(), "1234");
    // The focus stands on the fourth box, whose digit the next key replaces.
    typeCode("456");
    ASSERT_TRUE(waitUntil([&] { return nav->routeCount() == 1; }));
}
