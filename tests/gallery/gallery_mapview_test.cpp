// The screen gallery of the map view: the editor in its four states, the
// player with its leave buttons and as a kiosk with the exit area shown,
// the exit code dialog, the area dialog on both tabs and the section
// chooser.

#include "gallery/gallery_fixture.h"

#include "app/mapview/area_dialogs.h"
#include "app/mapview/exit_code_dialog.h"
#include "app/mapview/map_config_page.h"
#include "app/mapview/map_geometry.h"
#include "app/mapview/map_view_logic.h"
#include "app/mapview/map_view_page.h"

#include <QStackedWidget>
#include <QTest>
#include <memory>

namespace {
// Shoots the map view's editor, player and dialogs over one sample book, whose four sections each
// have an area on the map. The editor and player helpers start from a new MapViewState, build the
// book, let the map view logic take it in and then push the page. Tests reach the state through
// MapViewState::get(), change it to bring the page to the wanted look and let the events run. The
// positions and sizes of the areas are numbers between 0 and 1.
BookPtr mapBook()
{
    Book::Args args;
    args.title = sampleText("Campus guide", "キャンパスガイド");
    BookPtr book = Book::create(args);
    SectionsPtr library = gallerySection(book, sampleText("Library", "図書館"));
    galleryHeadlineItem(library, sampleText("Opening hours", "開館時間"), sampleText("Mon–Fri 9:00–20:00", "月〜金 9:00〜20:00"),
                        QStringLiteral("blue"));
    SectionsPtr lab = gallerySection(book, sampleText("Science lab", "理科実験室"));
    galleryFileItem(lab, sampleText("Safety rules.pdf", "安全規則.pdf"), QStringLiteral("PDF"));
    galleryFileItem(lab, sampleText("Floor plan.png", "見取り図.png"), QStringLiteral("Image"));
    SectionsPtr gym = gallerySection(book, sampleText("Gym", "体育館"));
    galleryHeadlineItem(gym, sampleText("Timetable", "時間割"), QString(), QStringLiteral("green"));
    SectionsPtr cafe = gallerySection(book, sampleText("Cafeteria", "カフェテリア"));
    cafe->webUrl = QStringLiteral("https://example.com/menu");

    MapViewConfig map;
    map.defaultImage = 5;
    map.exitCode = QStringLiteral("246810");
    struct Place {
        SectionsPtr section;
        double x, y, w, h;
        QRgb colour;
        MapViewItemShape shape;
    };
    // The order here is the order of map.items, so the lab is items[1] in the tests below. x and y
    // are the centre: the library with x 0.22 and w 0.2 reaches from 0.12 to 0.32.
    const Place places[] = {
        {library, 0.22, 0.35, 0.2, 0.22, 0xFF3477F5, MapViewItemShape::Rectangle},
        {lab, 0.55, 0.3, 0.18, 0.26, 0xFFFF3B30, MapViewItemShape::Circle},
        {gym, 0.8, 0.62, 0.16, 0.2, 0xFF39CB5E, MapViewItemShape::Rectangle},
        {cafe, 0.4, 0.75, 0.2, 0.18, 0xFFFDFE95, MapViewItemShape::Circle},
    };
    // Designated initialisers must follow the order in which the members are declared, so height
    // comes before width here although Place has them the other way round.
    for (const Place &p : places)
        map.items.push_back(MapViewItem(
            AreaItem(false, ItemLocation(ItemLocation::Args{.centerX = p.x, .centerY = p.y, .height = p.h, .width = p.w}),
                     MapGeometry::colourText(p.colour), p.shape),
            *p.section->id));
    // The exit area is kept apart from the items, so the editor test counts four rows and not
    // five.
    map.exitArea = AreaItem(true, ItemLocation(ItemLocation::Args{.centerX = 0.08, .centerY = 0.1, .height = 0.14, .width = 0.1}));
    book->mapView = map;
    return book;
}

class GalleryMapView : public GallerySectionHostTest {
protected:
    void SetUp() override { freshState(); }
    void TearDown() override
    {
        GallerySectionHostTest::TearDown();
        mapState.reset();
    }

    // A new state, as the window of a new program run would have it.
    void freshState()
    {
        // The old state is destroyed before the new one is made. The assignment alone would build
        // the new one while the old one still exists.
        mapState.reset();
        mapState = std::make_unique<MapViewState>();
        mapState->clock = std::make_shared<ManualDebounceClock>();
    }
    std::unique_ptr<MapViewState> mapState;

    // The editor on the gallery book, in `state`.
    MapViewConfigPage *editor(Navigator *nav, MapViewConfigPageState state)
    {
        // The shots of a test share one fixture, so the state is renewed here and not just in
        // SetUp; otherwise a shot would start from what the one before left selected.
        freshState();
        BookPtr book = mapBook();
        fireAndForget(MapViewLogic::initEditor(book, {}));
        // A stored picture's name: the preview is offered.
        MapViewState::get().setValues(QStringLiteral("stored.png"), QString(), false, 640, 960);
        auto *page = new MapViewConfigPage;
        nav->push(page, QStringLiteral("/mapViewConfig"));
        // The page is pushed first and then told its state, and the events run so that the caller
        // gets a page that has taken the change in.
        MapViewState::get().pageState.set(state);
        QApplication::processEvents();
        return page;
    }
    MapViewPage *player(Navigator *nav, bool kiosk)
    {
        freshState();
        BookPtr book = mapBook();
        // A kiosk player is one whose book keeps its exit code. The code has to be cleared before
        // initPlayerNow is given the book.
        if (!kiosk)
            book->mapView->exitCode.clear();
        MapViewPorts hooks;
        hooks.canShow = MapViewLogic::initPlayerNow(book, {}, MapViewFrom::Default);
        auto *page = new MapViewPage(hooks);
        nav->push(page, QStringLiteral("/mapView"));
        QApplication::processEvents();
        return page;
    }
};
} // namespace

TEST_F(GalleryMapView, Editor)
{
    shootHost(QStringLiteral("map-editor"), [this](Navigator *nav) {
        MapViewConfigPage *page = editor(nav, MapViewConfigPageState::normal);
        // The lab's area selected: its handles show.
        MapViewConfigModel model = MapViewState::get().mapViewConfigModel.value();
        // The model is a copy, so the selection takes effect when setModel puts it back.
        model.setResisableItemId(model.mapViewConfig->items[1].id);
        MapViewState::get().setModel(model);
        QApplication::processEvents();
        EXPECT_EQ(page->areaRowCount(), 4);
    });
}

TEST_F(GalleryMapView, EditorEnlargedPreviewAndBackgrounds)
{
    shootHost(QStringLiteral("map-editor-enlarged"), [this](Navigator *nav) {
        MapViewConfigPage *page = editor(nav, MapViewConfigPageState::expand_image);
        MapViewConfigModel model = MapViewState::get().mapViewConfigModel.value();
        model.isExitAreaSelected = true;
        MapViewState::get().setModel(model);
        QApplication::processEvents();
        // The enum value is compared with the index in the stack, so this page must stand at the
        // position its state has in the enum.
        EXPECT_EQ(page->states()->currentIndex(), int(MapViewConfigPageState::expand_image));
    });
    shootHost(QStringLiteral("map-editor-preview"), [this](Navigator *nav) {
        editor(nav, MapViewConfigPageState::preview);
    });
    shootHost(QStringLiteral("map-editor-backgrounds"), [this](Navigator *nav) {
        MapViewConfigPage *page = editor(nav, MapViewConfigPageState::normal);
        page->openBackgroundChooser();
        page->markBackground(3);
        QApplication::processEvents();
    });
}

TEST_F(GalleryMapView, Player)
{
    shootHost(QStringLiteral("map-player"), [this](Navigator *nav) { player(nav, false); });
    shootHost(QStringLiteral("map-player-kiosk"), [this](Navigator *nav) {
        player(nav, true);
        // Three taps on the background bring up the exit area of the kiosk.
        for (int i = 0; i < 3; ++i)
            MapViewState::get().backgroundTap();
        QApplication::processEvents();
    });
    shootHost(QStringLiteral("map-exit-code-dialog"), [this](Navigator *nav) {
        player(nav, true);
        auto *dialog = new ExitCodeDialog(QStringLiteral("246810"));
        nav->openDialog(dialog, dialog->routeOptions());
        QApplication::processEvents();
        // The first two digits of 246810 give a part-filled code. focusWidget() is asked again
        // after the events have run, so the second digit goes to the field that has the focus by
        // then.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
        QApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
    });
}

TEST_F(GalleryMapView, AreaDialogs)
{
    for (const auto mode : {SelectColorMode::list, SelectColorMode::wheel}) {
        shootHost(mode == SelectColorMode::list ? QStringLiteral("map-area-dialog") : QStringLiteral("map-area-dialog-custom"),
                  [this, mode](Navigator *nav) {
                      editor(nav, MapViewConfigPageState::normal);
                      // The mode and the item are set before the dialog is constructed, so they
                      // are there while it is built. The item is a copy, apart from the one in the
                      // model.
                      MapViewState::get().selectColorMode.set(mode);
                      MapViewItem item = MapViewState::get().mapViewConfigModel.value().mapViewConfig->items[1].copy();
                      MapViewState::get().currentMapItem.set(item);
                      auto *dialog = new MappingViewItemDialog;
                      nav->openDialog(dialog, dialog->routeOptions());
                      QApplication::processEvents();
                  });
    }
    shootHost(QStringLiteral("map-section-chooser"), [this](Navigator *nav) {
        editor(nav, MapViewConfigPageState::normal);
        MapViewState::get().currentMapItem.set(MapViewState::get().mapViewConfigModel.value().mapViewConfig->items[1]);
        auto *dialog = new SectionsSelectDialog;
        nav->openDialog(dialog, dialog->routeOptions());
        QApplication::processEvents();
    });
}
