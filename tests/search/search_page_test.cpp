#include "search_fixture.h"

#include "app/search/search_page.h"
#include "app/search/search_result_list.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

// Seven matching books show six tiles and "Show All", then all seven and
// "Collapse"; the tiles stand in one column below 800 wide, two from 800.
TEST_F(SearchTest, PageGroupsAndColumns)
{
    for (int i = 0; i < 7; ++i)
        addBook(QStringLiteral("Harbour guide %1").arg(i + 1));
    store();
    SearchPage page({QStringLiteral("earlier")});
    page.resize(799, 700);
    page.show();
    EXPECT_FALSE(page.showsResults());
    EXPECT_EQ(page.historyView()->model()->rowCount(), 1);

    // An empty field searches nothing.
    page.searchButton()->click();
    EXPECT_FALSE(page.showsResults());

    page.field()->setText(QStringLiteral("harbour"));
    QTest::keyClick(page.field(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return page.model()->fileSearchDone; }, 30000));
    EXPECT_TRUE(page.showsResults());
    EXPECT_EQ(page.resultView(0)->model()->rowCount(), 6);
    EXPECT_TRUE(page.showAllButton(0)->isVisible());
    EXPECT_EQ(page.showAllButton(0)->text(), QStringLiteral("Show All"));
    EXPECT_EQ(page.resultView(0)->columns(), 1);
    EXPECT_EQ(page.groupStatus(1)->text(), QStringLiteral("Not Found"));
    EXPECT_TRUE(page.groupStatus(2)->isVisible());

    page.showAllButton(0)->click();
    EXPECT_EQ(page.resultView(0)->model()->rowCount(), 7);
    EXPECT_EQ(page.showAllButton(0)->text(), QStringLiteral("Collapse"));
    page.resize(800, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.resultView(0)->columns(), 2);
    EXPECT_EQ(page.resultView(0)->height() / SearchPageModel::tileHeight, 4);

    // Emptying the field brings the Recent view back, the search on top.
    page.field()->clear();
    EXPECT_FALSE(page.showsResults());
    EXPECT_EQ(page.historyView()->model()->index(0, 0).data().toString(), QStringLiteral("harbour"));
}

// Opening the page lets the index run; closing it stops that.
TEST_F(SearchTest, ThePageKeepsTheIndexRunningWhileOpen)
{
    store();
    {
        SearchPage page({});
        EXPECT_TRUE(SearchUtil::instance().enable());
    }
    EXPECT_FALSE(SearchUtil::instance().enable());
}
