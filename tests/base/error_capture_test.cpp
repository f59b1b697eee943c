/*
 * Checks what becomes of exceptions. One thrown inside a detached coroutine must reach the
 * ErrorCapture listener and the log once, with its stack, while the event loop goes on; the text
 * helpers must turn any caught exception into words.
 */
#include "support/fixtures.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "base/async.h"
#include "base/error_text.h"
#include "base/log.h"
#include "base/stack_trace.h"

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QDate>
#include <QTimer>

#include <stdexcept>

// External linkage, so the function's name appears in the stack trace.
QCoro::Task<int> failsLater();
QCoro::Task<int> failsLater()
{
    // Suspending first means the throw comes from the event loop, after fireAndForget has
    // returned, so no caller's try block could catch it.
    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    throw AppError(QStringLiteral("request callback failed"));
}

TEST(ErrorCapture, DetachedTaskThatThrowsIsLoggedOnceAndProgramGoesOn)
{
    TempHome home;
    int captured = 0;
    ErrorCapture::setListener([&](const QString &, const QString &) { ++captured; });
    fireAndForget(failsLater());
    ASSERT_TRUE(waitUntil([&] { return captured == 1; }));
    // The listener refers to a local counter, so it is removed before the test ends.
    ErrorCapture::setListener({});
    Log::flushLog();

    const QString log = QString::fromUtf8(fixtures::readFile(Log::logFilePath(QDate::currentDate())));
    EXPECT_EQ(log.count(QStringLiteral("request callback failed :\n")), 1);
    // error, " :", line break, stack, three line breaks, then the writer's own.
    EXPECT_TRUE(log.endsWith(QStringLiteral("\n\n\n\n")));
    // Frames count from #0, so this asks for a stack of at least three.
    EXPECT_TRUE(log.contains(QStringLiteral("\n#2 "))) << qPrintable(log);

    // The event loop still runs after the failure.
    bool ticked = false;
    QTimer::singleShot(1, [&] { ticked = true; });
    EXPECT_TRUE(waitUntil([&] { return ticked; }));
}

TEST(ExceptionText, ReadsWhatOrAThrownTextAndOtherwiseTheCallersWord)
{
    // Throws its argument with its own type; the returned exception_ptr keeps the thrown object
    // alive after the catch block.
    const auto caught = [](auto thrown) {
        try {
            throw thrown;
        } catch (...) {
            return std::current_exception();
        }
    };
    EXPECT_EQ(exceptionText(caught(std::runtime_error("disk full")), QStringLiteral("?")), QStringLiteral("disk full"));
    EXPECT_EQ(exceptionText(caught(QStringLiteral("refused")), QStringLiteral("?")), QStringLiteral("refused"));
    EXPECT_EQ(exceptionText(caught(42), QStringLiteral("unknown error")), QStringLiteral("unknown error"));
    // The caller's word is used even when it is empty, whereas describe brings its own.
    EXPECT_EQ(exceptionText(caught(42), QString()), QString());
    EXPECT_EQ(ErrorCapture::describe(caught(42)), QStringLiteral("Unknown error"));
}
