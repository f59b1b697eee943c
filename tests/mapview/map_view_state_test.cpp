// The map view's shared state and its rules without widgets: the tap
// counters on an injected clock, the books shown as a map, the player's and
// the editor's preparation, the exit code check and the editor's operations.

#include "app/mapview/map_view_logic.h"
#include "app/mapview/map_view_state.h"
#include "books/book_folder_tree.h"
#include "books/sections.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <memory>

namespace {
// Each test gets a MapViewState of its own, on a clock that moves only when the test advances it.
// The tests reach the state through MapViewState::get(), so the object has to exist from SetUp to
// TearDown.
class MapState : public ::testing::Test {
protected:
    TempHome home;
    std::shared_ptr<ManualDebounceClock> clock = std::make_shared<ManualDebounceClock>();

    void SetUp() override
    {
        mapState = std::make_unique<MapViewState>();
        // Test and state hold the same clock object, so advance() in a test fires the state's
        // timers and pending() counts those still running.
        state().clock = clock;
    }
    // The state goes first, while the clock and the temporary home still exist.
    void TearDown() override { mapState.reset(); }

    std::unique_ptr<MapViewState> mapState;

    static MapViewState &state() { return MapViewState::get(); }

    // Builds a book with sections titled S0, S1 and so on, each carrying the book's id. With 0 the
    // book has no section to link an area to, which AddingAreas needs.
    static BookPtr book(int sections)
    {
        Book::Args args;
        args.title = QStringLiteral("Campus");
        BookPtr b = Book::create(args);
        for (int i = 0; i < sections; ++i) {
            Sections::Args s;
            s.bookId = b->id;
            s.title = QStringLiteral("S%1").arg(i);
            b->sections->push_back(Sections::create(s));
        }
        return b;
    }
    // The item gets only the section's id; the pointer to the section is filled in later by
    // setModel. Positions and sizes are fractions of the picture, so 0.1 is a tenth of its width
    // or height.
    static MapViewItem area(const SectionsPtr &section, double cx = 0.5)
    {
        return MapViewItem(AreaItem(false, ItemLocation(ItemLocation::Args{.centerX = cx, .centerY = 0.5, .height = 0.1, .width = 0.1})),
                           section->id.value_or(QString()));
    }
    // Puts a real PNG where the preparation looks for the book's own picture and returns its path.
    // The path depends on the book's id, so a picture written for one book is not found for
    // another. The name must be one that mapViewPicturePath gives a path for, as the result is
    // dereferenced at once.
    static QString writePicture(const BookPtr &b, const QString &name, QSize size = QSize(40, 30))
    {
        const QString path = *BookFolderTree::mapViewPicturePath(*b->id, name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        image.save(path, "PNG");
        return path;
    }
};
} // namespace

TEST_F(MapState, TheThirdBackgroundTapRevealsTheExitAreaForThreeSeconds)
{
    state().backgroundTap();
    clock->advance(60000); // the first two taps may lie any time apart
    state().backgroundTap();
    EXPECT_FALSE(state().exitAreaRevealed());
    // Nothing is pending after two taps: the reset timer starts with the third, which is why the
    // minute between the first two changes nothing.
    EXPECT_EQ(clock->pending(), 0);
    state().backgroundTap();
    EXPECT_TRUE(state().exitAreaRevealed());
    // Both sides of the limit: still shown at 2999 ms, hidden at 3000 ms.
    clock->advance(2999);
    EXPECT_TRUE(state().exitAreaRevealed());
    clock->advance(1);
    EXPECT_FALSE(state().exitAreaRevealed());
}

TEST_F(MapState, EveryTapFromTheThirdOnStartsItsOwnReset)
{
    for (int i = 0; i < 3; ++i)
        state().backgroundTap();
    clock->advance(1000);
    state().backgroundTap(); // 4, its own timer due at 4000
    clock->advance(1000);
    state().backgroundTap(); // 5, due at 5000
    // The timers due at 3000, 4000 and 5000 run side by side; a later tap neither cancels nor
    // restarts an earlier one.
    EXPECT_EQ(clock->pending(), 3);
    clock->advance(1000); // the third tap's timer: 0, whatever the count was
    EXPECT_EQ(state().mapViewImageTapCounter.value(), 0);
    // At 3000 the count starts over from 0. The first two of these taps start no timer, the third
    // reveals the exit area again.
    state().backgroundTap();
    state().backgroundTap();
    state().backgroundTap(); // 3 again, due at 6000
    // The exit area just revealed is hidden after one second instead of three, because an older
    // timer resets the same counter.
    clock->advance(1000); // the fourth tap's timer sets 0 again at 4000
    EXPECT_EQ(state().mapViewImageTapCounter.value(), 0);
    EXPECT_FALSE(state().exitAreaRevealed());
    // Runs from 4000 to 9000, past the last two timers at 5000 and 6000.
    clock->advance(5000);
    EXPECT_EQ(clock->pending(), 0);
}

TEST_F(MapState, AnAreaTapHidesTheExitAreaAndExitTapsCountAcrossVisits)
{
    for (int i = 0; i < 3; ++i)
        state().backgroundTap();
    // Hides the exit area at once; the clock has not moved, so no timer did it.
    state().areaTap();
    EXPECT_FALSE(state().exitAreaRevealed());
    // Exit taps have a counter of their own. It counts even though the exit area is hidden at this
    // moment, answers true on the third tap and then starts again at 0.
    EXPECT_FALSE(state().exitAreaTap());
    EXPECT_FALSE(state().exitAreaTap());
    // Kept for the program run: the third tap may come on a later visit.
    EXPECT_TRUE(state().exitAreaTap());
    EXPECT_EQ(state().exitAreaTapCounter.value(), 0);
}

TEST_F(MapState, BooksShownAsAMap)
{
    // Added twice and removed once, the book is gone: ids are kept as a set, not counted.
    state().addBookId("A");
    state().addBookId("A");
    state().addBookId("B");
    state().removeBookId("A");
    EXPECT_FALSE(state().containsBookId("A"));
    EXPECT_TRUE(state().containsBookId("B"));
}

TEST_F(MapState, ExitCodesAreExactlySixAsciiDigits)
{
    // The last two codes are six digits in Arabic-Indic and full-width forms. Unicode calls them
    // digits too, so a test such as QChar::isDigit would let them through.
    const std::pair<QString, bool> cases[] = {
        {"123456", true},  {"000000", true},  {"12a456", false}, {"1234567", false}, {"1", false},
        {"", false},       {"12345 ", false}, {" 23456", false}, {QStringLiteral("١٢٣٤٥٦"), false},
        {QStringLiteral("１２３４５６"), false},
    };
    for (const auto &[code, valid] : cases) {
        EXPECT_EQ(MapViewLogic::isValidExitCode(code), valid) << code.toStdString();
        MapViewConfig config;
        config.exitCode = code;
        EXPECT_EQ(MapViewLogic::isKiosk(config), valid) << code.toStdString();
        // The code is compared with itself here, so equality alone is not enough: an empty entry
        // against an empty stored code must still fail.
        EXPECT_EQ(MapViewLogic::exitCodeMatches(code, config), valid) << code.toStdString();
    }
    MapViewConfig config;
    config.exitCode = "123456";
    EXPECT_FALSE(MapViewLogic::exitCodeMatches("12345", config));
    EXPECT_FALSE(MapViewLogic::exitCodeMatches("654321", config));
}

TEST_F(MapState, SetModelResolvesSectionsAnewAndDropsDeletedOnes)
{
    BookPtr b = book(2);
    auto config = std::make_shared<MapViewConfig>();
    // The items know their sections by id only; setModel looks the ids up in the book and also
    // writes the book's id into the config.
    config->items = {area((*b->sections)[0]), area((*b->sections)[1])};
    state().setModel(MapViewConfigModel::withConfig(b, config));
    EXPECT_EQ(config->bookId, *b->id);
    EXPECT_EQ(state().mapViewConfigModel.value().mapViewConfig->items[1].sections, (*b->sections)[1]);
    // The book changes behind the state's back. republish() looks the ids up again: the second
    // item stays in the list but its section pointer becomes null, so users of an item must check
    // it.
    b->sections->pop_back();
    state().republish();
    EXPECT_EQ(config->items[1].sections, nullptr);
    EXPECT_EQ(config->items[0].sections, (*b->sections)[0]);
}

TEST_F(MapState, ThePlayersPreparation)
{
    BookPtr b = book(1);
    EXPECT_FALSE(MapViewLogic::initPlayerNow(b, {}, MapViewFrom::Default)); // no map view

    MapViewConfig map;
    map.mapViewFileName = "1b4e28ba-2fa1-41d2-883f-0016d3cca427.png";
    b->mapView = map;
    const QString picture = writePicture(b, map.mapViewFileName, QSize(40, 30));
    EXPECT_TRUE(runTask(MapViewLogic::initPlayer(b, {}, MapViewFrom::Book)));
    EXPECT_EQ(state().mapViewFrom.value(), MapViewFrom::Book);
    EXPECT_EQ(state().previewImage.value().imagePath, picture);
    EXPECT_EQ(state().previewImage.value().imageWidth, 40);
    EXPECT_EQ(state().previewImage.value().imageHeight, 30);

    // A missing own picture: false, yet the holders carry the new book.
    BookPtr other = book(1);
    // The same file name, but the picture was written under the first book's id, so this book has
    // no file.
    other->mapView = map;
    EXPECT_FALSE(MapViewLogic::initPlayerNow(other, {}, MapViewFrom::Default));
    EXPECT_EQ(state().mapViewConfigModel.value().book, other);
    EXPECT_EQ(state().mapViewFrom.value(), MapViewFrom::Default);

    // A picture that cannot be decoded, a name that would leave the book
    // folder, a built-in number above 9: false.
    QFile bad(picture);
    // Opening for writing truncates the good picture, so the file exists but its content is no
    // image.
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    EXPECT_FALSE(MapViewLogic::initPlayerNow(b, {}, MapViewFrom::Default));
    b->mapView->mapViewFileName = "../escape.png";
    EXPECT_FALSE(MapViewLogic::initPlayerNow(b, {}, MapViewFrom::Default));
    b->mapView->defaultImage = 10;
    EXPECT_FALSE(MapViewLogic::initPlayerNow(b, {}, MapViewFrom::Default));
    // A built-in background needs no file.
    b->mapView->defaultImage = 3;
    // The file name is still the one refused above. A built-in number in range decides alone, and
    // the name is not looked at.
    EXPECT_TRUE(MapViewLogic::initPlayerNow(b, {}, MapViewFrom::Default));
    EXPECT_EQ(state().previewImage.value().imageWidth, 960);
}

TEST_F(MapState, TheEditorsPreparationWorksOnACopy)
{
    BookPtr b = book(2);
    runTask(MapViewLogic::initEditor(b, {}));
    const auto &fresh = state().mapViewConfigModel.value();
    EXPECT_TRUE(fresh.mapViewConfig->items.empty());
    EXPECT_TRUE(fresh.mapViewConfig->exitCode.isEmpty());
    // For a book without a map view the editor picks some built-in background; only its range is
    // fixed, so no exact number is expected.
    EXPECT_GE(fresh.mapViewConfig->defaultImage, 1);
    EXPECT_LE(fresh.mapViewConfig->defaultImage, 9);
    EXPECT_TRUE(state().previewImage.value().isNewImage);
    EXPECT_FALSE(b->mapView.has_value()); // only Done attaches it

    MapViewConfig map;
    map.mapViewFileName = "1b4e28ba-2fa1-41d2-883f-0016d3cca427.png"; // missing: 1 x 1
    map.exitCode = "123456";
    map.items = {area((*b->sections)[0])};
    b->mapView = map;
    // Unlike the player's preparation, the editor's goes on without the picture file, so that
    // another background can be chosen.
    runTask(MapViewLogic::initEditor(b, {}));
    const auto &model = state().mapViewConfigModel.value();
    EXPECT_EQ(state().previewImage.value().imageWidth, 1);
    EXPECT_FALSE(state().previewImage.value().isNewImage);
    // Changes to the editor's config, including its list of items, must not reach the book's.
    model.mapViewConfig->exitCode = "999999";
    model.mapViewConfig->items.clear();
    EXPECT_EQ(b->mapView->exitCode, "123456");
    EXPECT_EQ(b->mapView->items.size(), 1u);
}

TEST_F(MapState, AddingAreas)
{
    BookPtr b = book(2);
    runTask(MapViewLogic::initEditor(b, {}));
    // A shared pointer to the editor's config, so what addArea does shows here without fetching
    // the model again.
    const auto config = state().mapViewConfigModel.value().mapViewConfig;
    ASSERT_TRUE(MapViewLogic::addArea(800, 400, 0));
    ASSERT_EQ(config->items.size(), 1u);
    // Used only until the next addArea, which grows the list and may move its elements.
    const MapViewItem &first = config->items[0];
    EXPECT_EQ(first.sectionId, *(*b->sections)[0]->id);
    EXPECT_EQ(first.areaItem.color, "ff000000");
    // A new area is 100 px square in the middle, whatever the picture's shape: 100 / 800 = 0.125
    // of the width, but 100 / 400 = 0.25 of the height.
    EXPECT_DOUBLE_EQ(first.areaItem.location.width * 800, 100);
    EXPECT_DOUBLE_EQ(first.areaItem.location.height * 400, 100);
    EXPECT_DOUBLE_EQ(first.areaItem.location.centerX, 0.5);
    // The first area places the exit area: 100 x 100 at 5 px from the corner.
    const ItemLocation exit = config->exitArea.location;
    // Centre minus half the size is the near edge: the centre lies at 55 px, so 55 / 800 = 0.06875
    // across and 55 / 400 = 0.1375 down.
    EXPECT_NEAR(exit.centerX * 800 - exit.width * 800 / 2, 5, 1e-9);
    EXPECT_NEAR(exit.centerY * 400 - exit.height * 400 / 2, 5, 1e-9);

    config->exitArea.location.centerX = 0.7;
    ASSERT_TRUE(MapViewLogic::addArea(800, 400, 10));
    EXPECT_EQ(config->items[1].sectionId, *(*b->sections)[1]->id);
    EXPECT_EQ(config->items[1].areaItem.color, "ff3477f5");
    EXPECT_DOUBLE_EQ(config->exitArea.location.centerX, 0.7); // a placed exit area stays
    // Every section used: the book's first again.
    ASSERT_TRUE(MapViewLogic::addArea(800, 400, 3));
    EXPECT_EQ(config->items[2].sectionId, *(*b->sections)[0]->id);
    // Two areas may share a section, so an area is told apart by its own id, not by the section's.
    EXPECT_NE(config->items[2].id, config->items[0].id);

    // Selecting moves an area to the end of the list (drawn on top).
    MapViewConfigModel model = state().mapViewConfigModel.value();
    // Copied before the move, since items[0] is another area afterwards. The model is a copy as
    // well, but it shares the config, so the new order shows in config.
    const QString firstId = config->items[0].id;
    model.setResisableItemId(firstId);
    EXPECT_EQ(config->items.back().id, firstId);

    BookPtr empty = book(0);
    runTask(MapViewLogic::initEditor(empty, {}));
    EXPECT_FALSE(MapViewLogic::addArea(800, 400, 0));
}

TEST_F(MapState, TheDoneButtonsThreeStates)
{
    using MapViewLogic::DoneState;
    BookPtr b = book(1);
    struct Case {
        int defaultImage;
        QString imageName;
        QString exitCode;
        bool withArea;
        DoneState expected;
    };
    // Remove needs all of picture name, code and areas to be empty; a built-in number alone does
    // not count as an entry. Save needs a background, a valid code and at least one area. What
    // lies between is disabled: in the last row the picture name is an entry, but code and area
    // are lacking.
    const Case cases[] = {
        {3, "", "", false, DoneState::remove},        // a new map view with nothing entered
        {0, "", "", false, DoneState::remove},
        {3, "", "123456", true, DoneState::save},
        {0, "pic.png", "123456", true, DoneState::save},
        {0, "", "123456", true, DoneState::disabled}, // no background
        {3, "", "12345", true, DoneState::disabled},
        {3, "", "12a456", true, DoneState::disabled},
        {3, "", "123456", false, DoneState::disabled},
        {3, "pic.png", "", false, DoneState::disabled},
    };
    for (const Case &c : cases) {
        MapViewConfig config;
        config.defaultImage = c.defaultImage;
        config.exitCode = c.exitCode;
        if (c.withArea)
            config.items.push_back(area((*b->sections)[0]));
        PreviewImageModel picture;
        picture.imageName = c.imageName;
        EXPECT_EQ(MapViewLogic::doneState(config, picture), c.expected)
            << c.defaultImage << " " << c.imageName.toStdString() << " " << c.exitCode.toStdString();
    }
}

TEST_F(MapState, BackgroundChoices)
{
    BookPtr b = book(1);
    runTask(MapViewLogic::initEditor(b, {}));
    const auto config = state().mapViewConfigModel.value().mapViewConfig;
    runTask(MapViewLogic::useDefaultBackground(4));
    EXPECT_EQ(config->defaultImage, 4);
    EXPECT_TRUE(state().previewImage.value().imageName.isEmpty());
    EXPECT_TRUE(state().previewImage.value().isNewImage);
    EXPECT_EQ(state().pageState.value(), MapViewConfigPageState::normal);

    // Two pictures of the same name one after the other: the second replaces
    // the first in the temporary folder.
    const QString one = home.path() + "/a/site.png";
    const QString two = home.path() + "/b/site.png";
    // The sizes differ so that the copy shows which of the two pictures it came from.
    for (const auto &[path, size] : {std::pair{one, QSize(10, 10)}, std::pair{two, QSize(30, 20)}}) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(path));
    }
    EXPECT_EQ(runTask(MapViewLogic::useAlbumPicture(one)), "site.png");
    EXPECT_EQ(runTask(MapViewLogic::useAlbumPicture(two)), "site.png");
    const QString copy = QDir(FileUtil::tempPath).filePath("site.png");
    EXPECT_EQ(state().previewImage.value().imagePath, copy);
    // For a newly picked picture imageName holds the full path of the copy, while useAlbumPicture
    // returns the bare file name.
    EXPECT_EQ(state().previewImage.value().imageName, copy);
    EXPECT_EQ(QImage(copy).size(), QSize(30, 20));
    EXPECT_EQ(state().previewImage.value().imageWidth, 30);
    // Picking a picture clears the built-in number, just as useDefaultBackground clears the
    // picture name; one background holds at a time.
    EXPECT_EQ(config->defaultImage, 0);
    EXPECT_TRUE(runTask(MapViewLogic::useAlbumPicture(home.path() + "/missing.png")).isEmpty());
}
