// Done of the map editor: the book folder, books.db and the requests the
// server sees on every way of saving and removing a map view. The old
// picture goes only once nothing refers to it, and the server is asked to
// delete it only after it holds the uploaded book.

#include "sections/section_env.h"

#include "app/mapview/map_view_logic.h"
#include "app/mapview/map_view_saver.h"
#include "books/book_copy_files.h"
#include "books/map_view.h"

#include <QDir>
#include <QImage>
#include <memory>

namespace {
// Runs the real editor logic and saver against a published book with two sections. A test opens
// the editor, edits the shared MapViewState through MapViewLogic, then hands that state's config
// and preview to MapViewSaver. The outcome is read back from the book folder, the database row,
// the Book in memory and the requests the test server recorded. Saving and removing only report
// the replaced pictures; asking the server to delete them is a separate step, updateMapView, which
// a test has to run itself.
class MapSave : public ::testing::Test {
protected:
    SectionEnv env;
    BookPtr book;

    void SetUp() override
    {
        // Has to exist before anything calls state() or MapViewLogic, since both work on the one
        // instance that MapViewState::get() returns.
        mapState = std::make_unique<MapViewState>();
        book = env.publish(env.bookWithSections("Campus", 2));
        // Forgets what publishing sent, so request counts and positions in a test cover only its
        // own steps.
        env.server.clearRequests();
    }
    void TearDown() override { mapState.reset(); }

    std::unique_ptr<MapViewState> mapState;

    static MapViewState &state() { return MapViewState::get(); }
    QString folder() const { return *BookFolderTree::bookFolder(*book->id); }
    // The book folder's files (no section folders).
    QStringList files() const
    {
        return QDir(folder()).entryList(QDir::Files, QDir::Name);
    }
    // Whatever is left once the two known files are taken out counts as a picture. A stray or
    // half-written file would therefore show up here too, and a size of 1 also proves that nothing
    // was left behind.
    QStringList pictures() const
    {
        QStringList all = files();
        all.removeAll("MapView.json");
        all.removeAll("Cover.png");
        return all;
    }
    // Reads the row in the database, not the Book in memory, so a test can tell whether a change
    // was really stored.
    QString storedTime() const
    {
        return env_query("SELECT updateTime FROM Book WHERE id = ?").toString();
    }
    // Binds the book's id as the single parameter, so the SQL needs exactly one placeholder. The
    // cast lets const helpers such as storedTime() use it.
    QVariant env_query(const QString &sql) const
    {
        return const_cast<SectionEnv &>(env).queryLocal(sql, {*book->id});
    }
    int deleteRequests() const { return int(env.server.requests("/api/deleteRepositoryContent").size()); }

    // The editor opened on the book, with a complete map view entered on
    // built-in background `number`.
    void editComplete(int number)
    {
        // The editor must be opened first: the three calls after it change the state it sets up.
        runTask(MapViewLogic::initEditor(book, {}));
        runTask(MapViewLogic::useDefaultBackground(number));
        MapViewLogic::setExitCode("123456");
        MapViewLogic::addArea(800, 600, 0);
    }
    MapViewSaveResult save()
    {
        return runTask(MapViewSaver::save(state().mapViewConfigModel.value(), state().previewImage.value()));
    }
    MapViewSaveResult remove() { return runTask(MapViewSaver::remove(state().mapViewConfigModel.value())); }
};
} // namespace

TEST_F(MapSave, ABuiltInBackgroundIsCopiedUnderANewName)
{
    editComplete(3);
    // save() calls the saver directly, so this checks on its own that Done would choose saving for
    // what was entered.
    ASSERT_EQ(MapViewLogic::doneState(*state().mapViewConfigModel.value().mapViewConfig, state().previewImage.value()),
              MapViewLogic::DoneState::save);
    const MapViewSaveResult result = save();
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_TRUE(result.replacedPictures.isEmpty());
    ASSERT_EQ(pictures().size(), 1);
    const QString picture = pictures().front();
    // The pattern is a random (version 4) UUID in lower case: the third group starts with 4 and
    // the fourth with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.png$")
                    .match(picture)
                    .hasMatch())
        << picture.toStdString();
    // Decoding the copy shows that a whole picture was written, not just a file with the right
    // name.
    EXPECT_EQ(QImage(folder() + "/" + picture).size(), QSize(960, 640));

    const auto stored = MapViewService::load(*book);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->mapViewFileName, picture);
    EXPECT_EQ(stored->originalFileName, "Mapview_BG3.png");
    EXPECT_EQ(stored->defaultImage, 3);
    EXPECT_EQ(stored->exitCode, "123456");
    // On a first save all three times are equal. Later saves keep createTime, and imageUpdateTime
    // stays unless the picture changes.
    EXPECT_EQ(stored->createTime, stored->updateTime);
    EXPECT_EQ(stored->imageUpdateTime, stored->updateTime);
    ASSERT_TRUE(book->mapView);
    EXPECT_EQ(book->mapView->mapViewFileName, picture);
    // One save stamps the same time on the map view file, the Book in memory and the database row.
    EXPECT_EQ(book->updateTime, stored->updateTime);
    EXPECT_EQ(storedTime(), stored->updateTime);
    EXPECT_EQ(deleteRequests(), 0);
}

TEST_F(MapSave, ReplacingThePictureDeletesTheOldOneLastAndOnTheServerAfterTheUpload)
{
    editComplete(3);
    ASSERT_TRUE(save().ok);
    const QString old = pictures().front();
    // Kept now because the next save replaces book->mapView.
    const QString firstCreated = book->mapView->createTime;

    // The same built-in background chosen again is a new picture too.
    runTask(MapViewLogic::initEditor(book, {}));
    runTask(MapViewLogic::useDefaultBackground(3));
    const MapViewSaveResult result = save();
    ASSERT_TRUE(result.ok);
    ASSERT_EQ(pictures().size(), 1);
    EXPECT_NE(pictures().front(), old);
    EXPECT_EQ(result.replacedPictures, QStringList({old}));
    EXPECT_EQ(MapViewService::load(*book)->mapViewFileName, pictures().front());
    EXPECT_EQ(MapViewService::load(*book)->createTime, firstCreated);
    EXPECT_EQ(deleteRequests(), 0); // nothing asked before the upload

    // The second half plays the caller's part: it passes on the names save() reported, which
    // starts the upload and, after it, the removal.
    SectionModel model(env.sections);
    runTask(model.logic().updateMapView(result.replacedPictures));
    env.settle();
    // The old picture's removal follows the upload's reply on its own turn.
    auto removalSent = [&] {
        for (const auto &request : env.server.requests())
            if (request.path.contains("/api/deleteRepositoryContent"))
                return true;
        return false;
    };
    waitUntil(removalSent, 10000);
    const auto all = env.server.requests();
    // Both stay at -1 when no such request came. A missing upload then fails the first assertion,
    // and a missing removal the second, as -1 is not greater than an upload index of 0 or more.
    // This also catches a wait above that ran out of time.
    int upload = -1;
    int removal = -1;
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].path.contains("/api/uploadRepositoryItem") && upload < 0)
            upload = i;
        if (all[i].path.contains("/api/deleteRepositoryContent"))
            removal = i;
    }
    ASSERT_GE(upload, 0);
    ASSERT_GT(removal, upload);
    const Json body = all[removal].json();
    EXPECT_EQ(body.value("fileName", std::string()), old.toStdString());
    EXPECT_EQ(body.value("filePath", std::string()), (*book->id + "_book").toStdString());
    EXPECT_EQ(body.value("mimeType", std::string()), "image/png");
}

// Another account's copy of the book (parked while this one is live) may
// still show the old picture: replacing or removing this copy's map view
// keeps it, in the book folder and on the server.
TEST_F(MapSave, APictureAnotherCopyShowsIsKept)
{
    editComplete(3);
    ASSERT_TRUE(save().ok);
    const QString old = pictures().front();
    const QString other = QStringLiteral("00000000-0000-4000-8000-0000000000aa");
    const auto others = BookCopyFiles::folderOf(*book->id, other);
    ASSERT_TRUE(others && QDir().mkpath(*others));
    // Needs the first save, which wrote the file being copied. From here on two map view files
    // name the same old picture.
    ASSERT_TRUE(QFile::copy(*BookCopyFiles::mapViewFilePath(*book->id, book->userId), *others + "/MapView.json"));

    runTask(MapViewLogic::initEditor(book, {}));
    runTask(MapViewLogic::useDefaultBackground(2));
    const MapViewSaveResult replaced = save();
    ASSERT_TRUE(replaced.ok);
    EXPECT_TRUE(replaced.replacedPictures.isEmpty());
    EXPECT_TRUE(pictures().contains(old));
    // Read before remove(), which clears book->mapView.
    const QString mine = book->mapView->mapViewFileName;

    const MapViewSaveResult removed = remove();
    ASSERT_TRUE(removed.ok);
    // Only the second picture is reported, as nothing else refers to it; the first stays because
    // the other copy's file still names it.
    EXPECT_EQ(removed.replacedPictures, QStringList({mine}));
    EXPECT_EQ(pictures(), QStringList({old}));
}

TEST_F(MapSave, AFailedUploadKeepsTheOldPictureOnTheServer)
{
    editComplete(2);
    ASSERT_TRUE(save().ok);
    runTask(MapViewLogic::initEditor(book, {}));
    runTask(MapViewLogic::useDefaultBackground(5));
    const MapViewSaveResult result = save();
    // Makes sure there is a picture to delete; without one, the zero at the end would prove
    // nothing.
    ASSERT_EQ(result.replacedPictures.size(), 1);
    // Set before updateMapView, so that the upload it starts is the one that fails.
    env.server.addFault("/api/uploadRepositoryItem", failing(500, 5));
    SectionModel model(env.sections);
    runTask(model.logic().updateMapView(result.replacedPictures));
    env.settle();
    EXPECT_EQ(deleteRequests(), 0);
}

TEST_F(MapSave, AMapViewFileThatCannotBeWrittenKeepsTheOldPicture)
{
    editComplete(3);
    ASSERT_TRUE(save().ok);
    const QString old = pictures().front();
    const QString oldTime = storedTime();
    runTask(MapViewLogic::initEditor(book, {}));
    runTask(MapViewLogic::useDefaultBackground(8));
    // The file cannot be replaced: a folder stands in its place.
    ASSERT_TRUE(QFile::remove(MapViewService::copyFolder(*book) + "/MapView.json"));
    // The file had to go first, as a folder cannot be made where a file of that name exists.
    ASSERT_TRUE(QDir().mkpath(MapViewService::copyFolder(*book) + "/MapView.json"));
    const MapViewSaveResult result = save();
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
    // The old picture is still there, the new copy gone, nothing else moved.
    EXPECT_EQ(pictures(), QStringList({old}));
    EXPECT_EQ(book->mapView->mapViewFileName, old);
    EXPECT_EQ(storedTime(), oldTime);
    EXPECT_EQ(deleteRequests(), 0);
}

TEST_F(MapSave, ChangingOnlyAreasTouchesNoPicture)
{
    editComplete(4);
    ASSERT_TRUE(save().ok);
    const QString picture = pictures().front();
    // Compared after the save: new areas and a new code must not make the unchanged picture look
    // updated.
    const QString imageTime = book->mapView->imageUpdateTime;
    runTask(MapViewLogic::initEditor(book, {}));
    MapViewLogic::addArea(800, 600, 5);
    MapViewLogic::setExitCode("654321");
    const MapViewSaveResult result = save();
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.replacedPictures.isEmpty());
    EXPECT_EQ(pictures(), QStringList({picture}));
    const auto stored = MapViewService::load(*book);
    EXPECT_EQ(stored->mapViewFileName, picture);
    EXPECT_EQ(stored->imageUpdateTime, imageTime);
    // One area from editComplete and one added here.
    EXPECT_EQ(stored->items.size(), 2u);
    EXPECT_EQ(stored->exitCode, "654321");
}

TEST_F(MapSave, AreasOfDeletedSectionsAreNotSaved)
{
    editComplete(1);
    MapViewLogic::addArea(800, 600, 1);
    const auto config = state().mapViewConfigModel.value().mapViewConfig;
    ASSERT_EQ(config->items.size(), 2u);
    book->sections->pop_back(); // the second area's section went meanwhile
    // The section was removed behind the editor's back, so the state is published again before
    // saving. Two areas were entered and one is stored.
    state().republish();
    ASSERT_TRUE(save().ok);
    EXPECT_EQ(MapViewService::load(*book)->items.size(), 1u);
}

TEST_F(MapSave, AMissingTemporaryCopyStopsTheSaveWithAMessage)
{
    editComplete(6);
    ASSERT_TRUE(save().ok);
    const QStringList before = files();
    const QByteArray json = FileUtil::getFileData(MapViewService::copyFolder(*book) + "/MapView.json");
    // A copy of the value, not a reference, because the successful save further down overwrites
    // book->mapView.
    const auto saved = *book->mapView;

    runTask(MapViewLogic::initEditor(book, {}));
    const QString picked = env.home.path() + "/photos/site.png";
    QDir().mkpath(QFileInfo(picked).absolutePath());
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(picked));
    ASSERT_EQ(runTask(MapViewLogic::useAlbumPicture(picked)), "site.png");
    // Picking put a copy under the temporary folder, and the save reads that one. The picked file
    // itself still exists, so only the lost copy can stop the save.
    ASSERT_TRUE(QFile::remove(QDir(FileUtil::tempPath).filePath("site.png")));

    const MapViewSaveResult result = save();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, MapViewSaver::missingPictureText());
    EXPECT_EQ(files(), before);
    EXPECT_EQ(FileUtil::getFileData(MapViewService::copyFolder(*book) + "/MapView.json"), json);
    EXPECT_EQ(book->mapView->mapViewFileName, saved.mapViewFileName);

    // Picked again, it saves; the user's name is kept as the original one.
    ASSERT_EQ(runTask(MapViewLogic::useAlbumPicture(picked)), "site.png");
    const MapViewSaveResult again = save();
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(book->mapView->originalFileName, "site.png");
    EXPECT_EQ(book->mapView->defaultImage, 0);
    EXPECT_EQ(QImage(folder() + "/" + book->mapView->mapViewFileName).size(), QSize(64, 48));
    EXPECT_FALSE(QFile::exists(QDir(FileUtil::tempPath).filePath("site.png")));
    // The picture replaced is the one from the first save: the failed attempt in between left
    // nothing to replace.
    EXPECT_EQ(again.replacedPictures, QStringList({saved.mapViewFileName}));
}

TEST_F(MapSave, ClearThenDoneRemovesTheMapView)
{
    editComplete(7);
    ASSERT_TRUE(save().ok);
    const QString old = pictures().front();
    runTask(MapViewLogic::initEditor(book, {}));
    runTask(MapViewLogic::clear(2));
    ASSERT_EQ(MapViewLogic::doneState(*state().mapViewConfigModel.value().mapViewConfig, state().previewImage.value()),
              MapViewLogic::DoneState::remove);
    const QString timeBefore = storedTime();
    const MapViewSaveResult result = remove();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.replacedPictures, QStringList({old}));
    EXPECT_TRUE(pictures().isEmpty());
    EXPECT_FALSE(QFile::exists(MapViewService::copyFolder(*book) + "/MapView.json"));
    EXPECT_FALSE(book->mapView.has_value());
    // Removing a map view counts as a change to the book, so its stored time moves on.
    EXPECT_NE(storedTime(), timeBefore);
    EXPECT_EQ(deleteRequests(), 0);
}

TEST_F(MapSave, TheFirstDoneWithNothingEnteredWritesNothing)
{
    runTask(MapViewLogic::initEditor(book, {}));
    const QStringList before = files();
    const QString timeBefore = storedTime();
    const MapViewSaveResult result = remove();
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.replacedPictures.isEmpty());
    EXPECT_EQ(files(), before);
    // With no map view to remove, the book's time stays as it was, unlike after a real removal.
    EXPECT_EQ(storedTime(), timeBefore);
    EXPECT_FALSE(book->mapView.has_value());
}

TEST_F(MapSave, PictureNamesFromOutsideNeverLeaveTheBookFolder)
{
    // A map view from a server or an archive naming a picture outside the
    // book folder: it is neither shown nor deleted.
    const QString outside = env.home.path() + "/keep.png";
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(outside));
    MapViewConfig hostile;
    hostile.mapViewFileName = "../../keep.png";
    // A valid code, and a real image at the outside path, leave the picture's name as the reason
    // for the refusal.
    hostile.exitCode = "123456";
    book->mapView = hostile;
    EXPECT_FALSE(MapViewLogic::initPlayerNow(book, {}, MapViewFrom::Default));
    runTask(MapViewLogic::initEditor(book, {}));
    runTask(MapViewLogic::clear(1));
    const MapViewSaveResult result = remove();
    ASSERT_TRUE(result.ok);
    // A name that is not reported is not passed on to updateMapView either, so the server would
    // not be asked to delete it.
    EXPECT_TRUE(result.replacedPictures.isEmpty());
    EXPECT_TRUE(QFile::exists(outside));
}
