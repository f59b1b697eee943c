/*
 * Tests the stored JSON preferences, the device details and device id, and the app's package
 * information. The SPUtil tests work in a TempHome and hold an SPUtil of their own; coroutine
 * results are fetched with runTask, while values filled in by background work are polled with
 * waitUntil. DeviceInfo keeps static state shared by the whole process, so its tests reset it
 * first and last: a failed ASSERT leaves a test early and skips the closing reset.
 */
#include "books/store/sqlite_service.h"
#include "platform/device_info.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/test_core.h"
#include "base/app_info.h"
#include "media/common_util.h"
#include "base/sp_util.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimer>

TEST(SPUtil, ObjectsRoundTripAndSurviveAReopen)
{
    TempHome home;
    std::optional<SPUtil> prefs(std::in_place);
    SPUtil *sp = runTask(SPUtil::getInstance());
    ASSERT_NE(sp, nullptr);
    EXPECT_FALSE(sp->getObject(QStringLiteral("never-set")).has_value());

    // The keys are deliberately out of alphabetical order, and the values mix an integer, a
    // double, a null inside an array and non-ASCII text.
    const Json paused = {{"bookId", "0F8FAD5B-D9CB-469F-A165-70867728950E"}, {"index", 3}, {"ratio", 1.0},
                         {"answers", Json::array({1, "x", nullptr})}, {"title", "日本語"}};
    EXPECT_TRUE(runTask(sp->setObject(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"), paused)));
    EXPECT_EQ(sp->getObject(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")), paused);

    prefs.emplace(); // the program starts again over the same file
    // emplace() destroys the old SPUtil before building the next, so the earlier pointer must not
    // be used again.
    sp = runTask(SPUtil::getInstance());
    const auto reread = sp->getObject(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    ASSERT_TRUE(reread.has_value());
    EXPECT_EQ(reread->dump(), paused.dump()); // key order and 1.0 kept

    sp->delete_(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_FALSE(sp->getObject(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")).has_value());
}

TEST(SPUtil, ConcurrentFirstCallsShareOneInstance)
{
    TempHome home;
    const SPUtil prefs;
    // Both calls are made before either task is waited for, so the second cannot rely on the first
    // having been awaited.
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
    // A try block instead of EXPECT_THROW, because the message is compared too.
    try {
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
    // Storing an array raises no error here; reading it back does. An empty optional is what a
    // missing key gives.
    runTask(sp->setObject(QStringLiteral("list"), Json::array({1, 2})));
    EXPECT_THROW(sp->getObject(QStringLiteral("list")), AppError);
}

namespace {
class FailingPlugin : public DeviceInfoPlugin {
public:
    QCoro::Task<DeviceDetails> deviceInfo() override
    {
        throw AppError(QStringLiteral("platform says no"));
        // Never reached, but co_return makes this function a coroutine: the exception is then kept
        // in the task and rethrown to whoever awaits it, not thrown by the call itself.
        co_return DeviceDetails{};
    }
};
} // namespace

TEST(DeviceInfo, CollectsTheMachineDetailsInTheBackground)
{
    DeviceInfo::resetForTesting();
    EXPECT_EQ(DeviceInfo::instance(), nullptr);
    DeviceInfo::init();
    ASSERT_NE(DeviceInfo::instance(), nullptr);
    ASSERT_TRUE(waitUntil([] { return !DeviceInfo::instance()->values().isEmpty(); }));
    const QVariantMap values = DeviceInfo::instance()->values();
    EXPECT_GE(values.value(QStringLiteral("numberOfCores")).toInt(), 1);
    EXPECT_FALSE(values.value(QStringLiteral("computerName")).toString().isEmpty());
    EXPECT_GT(values.value(QStringLiteral("systemMemoryInMegabytes")).toLongLong(), 0);
    DeviceInfo *first = DeviceInfo::instance();
    DeviceInfo::init(); // a second call keeps the instance
    EXPECT_EQ(DeviceInfo::instance(), first);
    DeviceInfo::resetForTesting();
}

TEST(DeviceInfo, APlatformErrorLeavesTheErrorMap)
{
    DeviceInfo::resetForTesting();
    // The plugin must be in place before init() starts the collection.
    DeviceInfo::setDeviceInfoPluginForTesting(std::make_unique<FailingPlugin>());
    DeviceInfo::init();
    ASSERT_TRUE(waitUntil([] { return !DeviceInfo::instance()->values().isEmpty(); }));
    // Comparing the whole map also shows that no partial details stand beside the error.
    EXPECT_EQ(DeviceInfo::instance()->values(),
              (QVariantMap{{QStringLiteral("Error:"), QStringLiteral("Failed to get platform version.")}}));
    DeviceInfo::resetForTesting();
}

TEST(DeviceInfo, TheDeviceIdComesFromTheBookStoreAndStaysTheSame)
{
    TempHome home;
    TestCore core;
    DeviceInfo::resetForTesting();
    runTask(DeviceInfo::loadDeviceId());
    const QString id = DeviceInfo::deviceId();
    // A lower-case version 4 UUID: the third group starts with 4, the fourth with 8, 9, a or b.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(id)
                    .hasMatch())
        << qPrintable(id);
    EXPECT_EQ(runTask(CommonUtil::getDeviceID()), id);
    core.restart();
    runTask(DeviceInfo::loadDeviceId());
    EXPECT_EQ(DeviceInfo::deviceId(), id);
    DeviceInfo::resetForTesting();
}

TEST(AppInfo, PlaceholdersUntilThePlatformHasAnswered)
{
    AppInfo info;
    EXPECT_EQ(info.packageInfo().version, QStringLiteral("Unknown"));
    EXPECT_EQ(info.packageInfo().appName, QStringLiteral("Unknown"));
    EXPECT_EQ(info.packageInfo().buildSignature, QString());
    ASSERT_TRUE(waitUntil([&] { return info.packageInfo().version != QStringLiteral("Unknown"); }));
    EXPECT_FALSE(info.packageInfo().appName.isEmpty());
    EXPECT_NE(info.packageInfo().buildNumber, QStringLiteral("Unknown"));

    // An AppInfo gone before the answer is no problem.
    { AppInfo shortLived; }
    // shortLived is already destroyed; the 5 ms timer keeps events running so that a late answer
    // can arrive within the test.
    bool ticked = false;
    QTimer::singleShot(5, [&] { ticked = true; });
    EXPECT_TRUE(waitUntil([&] { return ticked; }));
}
