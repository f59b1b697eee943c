// The title bar, the edit bottom bar, the tab strip and the tab list,
// offscreen, driven with QTest.
#include "app/kit/base_page_model.h"
#include "app/kit/common_app_bar.h"
#include "app/kit/edit_bottom_page.h"
#include "app/kit/controls/tab_list.h"
#include "app/kit/controls/tabs.h"
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A window of a given width holding one bar.
struct Host {
    // Declared before the layout, whose initialiser needs it. The window owns the layout and
    // becomes the parent of every bar added to it, so the bars are deleted with the host.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QVBoxLayout *layout = new QVBoxLayout(window.get());

    // Without margins a bar is exactly as wide as the window, which the tests at 600 and 601
    // pixels count on.
    Host() { layout->setContentsMargins(0, 0, 0, 0); }
    // Handling the pending events applies the layout, so sizes and visibility can be checked right
    // after the call.
    void show(int width, int height = 300)
    {
        window->resize(width, height);
        window->show();
        QApplication::processEvents();
    }
    void resize(int width)
    {
        window->resize(width, window->height());
        QApplication::processEvents();
    }
};

// English is loaded before and after each test, so one that switches to Japanese cannot change the
// texts another compares.
struct BarTest : ::testing::Test {
    void SetUp() override { L10n::load(QLocale(QStringLiteral("en"))); }
    void TearDown() override { L10n::load(QLocale(QStringLiteral("en"))); }
};

} // namespace

TEST_F(BarTest, AppBarModesSwapTheControlsAndTitles)
{
    // Declared before the host and so destroyed after it: the bar resets model.state when it goes,
    // and the model must still exist then.
    CommonAppBarModel model;
    Host host;
    auto *menu = new QPushButton(QStringLiteral("≡"));
    auto *sort = new QPushButton(QStringLiteral("Sort"));
    int selects = 0, saves = 0, cancels = 0, dones = 0;
    CommonAppBar::Options options;
    options.actions = {sort};
    options.subtitle = QStringLiteral("12 books");
    options.select = [&] { ++selects; };
    options.save = [&] { ++saves; };
    options.reorderCancel = [&] { ++cancels; };
    options.reorderDone = [&] { ++dones; };
    auto *bar = new CommonAppBar(&model, menu, QStringLiteral("My Books"), options);
    host.layout->addWidget(bar);
    host.layout->addStretch();
    host.show(800);

    // The bar enters itself in the model when it is built; this is how changes made through
    // model.logic reach it.
    EXPECT_EQ(model.state, bar);
    EXPECT_EQ(bar->shownTitle(), "My Books");
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(sort->isVisible());
    EXPECT_EQ(bar->leadingWidth(), 56);

    model.logic.setEdit();
    // The arguments are the number selected and the total. None of three gives the singular "0
    // Book Selected" and "Select All"; three of three, further down, gives the plural and
    // "Unselect all".
    model.logic.setSelect(0, 3);
    EXPECT_EQ(bar->shownTitle(), "0 Book Selected");
    EXPECT_FALSE(menu->isVisible());
    EXPECT_FALSE(sort->isVisible());
    EXPECT_EQ(bar->findChildren<QLabel *>().size(), 3);
    for (QLabel *label : bar->findChildren<QLabel *>()) {
        if (label->text() == "12 books") {
            EXPECT_FALSE(label->isVisible()) << "subtitle hidden in edit mode";
        }
    }
    // The leading area grows from 56 to 110 pixels in edit mode, where it holds a text button
    // instead of the menu.
    EXPECT_EQ(bar->leadingWidth(), 110);
    EXPECT_EQ(bar->leadingButton()->text(), "Select All");
    // The same two buttons serve both modes: in edit mode they call `select` and `save`, in
    // reorder mode `reorderCancel` and `reorderDone`. The counters are compared again after the
    // second pair of clicks to prove that the edit callbacks stayed at one.
    QTest::mouseClick(bar->leadingButton(), Qt::LeftButton);
    QTest::mouseClick(bar->doneButton(), Qt::LeftButton);
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(saves, 1);

    // Selecting every entry turns the button round.
    model.logic.setSelect(3, 3);
    EXPECT_EQ(bar->leadingButton()->text(), "Unselect all");
    EXPECT_EQ(bar->shownTitle(), "3 Books Selected");

    model.logic.setReorder();
    model.refresh();
    EXPECT_EQ(bar->shownTitle(), "Reorder Books");
    EXPECT_EQ(bar->leadingButton()->text(), "Cancel");
    QTest::mouseClick(bar->leadingButton(), Qt::LeftButton);
    QTest::mouseClick(bar->doneButton(), Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(selects, 1);
    EXPECT_EQ(saves, 1);

    // The mode stays in the model across a new bar.
    delete bar;
    // Deleting the bar clears the pointer, so refresh() is not left with a dead bar to call.
    EXPECT_EQ(model.state, nullptr);
    model.refresh(); // no bar: nothing happens
    auto *again = new CommonAppBar(&model, nullptr, QStringLiteral("My Books"), {});
    host.layout->insertWidget(0, again);
    EXPECT_EQ(again->shownTitle(), "Reorder Books");
}

TEST_F(BarTest, AppBarJapaneseEditTitleAndScaledSelectButton)
{
    // Loaded before the bar is built, so that its texts are Japanese from the start.
    L10n::load(QLocale(QStringLiteral("ja")));
    CommonAppBarModel model;
    // Edit mode is set while no bar exists; the bar built below starts in it.
    model.logic.setEdit();
    Host host;
    CommonAppBar::Options options;
    // Makes the title speak of sections instead of books.
    options.editTitle = TitleState::section;
    auto *bar = new CommonAppBar(&model, nullptr, QStringLiteral("Book"), options);
    host.layout->addWidget(bar);
    host.show(500);
    EXPECT_EQ(bar->shownTitle(), QString::fromUtf8("セクションが選択されていません"));
    // Two of two selected, so the button offers to undo the selection, the longer text that has to
    // fit.
    model.logic.setSelect(2, 2);
    EXPECT_EQ(bar->leadingButton()->text(), QString::fromUtf8("全選択解除"));
    EXPECT_EQ(bar->doneButton()->text(), QString::fromUtf8("完了"));
    // The button fits its 110-px area.
    EXPECT_LE(QFontMetrics(bar->leadingButton()->font()).horizontalAdvance(bar->leadingButton()->text()), 110);
}

TEST_F(BarTest, AppBarGapAfterDoneFromSixHundredAndOnePixels)
{
    CommonAppBarModel model;
    model.logic.setEdit();
    Host host;
    auto *bar = new CommonAppBar(&model, nullptr, QStringLiteral("Books"), {});
    host.layout->addWidget(bar);
    // The gap appears only above 600: none at 600, 24 pixels at 601. Going back to 600 shows that
    // it is worked out anew on each resize and not just added once.
    host.show(600);
    EXPECT_EQ(bar->gapWidth(), 0);
    host.resize(601);
    EXPECT_EQ(bar->gapWidth(), 24);
    host.resize(600);
    EXPECT_EQ(bar->gapWidth(), 0);
}

TEST_F(BarTest, AppBarHeightIsThePreferredHeightWithOrWithoutTabs)
{
    CommonAppBarModel model;
    CommonAppBarModel other; // outlives the bars, which clear their model's state when they go
    // Made for two tabs, the number of labels given to Tabs below.
    TabController controller(2);
    Host host;
    CommonAppBar::Options options;
    options.preferredHeight = 104;
    auto *tabs = new Tabs({QStringLiteral("Home Workgroup"), QStringLiteral("sato")}, 0, {}, &controller);
    options.bottom = tabs;
    auto *withTabs = new CommonAppBar(&model, nullptr, QStringLiteral("Books"), options);
    host.layout->addWidget(withTabs);
    auto *plain = new CommonAppBar(&other, nullptr, QStringLiteral("Books"), {});
    host.layout->addWidget(plain);
    // The stretch takes the height the two bars leave over in the 400-pixel window.
    host.layout->addStretch();
    host.show(700, 400);
    EXPECT_EQ(withTabs->preferredSize().height(), 104);
    EXPECT_EQ(withTabs->height(), 104);
    // The tab strip keeps its own bar height inside the 104 pixels but reports a preferred height
    // of 0; the height of the whole is set by the bar's option.
    EXPECT_EQ(tabs->height(), Tabs::barHeight);
    EXPECT_EQ(tabs->preferredSize().height(), 0);
    // With no height given in the options a bar is 56 pixels high.
    EXPECT_EQ(plain->height(), 56);
    // The new height reaches the widget through the layout, so events are handled before it is
    // checked.
    withTabs->setPreferredHeight(56);
    QApplication::processEvents();
    EXPECT_EQ(withTabs->height(), 56);
}

namespace {
// `page` stands before `host`, so the model outlives the bar built on it. `actions` collects the
// reported codes in the order of the clicks.
struct BottomFixture : BarTest {
    BasePageModel page;
    std::vector<int> actions;
    Host host;

    // Meant to be called once in a test, since each call adds another stretch and bar to the same
    // layout. The stretch pushes the bar to the lower edge, and the window owns the returned bar.
    EditBottomPage *make(int icons, int width)
    {
        auto *bar = new EditBottomPage(&page, [this](int code) { actions.push_back(code); }, icons);
        host.layout->addStretch();
        host.layout->addWidget(bar);
        host.show(width);
        return bar;
    }
};
} // namespace

TEST_F(BottomFixture, LabelsFromTheThresholdOfEachPage)
{
    struct Case {
        int icons, width;
        bool labels;
    };
    // The labels need more than 110 pixels for each icon: six icons hide them at 6 * 110 = 660 and
    // show them at 661, seven change at 770 and five at 550. Each pair checks both sides of the
    // limit.
    for (const Case &c : {Case{6, 660, false}, Case{6, 661, true}, Case{7, 770, false}, Case{7, 771, true},
                          Case{5, 550, false}, Case{5, 551, true}}) {
        // A fresh model and window for each case, the model first so that it outlives the bar.
        // Unlike in Host, the layout keeps the style's margins, so c.width is the width of the
        // window and not of the bar.
        BasePageModel model;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new EditBottomPage(&model, {}, c.icons);
        layout->addWidget(bar);
        window.resize(c.width, 200);
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(bar->labelsShown(), c.labels) << c.icons << " at " << c.width;
        // The bar hands its own model to the page model when it is built, which is how a page
        // reaches the buttons.
        EXPECT_EQ(model.bottomModel(), bar->bottomModel());
    }
}

TEST_F(BottomFixture, ButtonsOfEachPage)
{
    struct Case {
        int icons, width;
        std::vector<int> codes;
    };
    // Code 6 stands third, between 2 and 3, and is missing from the bar of five. With seven icons
    // it depends on the width: left out at 599, shown from 600.
    const Case cases[] = {
        {5, 900, {1, 2, 3, 4, 5}},
        {6, 900, {1, 2, 6, 3, 4, 5}},
        {7, 599, {1, 2, 3, 4, 5}},
        {7, 600, {1, 2, 6, 3, 4, 5}},
    };
    for (const Case &c : cases) {
        BasePageModel model;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new EditBottomPage(&model, {}, c.icons);
        layout->addWidget(bar);
        window.resize(c.width, 200);
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(bar->shownCodes(), c.codes) << c.icons << " at " << c.width;
    }
}

TEST_F(BottomFixture, OnlyEnabledButtonsReportTheirCode)
{
    EditBottomPage *bar = make(EditBottomPage::bookIcons, 900);
    ASSERT_EQ(page.bottomModel(), bar->bottomModel());
    // Clicks every button in the order shown; a disabled one swallows the click, so its code is
    // not reported.
    for (int code : bar->shownCodes())
        QTest::mouseClick(bar->button(code), Qt::LeftButton);
    EXPECT_TRUE(actions.empty()) << "a fresh bar has every button off";

    // Three of the six flags are on, and three codes come back. They arrive as 6, 3, 5 because the
    // clicks follow the order on the bar, not the numbers.
    page.bottomModel()->logic().setEdit(/*delete*/ true, /*copy*/ false, /*edit*/ false, /*export*/ true, /*info*/ false,
                                        /*canShare*/ true);
    for (int code : bar->shownCodes())
        QTest::mouseClick(bar->button(code), Qt::LeftButton);
    EXPECT_EQ(actions, (std::vector<int>{6, 3, 5}));

    // From the keyboard: Space on the focused button.
    actions.clear();
    // Code 5 is one of the three enabled above, and with `actions` cleared its report can only
    // come from the key.
    bar->button(5)->setFocus();
    QTest::keyClick(bar->button(5), Qt::Key_Space);
    EXPECT_EQ(actions, std::vector<int>{5});
}

TEST_F(BottomFixture, MappingViewAlwaysReportsSix)
{
    EditBottomPage *bar = make(EditBottomPage::sectionIcons, 800);
    ASSERT_NE(bar->button(6), nullptr);
    // setEdit() is never called here, so button 1 is still off and silent, while 6 answers from
    // the start.
    QTest::mouseClick(bar->button(6), Qt::LeftButton);
    QTest::mouseClick(bar->button(1), Qt::LeftButton);
    EXPECT_EQ(actions, std::vector<int>{6});
    // Narrower than 600: gone, and back when wide again.
    host.resize(599);
    // button() gives null for a code that is not shown, so ask for the button again after every
    // resize instead of keeping the pointer.
    EXPECT_EQ(bar->button(6), nullptr);
    host.resize(640);
    EXPECT_NE(bar->button(6), nullptr);
}

TEST_F(BarTest, TabsSwitchByClickAndKeyboardAndFollowThePage)
{
    TabController controller(3);
    std::vector<int> taps;
    Host host;
    auto *tabs = new Tabs({QStringLiteral("Home Workgroup"), QStringLiteral("sato"), QStringLiteral("tanaka")}, 0,
                          [&](int i) { taps.push_back(i); }, &controller);
    host.layout->addWidget(tabs);
    host.layout->addStretch();
    host.show(600);

    // tabRect() is in the coordinates of the strip, so the click goes to the strip and not to the
    // Tabs widget around it.
    QTest::mouseClick(tabs->strip(), Qt::LeftButton, {}, tabs->tabRect(2).center());
    EXPECT_EQ(taps, std::vector<int>{2});
    EXPECT_EQ(controller.index(), 2);

    tabs->strip()->setFocus();
    // From tab 2, Left goes to 1 and Home to 0; the second Left has nowhere to go and reports
    // nothing; End goes to 2. Together with the click this makes 2, 1, 0, 2.
    QTest::keyClick(tabs->strip(), Qt::Key_Left);
    QTest::keyClick(tabs->strip(), Qt::Key_Home);
    QTest::keyClick(tabs->strip(), Qt::Key_Left); // already first
    QTest::keyClick(tabs->strip(), Qt::Key_End);
    EXPECT_EQ(taps, (std::vector<int>{2, 1, 0, 2}));

    // The page rebuilt with its own index: the controller moves there.
    tabs->rebuild(tabs->tabs(), 1);
    EXPECT_EQ(controller.index(), 1);
}

TEST_F(BarTest, TabsCentreFewAndScrollMany)
{
    TabController controller(2);
    Host host;
    auto *tabs = new Tabs({QStringLiteral("A"), QStringLiteral("B")}, 0, {}, &controller);
    host.layout->addWidget(tabs);
    host.show(600);
    const QRect first = tabs->tabRect(0);
    const QRect last = tabs->tabRect(1);
    const int left = first.left();
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1: in a strip 600
    // wide, a tab whose last pixel is 399 leaves 600 - 399 - 1 = 200. A difference of one pixel is
    // allowed, as an odd remainder cannot be halved.
    const int right = tabs->strip()->width() - last.right() - 1;
    EXPECT_LE(std::abs(left - right), 1) << "centred";

    QStringList many;
    for (int i = 0; i < 20; ++i)
        many << QStringLiteral("workgroup-%1@example.com").arg(i);
    TabController manyController(20);
    auto *scrolling = new Tabs(many, 0, {}, &manyController);
    host.layout->addWidget(scrolling);
    QApplication::processEvents();
    // The strip being wider than its widget is what makes scrolling necessary.
    EXPECT_GT(scrolling->strip()->width(), scrolling->width());
    scrolling->rebuild(many, 19); // the selected tab is scrolled into view
    QApplication::processEvents();
    // Scrolling moves the strip inside the widget, so the centre of the tab is mapped to the
    // widget before it is compared with the visible area.
    const QPoint inView = scrolling->strip()->mapTo(scrolling, scrolling->tabRect(19).center());
    EXPECT_TRUE(scrolling->rect().contains(inView));
}

namespace {
// Only the id and the owner's name are filled in; the id is what the tests compare and what lands
// in the ignore list.
ManagedUserGroup group(const char *id, const char *owner)
{
    ManagedUserGroup g(std::nullopt, QString::fromLatin1(id));
    ManagedUser user;
    user.userName = QString::fromLatin1(owner);
    g.owner = user;
    return g;
}
} // namespace

TEST_F(BarTest, TabListTogglesByClickAndMovesByHandleAndKeyboard)
{
    // The list works on these two variables themselves, not on copies: the test reads its changes
    // back from them, so they must outlive it.
    std::vector<ManagedUserGroup> tabs{group("me", "me"), group("w2", "sato"), group("w3", "tanaka")};
    QStringList ignore;
    TabList list(ignore, tabs, QStringLiteral("me"));
    list.resize(400, list.sizeHint().height());
    list.show();
    QApplication::processEvents();
    // Three rows of 56 pixels and twice 36 besides: 72 + 168 = 240.
    EXPECT_EQ(list.sizeHint().height(), 2 * 36 + 3 * 56);

    // The first click puts the row's id into the ignore list, the second takes it out again.
    QTest::mouseClick(&list, Qt::LeftButton, {}, list.rowRect(1).center());
    EXPECT_EQ(ignore, QStringList{"w2"});
    QTest::mouseClick(&list, Qt::LeftButton, {}, list.rowRect(1).center());
    EXPECT_TRUE(ignore.isEmpty());

    // Drag the first row's handle below the last row.
    const QPoint from = list.handleRect(0).center();
    const QPoint to(from.x(), list.rowRect(2).bottom() + 10);
    QTest::mousePress(&list, Qt::LeftButton, {}, from);
    // The event names no button as its cause but the left one as held down, which is how Qt
    // reports a move during a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), list.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&list, &move);
    QTest::mouseRelease(&list, Qt::LeftButton, {}, to);
    // The order is now w2, w3, me.
    EXPECT_EQ(tabs[2].workgroupId, "me");
    EXPECT_TRUE(ignore.isEmpty()) << "a drag is no click";

    // Keyboard: the moved row is current; Alt+Up moves it back up, Space hides it.
    list.setFocus();
    // Swaps the current row with the one above, giving w2, me, w3; the row stays current, so Space
    // hides "me".
    QTest::keyClick(&list, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(tabs[1].workgroupId, "me");
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_EQ(ignore, QStringList{"me"});
    // Without Alt the key moves only the current row, here up to w2, and Enter toggles it just as
    // Space does. New ids are added at the end of the ignore list.
    QTest::keyClick(&list, Qt::Key_Up);
    QTest::keyClick(&list, Qt::Key_Enter);
    EXPECT_EQ(ignore, (QStringList{"me", "w2"}));
}
