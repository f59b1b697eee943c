// The program's application object: an exception escaping an event handler
// goes to the error capture instead of ending the program.
#include "support/run_task.h"
#include "support/temp_home.h"
#include "base/error_capture.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <stdexcept>

TEST(ErrorCapture, ExceptionFromEventHandlerIsCaughtByTheApplicationGuard)
{
    TempHome home;
    QString error;
    ErrorCapture::setListener([&](const QString &e, const QString &) { error = e; });
    QTimer::singleShot(0, [] { throw std::runtime_error("handler exploded"); });
    ASSERT_TRUE(waitUntil([&] { return !error.isEmpty(); }));
    ErrorCapture::setListener({});
    EXPECT_EQ(error, QStringLiteral("handler exploded"));
}
