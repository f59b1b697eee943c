/*
 * Tests what the program keeps or learns about itself: stored preferences, details of the machine,
 * a lasting device id and the package information. Much of it arrives through coroutines, so the
 * tests either run a task to its end or poll until a placeholder has been replaced. Restarts are
 * imitated by destroying an owner and building a new one over the same temporary home. Several
 * tests therefore check lifetimes: what an owner leaves behind, and what becomes of an answer that
 * comes after it has gone.
 */
#include "books/store/sqlite_service.h"
#include "platform/device_info.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/test_core.h"
#include "base/app_info.h"
#include "media/common_util.h"
#include "base/sp_util.h"

#include <QCoroTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimer>

TEST(SPUtil, ObjectsRoundTripAndSurviveAReopen)
{
    TempHome home;
    // Held in an optional so that it can be destroyed and rebuilt in the middle of the test.
    std::optional<SPUtil> prefs(std::in_place);
    SPUtil *sp = runTask(SPUtil::getInstance());
    ASSERT_NE(sp, nullptr);
    // A key that was never set gives no value; it is not an error.
    EXPECT_FALSE(sp->getObject(QStringLiteral("never-set")).has_value());

    const Json paused = {{"bookId", "0F8FAD5B-D9CB-469F-A165-70867728950E"}, {"index", 3}, {"ratio", 1.0},
                         {"answers", Json::array({1, "x", nullptr})}, {"title", "日本語"}};
    EXPECT_TRUE(runTask(sp->setObject(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"), paused)));
    EXPECT_EQ(sp->getObject(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")), paused);

    prefs.emplace(); // the program starts again over the same file
    // emplace destroyed the earlier SPUtil, so the pointer obtained before it must not be used
    // again.
    sp = runTask(SPUtil::getInstance());
    const auto reread = sp->getObject(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    ASSERT_TRUE(reread.has_value());
    // Text is compared because it is stricter than values: 1.0 coming back as 1, or keys in
    // another order, would show here.
    EXPECT_EQ(reread->dump(), paused.dump()); // key order and 1.0 kept

    // Nothing is awaited, so the removal has to be visible to the very next read.
    sp->delete_(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_FALSE(sp->getObject(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")).has_value());
}

TEST(SPUtil, ConcurrentFirstCallsShareOneInstance)
{
    TempHome home;
    const SPUtil prefs;
    // Both calls are made before either is awaited, so the second arrives without the first one's
    // result having been collected.
    auto first = SPUtil::getInstance();
    auto second = SPUtil::getInstance();
    SPUtil *a = runTask(std::move(first));
    SPUtil *b = runTask(std::move(second));
    EXPECT_EQ(a, b);
}

TEST(SPUtil, UseBeforeOpeningIsAStateError)
{
    TempHome home;
    SPUtil handle;
    try {
        // getInstance was never called, so the handle exists but is not open. setObject returns a
        // task and its error comes out when that is run, whereas getObject and delete_ below throw
        // from the call itself.
        runTask(handle.setObject(QStringLiteral("k"), Json::object()));
        ADD_FAILURE() << "no state error";
    } catch (const AppError &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("SPUtil 尚未初始化，请先调用 getInstance()"));
    }
    EXPECT_THROW(handle.getObject(QStringLiteral("k")), AppError);
    EXPECT_THROW(handle.delete_(QStringLiteral("k")), AppError);
}

TEST(SPUtil, AValueThatIsNoJsonObjectIsAClearError)
{
    TempHome home;
    const SPUtil prefs;
    SPUtil *sp = runTask(SPUtil::getInstance());
    // Writing an array is accepted; the check for an object happens on reading.
    runTask(sp->setObject(QStringLiteral("list"), Json::array({1, 2})));
    EXPECT_THROW(sp->getObject(QStringLiteral("list")), AppError);
}

namespace {
class FailingPlugin : public DeviceInfoPlugin {
public:
    QCoro::Task<DeviceDetails> deviceInfo() override
    {
        throw AppError(QStringLiteral("platform says no"));
        // Never reached, but a co_return makes this function a coroutine. The exception is
        // therefore kept in the task and thrown where the task is awaited, not out of the call to
        // deviceInfo.
        co_return DeviceDetails{};
    }
};
// Answers after a while, as a slow platform does.
class SlowPlugin : public DeviceInfoPlugin {
public:
    QCoro::Task<DeviceDetails> deviceInfo() override
    {
        // Long enough for a test to destroy the owner while the answer is still on its way.
        co_await QCoro::sleepFor(std::chrono::milliseconds(100));
        DeviceDetails details;
        details.numberOfCores = 2;
        details.computerName = QStringLiteral("slow");
        details.systemMemoryInMegabytes = 1;
        co_return details;
    }
};
} // namespace

TEST(DeviceInfo, CollectsTheMachineDetailsInTheBackground)
{
    EXPECT_EQ(DeviceInfo::instance(), nullptr);
    {
        const DeviceInfo device;
        ASSERT_EQ(DeviceInfo::instance(), &device);
        // The constructor returns before the details are there; until then the map is empty.
        ASSERT_TRUE(waitUntil([&] { return !device.values().isEmpty(); }));
        const QVariantMap values = device.values();
        EXPECT_GE(values.value(QStringLiteral("numberOfCores")).toInt(), 1);
        EXPECT_FALSE(values.value(QStringLiteral("computerName")).toString().isEmpty());
        EXPECT_GT(values.value(QStringLiteral("systemMemoryInMegabytes")).toLongLong(), 0);
    }
    // Gone with its owner: nothing is left behind for whoever comes next.
    EXPECT_EQ(DeviceInfo::instance(), nullptr);
    EXPECT_EQ(DeviceInfo::deviceId(), QString());
}

TEST(DeviceInfo, APlatformErrorLeavesTheErrorMap)
{
    const DeviceInfo device(std::make_shared<FailingPlugin>());
    ASSERT_TRUE(waitUntil([&] { return !device.values().isEmpty(); }));
    // The plugin's own message does not appear: the map holds one fixed text, under a key that
    // includes the colon.
    EXPECT_EQ(device.values(), (QVariantMap{{QStringLiteral("Error:"), QStringLiteral("Failed to get platform version.")}}));
}

// The platform answers after its owner went: the answer goes nowhere, and
// the next owner reads its own.
TEST(DeviceInfo, AnAnswerAfterItsOwnerWentIsDropped)
{
    std::optional<DeviceInfo> first(std::in_place, std::make_shared<SlowPlugin>());
    // The plugin is still in its 100 ms sleep when its owner goes.
    first.reset();
    const DeviceInfo second(std::make_shared<SlowPlugin>());
    ASSERT_TRUE(waitUntil([&] { return !second.values().isEmpty(); }));
    EXPECT_EQ(second.values().value(QStringLiteral("computerName")).toString(), "slow");
    // Keeps the event loop turning for longer than the plugin's delay, so that a late touch of the
    // destroyed owner would happen within this test.
    QTest::qWait(150);
}

TEST(DeviceInfo, TheDeviceIdComesFromTheBookStoreAndStaysTheSame)
{
    TempHome home;
    TestCore core;
    QString id;
    {
        DeviceInfo device;
        runTask(device.loadDeviceId());
        id = DeviceInfo::deviceId();
        // The form of a random UUID in lower case: the third group starts with 4, the version, and
        // the fourth with 8, 9, a or b, the variant.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                        .match(id)
                        .hasMatch())
            << qPrintable(id);
        EXPECT_EQ(runTask(CommonUtil::getDeviceID()), id);
    }
    // The next start reads the same id from the store.
    core.restart();
    DeviceInfo restarted;
    // Building a DeviceInfo does not fetch the id; it stays empty until loadDeviceId has run.
    EXPECT_EQ(DeviceInfo::deviceId(), QString());
    runTask(restarted.loadDeviceId());
    EXPECT_EQ(DeviceInfo::deviceId(), id);
}

TEST(AppInfo, PlaceholdersUntilThePlatformHasAnswered)
{
    AppInfo info;
    EXPECT_EQ(info.packageInfo().version, QStringLiteral("Unknown"));
    EXPECT_EQ(info.packageInfo().appName, QStringLiteral("Unknown"));
    // The signature starts out empty instead of with the placeholder, so it cannot show whether
    // the answer has come.
    EXPECT_EQ(info.packageInfo().buildSignature, QString());
    ASSERT_TRUE(waitUntil([&] { return info.packageInfo().version != QStringLiteral("Unknown"); }));
    EXPECT_FALSE(info.packageInfo().appName.isEmpty());
    EXPECT_NE(info.packageInfo().buildNumber, QStringLiteral("Unknown"));

    // An AppInfo gone before the answer is no problem.
    { AppInfo shortLived; }
    // The timer gives the event loop a few turns, in which an answer meant for the destroyed
    // object could arrive.
    bool ticked = false;
    QTimer::singleShot(5, [&] { ticked = true; });
    EXPECT_TRUE(waitUntil([&] { return ticked; }));
}
