// The section page's map view entries once the shell has wired them: the
// edit bar's "Mapping View" opens the editor, the title bar's icon the
// player, and a book shown as a map gets the player in place of the whole
// page until its grid button is pressed. Done uploads the book before the
// server is asked to delete a replaced picture.

#include "sections/section_env.h"

#include "app/kit/navigator.h"
#include "app/mapview/map_config_page.h"
#include "app/mapview/map_view_logic.h"
#include "app/mapview/map_view_page.h"
#include "app/sections/section_page.h"
#include "app/shell/wiring/map_view_wiring.h"
#include "app/kit/common_app_bar.h"
#include "books/map_view.h"
#include "base/async.h"

#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <memory>

namespace {
class SectionPageMap : public ::testing::Test {
protected:
    SectionEnv env;
    BookPtr book;
    std::unique_ptr<MapViewState> mapState;
    std::unique_ptr<Navigator> navigator;
    Navigator *nav = nullptr;

    void SetUp() override
    {
        mapState = std::make_unique<MapViewState>();
        mapState->clock = std::make_shared<ManualDebounceClock>();
        installMapViewHooks(env.host());
        book = env.publish(env.bookWithSections("Campus", 2));
        navigator = std::make_unique<Navigator>();
        nav = navigator.get();
        nav->resize(1000, 800);
        nav->push(new QWidget, Navigator::homeRoute());
        nav->show();
    }
    void TearDown() override
    {
        navigator.reset();
        mapState.reset();
    }
    SectionPage *openPage()
    {
        auto *model = new SectionModel(env.sections);
        auto *page = new SectionPage(model);
        model->setParent(page);
        nav->push(page, QStringLiteral("/section"));
        QApplication::processEvents();
        return page;
    }
    template <typename T>
    T *topPage() const
    {
        return qobject_cast<T *>(nav->topRoute().widget);
    }
};
} // namespace

TEST_F(SectionPageMap, TheEditorSavesAndTheUploadComesBeforeTheServerDeletion)
{
    SectionPage *page = openPage();
    page->model()->logic().edit();
    fireAndForget(page->onAction(6));
    QApplication::processEvents();
    auto *editor = topPage<MapViewConfigPage>();
    ASSERT_NE(editor, nullptr);
    runTask(MapViewLogic::useDefaultBackground(2));
    MapViewLogic::setExitCode("123456");
    editor->addArea();
    editor->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return topPage<SectionPage>() == page && page->model()->hasMapView; }));
    ASSERT_TRUE(book->mapView.has_value());
    const QString first = book->mapView->mapViewFileName;
    env.settle();
    // The server holds the book with its map view.
    const auto serverPicture = [&] {
        const Json on = env.repo.book(*book->id);
        if (!on.is_object() || !on.contains("mapView") || !on["mapView"].is_object())
            return std::string();
        return on["mapView"].value("mapViewFileName", std::string());
    };
    ASSERT_TRUE(waitUntil([&] { return serverPicture() == first.toStdString(); }));
    EXPECT_TRUE(env.server.requests("/api/deleteRepositoryContent").isEmpty());

    // A new background: the old picture goes from the server once the book
    // carrying the new one was uploaded.
    page->model()->logic().edit();
    fireAndForget(page->onAction(6));
    QApplication::processEvents();
    editor = topPage<MapViewConfigPage>();
    ASSERT_NE(editor, nullptr);
    runTask(MapViewLogic::useDefaultBackground(6));
    editor->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !env.server.requests("/api/deleteRepositoryContent").isEmpty(); }));
    const auto removal = env.server.requests("/api/deleteRepositoryContent").front();
    EXPECT_EQ(removal.json().value("fileName", std::string()), first.toStdString());
    // The page's book now: the synchronisation reloaded it after the upload.
    EXPECT_EQ(serverPicture(), env.host().book()->mapView->mapViewFileName.toStdString());
}

TEST_F(SectionPageMap, TheTitleBarIconPushesThePlayer)
{
    MapViewConfig map;
    map.defaultImage = 1;
    map.items.push_back(MapViewItem(
        AreaItem(false, ItemLocation(ItemLocation::Args{.centerX = 0.5, .centerY = 0.5, .height = 0.2, .width = 0.2})),
        *(*book->sections)[0]->id));
    book->mapView = map;
    SectionPage *page = openPage();
    page->model()->hasMapView = true;
    page->rebuild();
    ASSERT_TRUE(page->mapViewButton()->isVisible());
    page->mapViewButton()->click();
    QApplication::processEvents();
    auto *player = topPage<MapViewPage>();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(MapViewState::get().mapViewFrom.value(), MapViewFrom::Default);
    // Back to the book list: the section page goes too, and the book is
    // shown as a map from now on.
    player->toBooksButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(nav->routeCount(), 1);
    EXPECT_TRUE(MapViewState::get().containsBookId(*book->id));

    // Opened again: the player in place of the whole page, no title bar.
    page = openPage();
    QWidget *inPage = page->mapPlayer();
    ASSERT_NE(inPage, nullptr);
    EXPECT_TRUE(inPage->isVisible());
    EXPECT_FALSE(page->appBar()->isVisible());
    EXPECT_EQ(MapViewState::get().mapViewFrom.value(), MapViewFrom::Book);
    // Its grid button brings the sections back, for this and later openings.
    static_cast<MapViewPage *>(inPage)->toGridButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(page->mapPlayer(), nullptr);
    EXPECT_TRUE(page->appBar()->isVisible());
    EXPECT_TRUE(page->listView()->isVisible());
    EXPECT_FALSE(MapViewState::get().containsBookId(*book->id));
}
