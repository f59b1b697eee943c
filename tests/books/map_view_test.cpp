/*
 * Checks a book's map view in three stages: its JSON form, the operations on the record in memory,
 * and its files on disk. The sample from mapJson runs through many of the tests, which parse it,
 * change or save the result and compare it with the sample or with the record it came from.
 * Parsing turns stored corners into centres and writing turns them back, so the location checks
 * work with both. The file tests use a fixture that gives them a book and the path of its folder.
 */
#include "books/book.h"
#include "books/map_view_config_model.h"
#include "base/records/record_json.h"
#include "books/map_view.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const char *kBookId = "AAAAAAAA-0000-4000-8000-000000000001";
const char *kNewBookId = "AAAAAAAA-0000-4000-8000-000000000002";

Json mapJson()
{
    // The item coordinates are sums of powers of two, so going to the centre and back loses
    // nothing: 0.125 + 0.5 / 2 = 0.375, and 0.375 - 0.25 = 0.125. This lets the round trip be
    // compared for equality.
    return Json::parse(R"({
      "id": "m1", "bookId": "B", "mapViewFileName": "pic.png", "originalFileName": "Mapview_BG1.png",
      "imageUpdateTime": "i", "createTime": "c", "updateTime": "u", "defaultImage": 0, "exitCode": "123456",
      "exitArea": {"color": "FFFFFFFF", "shape": 0, "isExitArea": true,
                   "location": {"x": 0.0, "y": 0.0, "height": 0.1, "width": 0.1}},
      "items": [
        {"id": "i1", "isShowTitle": true, "sectionId": "S1",
         "shapeModel": {"color": "ff3477f5", "shape": 1, "isExitArea": false,
                        "location": {"x": 0.125, "y": 0.25, "height": 0.375, "width": 0.5}}},
        {"id": "i2", "isShowTitle": false, "sectionId": "S2",
         "shapeModel": {"color": "80ff0000", "shape": 0, "isExitArea": false,
                        "location": {"x": 0.5, "y": 0.5, "height": 0.25, "width": 0.25}}},
        {"id": "i3", "isShowTitle": true, "sectionId": "S3",
         "shapeModel": {"color": "FFFFFFFF", "shape": 0, "isExitArea": false,
                        "location": {"x": 0.0, "y": 0.0, "height": 0.5, "width": 0.5}}}
      ]})");
}

TEST(MapViewForm, RoundTripAndLocationCentre)
{
    const auto l = ItemLocation::fromJson(Json::parse(R"({"x": 0.1, "y": 0.2, "height": 0.4, "width": 0.5})"));
    ASSERT_TRUE(l);
    // The centre is the corner plus half the size: 0.1 + 0.5 / 2 = 0.35 across and 0.2 + 0.4 / 2 =
    // 0.4 down.
    EXPECT_DOUBLE_EQ(l->centerX, 0.35);
    EXPECT_DOUBLE_EQ(l->centerY, 0.4);
    EXPECT_DOUBLE_EQ(l->height, 0.4);
    EXPECT_DOUBLE_EQ(l->width, 0.5);
    // Going back from 0.35 to 0.1 may leave a rounding error, so a small tolerance is allowed
    // here.
    EXPECT_NEAR(l->toJson()["x"].get<double>(), 0.1, 1e-12);

    const auto map = MapViewConfig::fromJson(mapJson());
    ASSERT_TRUE(map);
    EXPECT_EQ(map->items[0].areaItem.shape, MapViewItemShape::Circle);
    EXPECT_EQ(map->toJson(), mapJson());
    // Reals keep their fraction part in the text.
    EXPECT_NE(RecordJson::dump(map->toJson()).indexOf(R"("x":0.0)"), -1);
}

TEST(MapViewForm, DefaultsAndUnreadableLocations)
{
    const auto map = MapViewConfig::fromJson(Json::parse(R"({
      "id": "m", "items": [
        {"id": "a", "shapeModel": {"isExitArea": true, "shape": 7,
                                   "location": {"x": 0, "y": 0, "height": 1, "width": 1}}},
        {"id": "b", "shapeModel": {"location": "nowhere"}},
        {"id": "c", "shapeModel": {"location": {"x": 1, "y": "1", "height": 0.5, "width": 0.5}}},
        {"id": "d"}]})"));
    ASSERT_TRUE(map);
    EXPECT_EQ(map->defaultImage, 0);
    EXPECT_EQ(map->bookId, QString());
    EXPECT_EQ(map->exitCode, QString());
    // With no exit area in the text, a default one is made: flagged as an exit area, placed at
    // zero and coloured FFFFFFFF.
    EXPECT_TRUE(map->exitArea.isExitArea);
    EXPECT_TRUE(map->exitArea.location.isZero());
    EXPECT_EQ(map->exitArea.color, QStringLiteral("FFFFFFFF"));

    const auto &a = map->items[0];
    EXPECT_FALSE(a.areaItem.isExitArea); // the stored flag is not read
    // An unknown shape number such as 7 falls back to a rectangle, while a shape of the wrong type
    // makes the whole map unreadable, as the next test shows.
    EXPECT_EQ(a.areaItem.shape, MapViewItemShape::Rectangle);
    EXPECT_TRUE(a.areaItem.location.isZero()); // integers in height/width
    EXPECT_TRUE(a.isShowTitle);
    EXPECT_EQ(a.sectionId, QString());
    EXPECT_TRUE(map->items[1].areaItem.location.isZero());
    // x accepts an integer; y of another type reads as 0.
    EXPECT_DOUBLE_EQ(map->items[2].areaItem.location.centerX, 1.25);
    EXPECT_DOUBLE_EQ(map->items[2].areaItem.location.centerY, 0.25);
    EXPECT_TRUE(map->items[3].areaItem.location.isZero());
}

TEST(MapViewForm, WrongTypesMakeItUnreadable)
{
    // Each text is valid JSON, so the refusal comes from fromJson and not from the parser. A
    // missing id or items list, or a wrongly typed field, fails the whole map, including a real
    // number for defaultImage. Bad locations are the exception and only read as zero, as tested
    // above.
    const char *bad[] = {
        R"({"items": []})",
        R"({"id": 1, "items": []})",
        R"({"id": "m"})",
        R"({"id": "m", "items": {}})",
        R"({"id": "m", "items": ["x"]})",
        R"({"id": "m", "items": [{"sectionId": "S"}]})",
        R"({"id": "m", "items": [{"id": "a", "shapeModel": {"shape": "1"}}]})",
        R"({"id": "m", "items": [{"id": "a", "isShowTitle": "yes"}]})",
        R"({"id": "m", "items": [{"id": "a", "shapeModel": 3}]})",
        R"({"id": "m", "items": [], "defaultImage": 1.0})",
        R"({"id": "m", "items": [], "exitCode": 123456})",
        R"({"id": "m", "items": [], "exitArea": []})",
        R"([])",
    };
    for (const char *text : bad) {
        // A fresh text for each case, so a message left by an earlier one cannot satisfy the
        // check.
        QString error;
        EXPECT_FALSE(MapViewConfig::fromJson(Json::parse(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
}

TEST(MapViewForm, ColourTexts)
{
    // Six digits, with or without a leading #, get full opacity, and eight digits start with the
    // alpha value. Other texts give the fallback 0xFFFFC021. The text "+1234567" has eight
    // characters, but a sign is no hex digit, even though number parsers often accept one.
    struct Case {
        const char *text;
        QRgb argb;
    } cases[] = {
        {"#3477f5", 0xFF3477F5}, {"ff3477f5", 0xFF3477F5}, {"80FF0000", 0x80FF0000}, {"FFFFFFFF", 0xFFFFFFFF},
        {"12345", 0xFFFFC021},   {"GGGGGGGG", 0xFFFFC021}, {"+1234567", 0xFFFFC021}, {"", 0xFFFFC021},
    };
    for (const Case &c : cases) {
        AreaItem a;
        a.color = QString::fromLatin1(c.text);
        // QColor's rgba() includes the alpha part, which rgb() would replace with full opacity, so
        // the 80FF0000 case needs it.
        EXPECT_EQ(a.toColor().rgba(), c.argb) << c.text;
    }
}

TEST(MapViewRecord, CopyDeleteAndResolveSections)
{
    auto map = MapViewConfig::fromJson(mapJson());
    ASSERT_TRUE(map);
    MapViewConfig copy = map->copy();
    EXPECT_EQ(copy.toJson(), map->toJson());
    copy.items[0].areaItem.location.centerX = 0.9;
    EXPECT_DOUBLE_EQ(map->items[0].areaItem.location.centerX, 0.375); // deep copy

    auto s1 = std::make_shared<Sections>();
    s1->id = "S1";
    s1->status = -1;
    map->setSections(std::vector<SectionsPtr>{s1});
    // The item is linked by its section id to the same shared object, even though that section has
    // status -1.
    EXPECT_EQ(map->items[0].sections, s1);
    EXPECT_FALSE(map->items[1].sections);
    map->setSections(std::nullopt); // absent list changes nothing
    EXPECT_EQ(map->items[0].sections, s1);
    // A copy keeps the section ids but not the resolved pointers, so setSections has to be called
    // again on it.
    EXPECT_FALSE(map->copy().items[0].sections);

    // Two items now point to S1, which shows that one call removes every match and leaves only i2.
    // The return value tells whether anything was removed.
    map->items[2].sectionId = "S1";
    EXPECT_TRUE(map->deleteItemBySectionId("S1"));
    ASSERT_EQ(map->items.size(), 1u);
    EXPECT_EQ(map->items[0].id, QStringLiteral("i2"));
    EXPECT_FALSE(map->deleteItemBySectionId("nope"));
}

class MapViewFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        book.id = QString::fromLatin1(kBookId);
        // The home member is constructed before SetUp runs, so it is already in place when the
        // support path is read here. Nothing creates the folder yet; writePicture does that when
        // needed.
        folder = FileUtil::appSupportPath + "/" + kBookId + "_book";
    }
    // A failed ASSERT in here leaves only this helper, and the test that called it goes on.
    void writePicture(const QString &name)
    {
        QDir().mkpath(folder);
        QFile f(folder + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // These bytes are no real image. The tests look only at file names and at whether the
        // files exist.
        f.write("PNG");
    }
    TempHome home;
    Book book;
    QString folder;
};

TEST_F(MapViewFiles, SaveLoadAndFailures)
{
    QString error;
    EXPECT_FALSE(MapViewService::load(book, &error));
    EXPECT_TRUE(error.isEmpty()); // no file is not an error

    const auto map = MapViewConfig::fromJson(mapJson());
    EXPECT_TRUE(runTask(MapViewService::save(book, *map)));
    const auto loaded = MapViewService::load(book, &error);
    ASSERT_TRUE(loaded) << error.toStdString();
    EXPECT_EQ(loaded->toJson(), map->toJson());

    // This book has no user id, so its map view lies in the book folder itself, where it can be
    // overwritten directly.
    QFile f(folder + "/MapView.json");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The text parses as JSON but has no items list. Unlike a missing file, which leaves the error
    // empty, this must report one.
    f.write("{\"id\": \"m\"}");
    f.close();
    EXPECT_FALSE(MapViewService::load(book, &error));
    EXPECT_FALSE(error.isEmpty());

    Book hostile;
    // With this id the folder path would lead out of the support folder. The save must fail with a
    // message, and the last check looks for the folder at the place it would have landed.
    hostile.id = "../outside";
    error.clear();
    EXPECT_FALSE(MapViewService::saveSync(hostile, *map, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(FileUtil::appSupportPath + "/../outside_book"));
}

// Each account's copy of a book writes and reads its map view at one place
// of its own: what one account saves is what it loads, whatever another
// account's copy of the same book holds, and the book folder shared by the
// copies holds neither.
TEST_F(MapViewFiles, EachCopyLoadsWhatItSaved)
{
    const auto map = MapViewConfig::fromJson(mapJson());
    // Both copies keep the same book id and differ only in the user id, so only the user id can
    // keep their files apart.
    Book ann = book, bob = book;
    ann.userId = QStringLiteral("ann-1");
    bob.userId = QStringLiteral("bob-2");
    ASSERT_TRUE(MapViewService::saveSync(ann, *map));
    const auto loaded = MapViewService::load(ann);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->toJson(), map->toJson());
    EXPECT_FALSE(MapViewService::load(bob));
    EXPECT_FALSE(QFileInfo::exists(folder + "/MapView.json"));
    EXPECT_EQ(MapViewService::copyFolder(ann), FileUtil::appSupportPath + "/ann-1/books/" + kBookId + "_book");
}

TEST_F(MapViewFiles, RenameFile)
{
    MapViewConfig map;
    map.mapViewFileName = "old.jpg";
    // With no picture on disk there is nothing to rename, and the result is an empty name.
    EXPECT_EQ(MapViewService::renameFile(book, map), QString());
    writePicture("old.jpg");
    const QString name = MapViewService::renameFile(book, map);
    EXPECT_TRUE(name.endsWith(".jpg"));
    EXPECT_EQ(name, name.toLower());
    EXPECT_TRUE(QFileInfo::exists(folder + "/" + name));
    EXPECT_FALSE(QFileInfo::exists(folder + "/old.jpg"));
    // The map passed in is left as it was, so the caller has to store the returned name itself or
    // the map will point to a file that is gone.
    EXPECT_EQ(map.mapViewFileName, QStringLiteral("old.jpg"));

    // A picture name with a step to another folder is refused, even though a file with that last
    // part exists in the book folder.
    map.mapViewFileName = "../" + name;
    EXPECT_EQ(MapViewService::renameFile(book, map), QString());
}

TEST_F(MapViewFiles, DuplicateKeepsCopiedSectionsOnly)
{
    auto map = MapViewConfig::fromJson(mapJson());
    ASSERT_TRUE(map);
    // Maps old section ids to those of the copies. S2 has no entry, so its item is left out and
    // three items become two.
    const QHash<QString, QString> ids{{"S1", "N1"}, {"S3", "N3"}};
    // Duplication needs the picture file of the source book and gives nothing without it, so the
    // same call succeeds once the picture has been written.
    EXPECT_FALSE(map->duplicate(kNewBookId, kBookId, ids)); // picture missing

    writePicture("pic.png");
    // The new book's id comes first and the source's second. Swapped, the call would look for the
    // picture in the wrong folder.
    const auto copy = map->duplicate(kNewBookId, kBookId, ids);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->id, map->id);
    EXPECT_EQ(copy->bookId, QString::fromLatin1(kNewBookId));
    EXPECT_EQ(copy->exitCode, map->exitCode);
    EXPECT_EQ(copy->defaultImage, 0);
    EXPECT_EQ(copy->createTime, copy->updateTime);
    ASSERT_EQ(copy->items.size(), 2u);
    EXPECT_EQ(copy->items[0].sectionId, QStringLiteral("N1"));
    EXPECT_EQ(copy->items[1].sectionId, QStringLiteral("N3"));
    EXPECT_NE(copy->items[0].id, map->items[0].id);
    EXPECT_EQ(copy->items[0].areaItem.color, map->items[0].areaItem.color);
    EXPECT_DOUBLE_EQ(copy->items[0].areaItem.location.centerX, 0.375);
    EXPECT_TRUE(copy->mapViewFileName.endsWith(".png"));
    EXPECT_NE(copy->mapViewFileName, map->mapViewFileName);
    // The picture is copied into the new book's folder under its new name, so the two books do not
    // share a file.
    EXPECT_TRUE(QFileInfo::exists(FileUtil::appSupportPath + "/" + kNewBookId + "_book/" + copy->mapViewFileName));
}

} // namespace
