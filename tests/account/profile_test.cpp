/*
 * Checks the profile editor's model, without its dialog, against a signed-in user, the local store
 * and the test server. A ProfileModel takes its starting values when it is built, holds the edits
 * apart from the signed-in record and brings them out through save(). Each test therefore builds a
 * new model after a save to see what was really kept. Wallpaper uploads are followed by counting
 * the server's requests.
 */
#include "sign_in_fixture.h"

#include "app/account/account_logic.h"
#include "app/account/profile_model.h"
#include "base/file_util.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace {

using Profile = SignInTest;

// The edits are made on a copy: a refused "Done" leaves the signed-in
// record, its row and the server as they were; an accepted one applies them.
TEST_F(Profile, DoneAppliesTheEditsOnlyWhenTheServerAccepts)
{
    // The names given here are the starting values that the refused save must leave in place.
    const QString id = server.addUser(kAnnEmail(), QStringLiteral("password1"), QStringLiteral("Ann"), QStringLiteral("Lee"));
    ASSERT_EQ(signIn(kAnnEmail(), QStringLiteral("password1")), 0);
    ProfileModel profile;
    EXPECT_FALSE(profile.helpHidden);
    profile.firstName = QStringLiteral("Anna");
    profile.helpHidden = true;

    // The second save() must succeed with no clearing in between, so this fault has to be used up
    // by the first request.
    server.addFault(QStringLiteral("/api/modifyUser"), bodyFault(Json{{"code", 500}, {"message", "Refused"}}));
    EXPECT_FALSE(runTask(profile.save(&account())));
    EXPECT_EQ(config().user()->firstName, QStringLiteral("Ann"));
    EXPECT_EQ(runTask(store().getUser(id)).firstName, QStringLiteral("Ann"));

    // The same model is saved again without repeating the edits: a refusal must not lose what the
    // user has typed.
    EXPECT_TRUE(runTask(profile.save(&account())));
    EXPECT_EQ(config().user()->firstName, QStringLiteral("Anna"));
    // helpHidden is not stored as a flag of its own. It becomes the entry "help" in the list of
    // excluded books, on the server as well as locally.
    EXPECT_EQ(config().user()->excludedDefaultBooks, QStringList{QStringLiteral("help")});
    EXPECT_EQ(runTask(store().getUser(id)).firstName, QStringLiteral("Anna"));
    EXPECT_EQ(server.user(id)->firstName, QStringLiteral("Anna"));
    EXPECT_EQ(server.user(id)->excludedDefaultBooks, QStringList{QStringLiteral("help")});

    // Turning the help book back on removes the first "help" only.
    ProfileModel again;
    EXPECT_TRUE(again.helpHidden);
    again.helpHidden = false;
    // editedRecord() shows what would be saved without saving it: ["help"] becomes an empty list,
    // while the stored record keeps its entry.
    EXPECT_EQ(again.editedRecord().excludedDefaultBooks, QStringList{});
}

// Follows a picture and a wallpaper from a file to the server, including a file that is no
// picture, a save with nothing changed and the removal.
TEST_F(Profile, PictureAndWallpaper)
{
    server.addUser(kAnnEmail(), QStringLiteral("password1"));
    ASSERT_EQ(signIn(kAnnEmail(), QStringLiteral("password1")), 0);
    // The sign-in's own wallpaper download (none on the server) is done.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/api/getWallpaper")) == 1; }));
    // The count rises when the request arrives at the server; the extra wait lets its answer be
    // dealt with here before the wallpaper is examined.
    QTest::qWait(50);
    QTemporaryDir dir;
    const QString picture = dir.filePath(QStringLiteral("me.png"));
    // Deliberately not square, so that the size of 132 by 132 checked below can only come from a
    // conversion.
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name ends in .png but the content is text, so a check of the extension alone would
    // accept it.
    file.write("not a picture");
    file.close();

    ProfileModel profile;
    EXPECT_FALSE(profile.wallpaperPath);
    EXPECT_FALSE(profile.choosePicture(broken));
    EXPECT_FALSE(profile.profileImage);
    ASSERT_TRUE(profile.choosePicture(picture));
    // The model holds the picture as base64 text of an encoded image, so it is decoded twice to
    // get at its size.
    EXPECT_EQ(QImage::fromData(QByteArray::fromBase64(profile.profileImage->toLatin1())).size(), QSize(132, 132));

    profile.setWallpaper(picture);
    ASSERT_TRUE(runTask(profile.save(&account())));
    EXPECT_TRUE(QFile::exists(profile.storedWallpaperPath()));
    // Waited for, because the upload may still be running when save() has returned.
    EXPECT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/api/uploadWallpaper")) == 1; }));

    // Unchanged stored wallpaper: no upload.
    ProfileModel same;
    // The new model finds the stored wallpaper by itself, which is what lets save() see that
    // nothing has changed.
    ASSERT_TRUE(same.wallpaperPath);
    ASSERT_TRUE(runTask(same.save(&account())));
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/uploadWallpaper")), 1);

    // No wallpaper: the file goes and the server is told.
    same.setWallpaper(std::nullopt);
    ASSERT_TRUE(runTask(same.save(&account())));
    EXPECT_FALSE(QFile::exists(same.storedWallpaperPath()));
    EXPECT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/api/uploadWallpaper")) == 2; }));
    // Removal uses the same request as an upload, with a null image, which is why the count goes
    // to 2.
    EXPECT_TRUE(server.lastRequest(QStringLiteral("/api/uploadWallpaper"))->json()["image"].is_null());
}

} // namespace
