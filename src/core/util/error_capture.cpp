/*
 * Turns a caught exception into a message and a stack, then passes both to the debug output, the
 * log file and an optional listener. The exception_ptr overload of report() does the unpacking and
 * ends in the text overload, which does the output.
 */
#include "util/error_capture.h"

#include "util/file_util.h"
#include "util/stack_trace.h"

#include <QDebug>

namespace {
ErrorCapture::Listener &listener()
{
    // Created on first use, so it exists however early an error is reported.
    static ErrorCapture::Listener instance;
    return instance;
}
} // namespace

void ErrorCapture::report(const QString &error, const QString &stackTrace)
{
    qWarning().noquote() << error;
    qWarning().noquote() << stackTrace;
    FileUtil::writeString(error + QStringLiteral(" :\n") + stackTrace + QStringLiteral("\n\n\n"));
    if (listener())
        listener()(error, stackTrace);
}

// `error` must not be null, as rethrowing a null pointer is undefined; report() checks this before
// calling.
QString ErrorCapture::describe(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    } catch (const QString &text) {
        return text;
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void ErrorCapture::report(std::exception_ptr error)
{
    if (!error)
        return;
    QString stack;
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        stack = e.stackTrace();
    } catch (...) {
        // Plain exceptions carry no stack: the catching frame is the best we have.
        stack = StackTrace::capture(2);
    }
    report(describe(error), stack);
}

void ErrorCapture::setListener(Listener l) { listener() = std::move(l); }
