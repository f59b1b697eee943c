/*
 * Checks a busy overlay that is counted rather than switched: signals are expected when the count
 * leaves 0 and when it returns there, not in between. Calls go through static functions, while
 * signal spies on instance() record what a window would receive. A safety timer bounds how long
 * the overlay can stay up, and toasts travel as signals carrying their text and, for errors, a
 * duration.
 */
#include "base/loading_manager.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

class LoadingManagerTest : public ::testing::Test {
protected:
    // A busy overlay count of this test's own.
    LoadingManager loading;
};

TEST_F(LoadingManagerTest, ShowsWithTheFirstAndHidesWithTheLast)
{
    QSignalSpy shown(LoadingManager::instance(), &LoadingManager::overlayShown);
    QSignalSpy hidden(LoadingManager::instance(), &LoadingManager::overlayHidden);
    // The count goes 0, 1, 2 here, and the text signalled is that of the show that raised it from
    // 0, so B is not announced.
    LoadingManager::show(QStringLiteral("A"));
    LoadingManager::show(QStringLiteral("B"));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown[0][0].toString(), QStringLiteral("A"));
    LoadingManager::dismiss();
    EXPECT_TRUE(LoadingManager::isShown());
    EXPECT_EQ(hidden.count(), 0);
    LoadingManager::dismiss();
    EXPECT_FALSE(LoadingManager::isShown());
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_FALSE(LoadingManager::safetyTimerActive());
    // A dismiss without a show keeps the count at 0 and shows nothing.
    LoadingManager::dismiss();
    EXPECT_EQ(LoadingManager::count(), 0);
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_EQ(shown.count(), 1);
}

TEST_F(LoadingManagerTest, SafetyTimerRunsFromTheLatestShowAndClearsTheCount)
{
    // A minute is far longer than this test takes, so the timer cannot fire while its remaining
    // time is compared.
    LoadingManager::setSafetyTimeout(std::chrono::milliseconds(60000));
    LoadingManager::show();
    EXPECT_TRUE(LoadingManager::safetyTimerActive());
    // A later show restarts the full period.
    QTest::qWait(100);
    // After the 100 ms wait about 59900 ms remain; the next show must lift that back towards
    // 60000, hence the strict comparison.
    const int before = LoadingManager::safetyTimerRemainingMs();
    LoadingManager::show();
    EXPECT_GT(LoadingManager::safetyTimerRemainingMs(), before);

    // Three shows are open by the next line and none was dismissed, so the expiry has to clear all
    // of them at once, not take one off.
    LoadingManager::setSafetyTimeout(std::chrono::milliseconds(20));
    LoadingManager::show();
    EXPECT_TRUE(waitUntil([] { return !LoadingManager::isShown(); }));
    EXPECT_EQ(LoadingManager::count(), 0);
    // The owner of a timed-out show may still dismiss it later; the count must stay at 0 rather
    // than become -1.
    LoadingManager::dismiss();
    EXPECT_EQ(LoadingManager::count(), 0);
}

TEST_F(LoadingManagerTest, ToastsAreSignalled)
{
    QSignalSpy errors(LoadingManager::instance(), &LoadingManager::errorToast);
    QSignalSpy plain(LoadingManager::instance(), &LoadingManager::plainToast);
    LoadingManager::showErrorSync(QStringLiteral("failed"));
    LoadingManager::toast();
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][0].toString(), QStringLiteral("failed"));
    // A text this short falls below the lower bound, so the minimum is what gets signalled.
    EXPECT_EQ(errors[0][1].toInt(), LoadingManager::minimumErrorMs);
    ASSERT_EQ(plain.count(), 1);
    EXPECT_EQ(plain[0][0].toString(), QStringLiteral("Uneditable"));
}

// An error is kept on screen long enough to read it: a few seconds for a
// short one, longer for a sentence, within a bound.
TEST_F(LoadingManagerTest, AnErrorStaysLongEnoughToBeRead)
{
    const QString shortText = QStringLiteral("user not found: bob@example.com");
    const QString sentence = QStringLiteral("The sharing of \"Walk Guide\" could not be saved. The maximum number of "
                                            "books that can be shared has been reached.");
    EXPECT_GE(LoadingManager::errorDurationMs(shortText), 3000);
    EXPECT_GT(LoadingManager::errorDurationMs(sentence), LoadingManager::errorDurationMs(shortText));
    EXPECT_GE(LoadingManager::errorDurationMs(sentence), 7000);
    // 5000 characters would ask for far more time than the upper bound allows.
    EXPECT_EQ(LoadingManager::errorDurationMs(QString(5000, QLatin1Char('x'))), LoadingManager::maximumErrorMs);
    QSignalSpy errors(LoadingManager::instance(), &LoadingManager::errorToast);
    LoadingManager::showErrorSync(sentence);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors[0][1].toInt(), LoadingManager::errorDurationMs(sentence));
}
