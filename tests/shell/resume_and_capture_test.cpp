/*
 * Covers three independent pieces: the login renewal when the app becomes active again, the
 * masking of error text, and date formatting under a locale with its own digits. The renewal test
 * replaces the checker's clock and counts login requests at the server; the other two change
 * process-wide state, the error listener and the default locale, and put it back.
 */
#include "shell_fixture.h"

#include "app/shell/login_resume_check.h"
#include "base/error_capture.h"
#include "base/format_util.h"

#include <QDateTime>

namespace {

using ResumeCheck = ShellTest;

TEST_F(ResumeCheck, RenewsAfterSevenAndAHalfHoursOnly)
{
    start();
    server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    const qint64 last = runTask(store().getCoordinatorLastAPICall());
    ASSERT_GT(last, 0);
    LoginResumeCheck check(false);
    QSignalSpy renewed(&check, &LoginResumeCheck::renewed);
    // Taken after signIn, so that its own login request is not counted as a renewal.
    const int logins = server.requestCount(QStringLiteral("/api/login"));

    // 7 hours are 25,200,000 ms after the last call and must not renew; the 8 hours set below are
    // 28,800,000 ms and must.
    check.now = [last] { return last + 7LL * 3600 * 1000; };
    runTask(check.checkLoginState());
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/login")), logins);

    // Other states than "active" never check.
    check.now = [last] { return last + 8LL * 3600 * 1000; };
    check.didChangeAppLifecycleState(Qt::ApplicationInactive);
    // Runs the event loop for a moment, giving a wrongly started login time to reach the server.
    QTest::qWait(30);
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/login")), logins);

    check.didChangeAppLifecycleState(Qt::ApplicationActive);
    // The state change returns before the renewal has finished, so the signal is awaited.
    EXPECT_TRUE(waitUntil([&] { return renewed.count() == 1; }));
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/login")), logins + 1);
}

TEST(ErrorCaptureMasking, SecretsAndQueryStringsNeverReachTheLog)
{
    const QString masked = ErrorCapture::mask(
        QStringLiteral("Connection refused: https://store.example.com/b/key.pdf?X-Signature=abc&code=9 body "
                       "{\"userName\":\"ann\",\"password\":\"hunter2\"} link folvanex://app-accesscode?code=SECRET"));
    EXPECT_FALSE(masked.contains("abc"));
    EXPECT_FALSE(masked.contains("hunter2"));
    EXPECT_FALSE(masked.contains("SECRET"));
    EXPECT_TRUE(masked.contains("https://store.example.com/b/key.pdf"));
    EXPECT_TRUE(masked.contains("Connection refused"));

    QString logged;
    ErrorCapture::setListener([&](const QString &error, const QString &) { logged = error; });
    ErrorCapture::report(std::make_exception_ptr(std::runtime_error("GET https://h/x?token=zzz failed")));
    // The listener holds a reference to the local `logged` and must be gone before the test
    // returns.
    ErrorCapture::setListener(nullptr);
    EXPECT_EQ(logged, "GET https://h/x failed");
}

TEST(FormatUtilDigits, NumericFormatsUseAsciiDigitsInEveryLocale)
{
    const QLocale previous;
    // This locale writes numbers with Arabic-Indic digits, so formatting through the default
    // locale would not match the ASCII text.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QString text = FormatUtil::getTime(QStringLiteral("yyyy-MM-dd"), QDateTime(QDate(2024, 5, 1), QTime(12, 0)));
    QLocale::setDefault(previous);
    EXPECT_EQ(text, "2024-05-01");
}

} // namespace
