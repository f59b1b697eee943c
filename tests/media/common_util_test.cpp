/*
 * Checks CommonUtil in two ways. The checks on addresses and links and the small lookups are pure
 * functions, run over tables of input and expected answer. The calls that need a location service,
 * a camera or a screen renderer are coroutines driven by runTask, first without the platform's
 * service and then, for location and camera, with a fake. A fake is never handed over: creating an
 * object of the service's class is enough for CommonUtil to use it, so it has to live as long as
 * the calls that need it.
 */
#include "books/store/db_config_entry.h"
#include "books/store/sqlite_service.h"
#include "platform/picture_picker.h"
#include "platform/screen_renderer.h"
#include "support/fixtures.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/test_core.h"
#include "media/common_util.h"
#include "base/loading_manager.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

// The whole text has to be an address: a blank or line break at the end is refused. The line break
// has its own row because $ in a regular expression also matches just before a final newline. The
// domain needs a dot and no empty part, which rules out localhost and example..com.
TEST(CommonUtil, MailAddresses)
{
    struct Case { const char *text; bool ok; };
    for (const Case &c : std::initializer_list<Case>{
             {"user@example.com", true}, {"@example.com", true}, {"a.b+c@mail.example.co.jp", true},
             {"user@localhost", false}, {"user@example..com", false}, {"user@example.com ", false},
             {"user@example.com\n", false}, {"user example.com", false}, {"user@exa mple.com", false}, {"", false},
         })
        EXPECT_EQ(CommonUtil::checkMailAddress(QString::fromUtf8(c.text)), c.ok) << c.text;
    EXPECT_FALSE(CommonUtil::checkMailAddress(std::nullopt));
}

// Two forms are accepted: a web link on the app. host, by http or https, and a link in the app's
// own scheme on the bare domain. The parameter is named code in the first and accessCode in the
// second. The code is three groups of four, with nothing before, inside or after it: a fifth
// character in the last group, a further parameter, a line break or a leading blank each fail.
TEST(CommonUtil, AccessCodeLinks)
{
    // The rows are built from the constant the checks are about, so they stay right if the domain
    // changes.
    const QString d = CommonUtil::productWebDomain;
    struct Case { QString text; bool ok; };
    for (const Case &c : QList<Case>{
             {QStringLiteral("https://app.%1/app-accesscode?code=AB12-CD34-EF56").arg(d), true},
             {QStringLiteral("http://app.%1/app-accesscode?code=AB12-CD34-EF56").arg(d), true},
             {QStringLiteral("https://app.%1/app-accesscode?code=AB12-CD34-EF567").arg(d), false},
             {QStringLiteral("https://app.%1/app-accesscode?code=AB12-CD34-EF56&x=1").arg(d), false},
             {QStringLiteral("https://%1/app-accesscode?code=AB12-CD34-EF56").arg(d), false},
             {QStringLiteral("folvanex://%1/addAccessCode?accessCode=AB12-CD34-EF56").arg(d), true},
             {QStringLiteral("folvanex://other.example.org/addAccessCode?accessCode=AB12-CD34-EF56"), false},
             {QStringLiteral("https://app.%1/app-accesscode?code=AB12-CD\n4-EF56").arg(d), false},
             {QStringLiteral(" https://app.%1/app-accesscode?code=AB12-CD34-EF56").arg(d), false},
         })
        EXPECT_EQ(CommonUtil::checkAccessCode(c.text), c.ok) << qPrintable(c.text);
    EXPECT_FALSE(CommonUtil::checkAccessCode(std::nullopt));
}

// Stricter than the access code links: https only, and an id must follow workgroup, as a parameter
// or as a path part.
TEST(CommonUtil, InvitationLinksOnlyOnTheProductsHosts)
{
    const QString d = CommonUtil::productWebDomain;
    struct Case { QString text; bool ok; };
    // The host must be equal to the team. host, not just begin with it. In the row with @, the
    // text before that sign is user information by the URL rules, so the host is evil.org. A port
    // is refused too, even on the right host.
    for (const Case &c : QList<Case>{
             {QStringLiteral("https://team.%1/join/workgroup?id=7").arg(d), true},
             {QStringLiteral("https://team.%1/join/workgroup/7").arg(d), true},
             {QStringLiteral("https://team.%1/join/workgroup").arg(d), false},
             {QStringLiteral("http://team.%1/join/workgroup?id=7").arg(d), false},
             {QStringLiteral("https://evil.example.org/join/workgroup?id=7"), false},
             {QStringLiteral("https://%1/join/workgroup?id=7").arg(d), false},
             {QStringLiteral("https://team.%1.evil.org/join/workgroup?id=7").arg(d), false},
             {QStringLiteral("https://team.%1@evil.org/join/workgroup?id=7").arg(d), false},
             {QStringLiteral("https://team.%1:8443/join/workgroup?id=7").arg(d), false},
             {QStringLiteral("https://team.%1/other?id=7").arg(d), false},
         })
        EXPECT_EQ(CommonUtil::checkInviteQRAddress(c.text), c.ok) << qPrintable(c.text);
    EXPECT_FALSE(CommonUtil::checkInviteQRAddress(std::nullopt));
}

TEST(CommonUtil, VideoSiteLinks)
{
    EXPECT_TRUE(CommonUtil::isUriYoutubeVideo(QStringLiteral("https://youtu.be/abc")));
    // Host names ignore case, so the mixed spelling counts.
    EXPECT_TRUE(CommonUtil::isUriYoutubeVideo(QStringLiteral("https://www.YouTube.com/watch?v=abc")));
    EXPECT_TRUE(CommonUtil::isUriYoutubeVideo(QStringLiteral("https://m.youtube.com/watch?v=abc")));
    // The site's name in the path does not count; the host decides.
    EXPECT_FALSE(CommonUtil::isUriYoutubeVideo(QStringLiteral("https://example.com/youtube.com")));
    EXPECT_FALSE(CommonUtil::isUriYoutubeVideo(std::nullopt));
}

TEST(CommonUtil, ColoursAvatarsAndTitles)
{
    EXPECT_EQ(CommonUtil::colorMap.at(QStringLiteral("red")), QColor(QStringLiteral("#FF0E18")));
    EXPECT_EQ(CommonUtil::colorMap.at(QStringLiteral("indigo")), QColor(QStringLiteral("#5856D6")));
    // The map is keyed by an optional, and having no colour name is an entry of its own. It is
    // among the 11 counted below.
    EXPECT_EQ(CommonUtil::colorMap.at(std::nullopt), QColor(Qt::black));
    EXPECT_EQ(CommonUtil::colorMap.size(), 11u);
    for (const auto &entry : CommonUtil::colorMap)
        EXPECT_EQ(entry.second.alpha(), 255);

    EXPECT_EQ(CommonUtil::getUserAvatar(QString()), QStringLiteral("assets/backgrounds/Default_Avatar1.png"));
    EXPECT_EQ(CommonUtil::getUserAvatar(QStringLiteral("A")), QStringLiteral("assets/backgrounds/Default_Avatar2.png"));
    // The avatar is chosen from the characters of the text regardless of their order, so the same
    // text gets the same picture on each call.
    EXPECT_EQ(CommonUtil::getUserAvatar(QStringLiteral("Ab")), CommonUtil::getUserAvatar(QStringLiteral("bA")));

    // Without a given ending only the part from the last dot is cut, so earlier dots stay in the
    // title.
    EXPECT_EQ(CommonUtil::getTitle(QStringLiteral("report.final.pdf")), QStringLiteral("report.final"));
    EXPECT_EQ(CommonUtil::getTitle(QStringLiteral("README")), QStringLiteral("README"));
    EXPECT_EQ(CommonUtil::getTitle(QStringLiteral("movie.mp4"), QStringLiteral("mp4")), QStringLiteral("movie"));
    // An ending longer than the name must leave the name whole; cutting by length alone would go
    // below zero here.
    EXPECT_EQ(CommonUtil::getTitle(QStringLiteral("abc"), QStringLiteral("abcdef")), QStringLiteral("abc"));

    const QSizeF small = CommonUtil::getTextSize(QStringLiteral("Hello"), QFont(QStringLiteral("DejaVu Sans"), 10));
    const QSizeF large = CommonUtil::getTextSize(QStringLiteral("Hello Hello"), QFont(QStringLiteral("DejaVu Sans"), 10));
    EXPECT_GT(small.width(), 0);
    EXPECT_GT(large.width(), small.width());
    // Both texts are one line in the same font, so only the width may grow.
    EXPECT_EQ(large.height(), small.height());
}

TEST(CommonUtil, ProfilePicturesAreResizedTo132Square)
{
    TempHome home;
    // Twice as wide as high and saved as JPEG: the result must still be square, and PNG whatever
    // the source format was.
    QImage wide(1000, 500, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    const QString path = home.path() + QStringLiteral("/wide.jpg");
    ASSERT_TRUE(wide.save(path));
    const auto png = CommonUtil::resizeImage(path);
    ASSERT_TRUE(png.has_value());
    EXPECT_TRUE(png->startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(*png).size(), QSize(132, 132));

    const QString junk = fixtures::writeFile(home.path() + QStringLiteral("/junk.png"), "not a picture");
    // Two kinds of failure: a file that is there but cannot be decoded gives an empty result, a
    // missing file throws. Callers have to handle both.
    EXPECT_FALSE(CommonUtil::resizeImage(junk).has_value());
    EXPECT_THROW(CommonUtil::resizeImage(home.path() + QStringLiteral("/missing.png")), AppError);
}

namespace {
// Answers from its fields, which a test may change between calls. The time limit and the
// coordinates passed in are ignored.
class FakeLocation : public LocationService {
public:
    bool enabled = true;
    LocationPermission atCheck = LocationPermission::whileInUse;
    LocationPermission atRequest = LocationPermission::whileInUse;
    QList<Place> places;
    // Counts how often the user would have been asked for permission.
    int requests = 0;
    QCoro::Task<bool> isLocationServiceEnabled() override { co_return enabled; }
    QCoro::Task<LocationPermission> checkPermission() override { co_return LocationPermission(atCheck); }
    QCoro::Task<LocationPermission> requestPermission() override
    {
        ++requests;
        co_return LocationPermission(atRequest);
    }
    QCoro::Task<GeoPosition> getCurrentPosition(std::chrono::milliseconds) override { co_return GeoPosition{35.0, 139.0}; }
    QCoro::Task<QList<Place>> placemarkFromCoordinates(double, double) override { co_return QList<Place>(places); }
};

// Returns the message of the exception the task ends with, or an empty string if it succeeds, so
// comparing with a message also proves that it threw. The task is moved on because a QCoro task
// cannot be copied.
QString failureOf(QCoro::Task<GeoPosition> task)
{
    try {
        runTask(std::move(task));
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}
} // namespace

TEST(CommonUtil, ThePlaceFallsBackToTokyoAndTheOverlayIsAlwaysDismissed)
{
    int shown = 0, dismissed = 0;
    // The context of both connections: they end with it. Being declared after the counters it is
    // destroyed before them, so the lambdas cannot write to counters that are gone.
    QObject watch;
    QObject::connect(LoadingManager::instance(), &LoadingManager::overlayShown, &watch, [&] { ++shown; });
    QObject::connect(LoadingManager::instance(), &LoadingManager::overlayHidden, &watch, [&] { ++dismissed; });

    // This platform's default: no location service.
    const Place fallback = runTask(CommonUtil::getCity());
    EXPECT_EQ(fallback.locality, QStringLiteral("Tokyo"));
    EXPECT_EQ(fallback.country, QStringLiteral("Japan"));
    EXPECT_EQ(fallback.name, QString());
    // The position itself reports failure by throwing; getCity above turned the same failure into
    // the fallback place.
    EXPECT_EQ(failureOf(CommonUtil::_determinePosition()), QStringLiteral("Location services are disabled."));

    auto fake = std::make_unique<FakeLocation>();
    Place osaka;
    osaka.locality = QStringLiteral("Osaka");
    osaka.country = QStringLiteral("Japan");
    fake->places = {osaka};
    EXPECT_EQ(runTask(CommonUtil::getCity()), osaka);

    fake->atCheck = LocationPermission::denied;
    fake->atRequest = LocationPermission::denied;
    EXPECT_EQ(failureOf(CommonUtil::_determinePosition()), QStringLiteral("Location permissions are denied"));
    // The one request comes from the denied check just above. The earlier getCity found the
    // permission already granted and did not ask.
    EXPECT_EQ(fake->requests, 1);
    fake->atRequest = LocationPermission::deniedForever;
    EXPECT_EQ(failureOf(CommonUtil::_determinePosition()),
              QStringLiteral("Location permissions are permanently denied, we cannot request permissions."));
    EXPECT_EQ(runTask(CommonUtil::getCity()), CommonUtil::fallbackPlace());
    // Permission is granted again, so this time the fallback comes from the empty list of places
    // and not from an error.
    fake->atCheck = LocationPermission::always;
    fake->places.clear(); // no place at the position
    EXPECT_EQ(runTask(CommonUtil::getCity()), CommonUtil::fallbackPlace());

    // Four calls of getCity, one of them successful and three falling back, each show and hide the
    // overlay once. The direct calls of _determinePosition show none.
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(dismissed, 4);
    EXPECT_EQ(LoadingManager::count(), 0);
}

namespace {
class FakeCamera : public PicturePicker {
public:
    // No real quality, so a test can tell that takePhoto has not been called.
    int quality = -1;
    QCoro::Task<std::optional<QString>> takePhoto(int imageQuality) override
    {
        quality = imageQuality;
        co_return QStringLiteral("/photos/1.jpg");
    }
};
} // namespace

TEST(CommonUtil, PhotoQualityFollowsTheQualitySetting)
{
    struct Case { std::optional<QString> setting; int quality; };
    // Medium and no setting at all give the same 70, so 70 is the default.
    for (const Case &c : QList<Case>{{QStringLiteral("low"), 40}, {QStringLiteral("high"), 100},
                                     {QStringLiteral("medium"), 70}, {std::nullopt, 70}})
        EXPECT_EQ(CommonUtil::photoQuality(c.setting), c.quality);

    TempHome home;
    // Needed because takePhoto reads the quality from the stored settings. Created after the
    // temporary home, it is also taken down before it.
    TestCore core;
    EXPECT_FALSE(runTask(CommonUtil::takePhoto()).has_value()); // no camera: as if cancelled
    auto camera = std::make_unique<FakeCamera>();
    EXPECT_EQ(runTask(CommonUtil::takePhoto()), QStringLiteral("/photos/1.jpg"));
    EXPECT_EQ(camera->quality, 70);
    // The setting is read again for each photo: the same camera gets 70 before this entry and 100
    // after it.
    runTask(SQLIteService::getInstance().insertConfig(DBConfigEntry(QStringLiteral("quality"), QStringLiteral("high"))));
    runTask(CommonUtil::takePhoto());
    EXPECT_EQ(camera->quality, 100);
}

TEST(CommonUtil, RenderingAndSignInWithoutThePlatform)
{
    // Takes away any renderer a previous test may have left installed, so the result does not
    // depend on the order of tests.
    ScreenRenderer::install(nullptr);
    QObject part;
    EXPECT_THROW(runTask(CommonUtil::widgetToUiImage(&part)), AppError);
    // Without the platform the sign-in does not throw as rendering does; it gives two empty
    // tokens, so callers must check each.
    const auto tokens = runTask(CommonUtil::googleLogin());
    EXPECT_FALSE(tokens[0].has_value());
    EXPECT_FALSE(tokens[1].has_value());
}
