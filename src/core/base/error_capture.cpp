#include "base/error_capture.h"
#include "base/error_text.h"

#include "base/log_masking.h"

#include "base/log.h"
#include "base/stack_trace.h"

#include <QRegularExpression>

namespace {
ErrorCapture::Listener &listener()
{
    static ErrorCapture::Listener instance;
    return instance;
}
} // namespace

QString ErrorCapture::mask(const QString &text)
{
    // Query strings of URLs carry signatures and codes (pre-signed storage
    // URLs, links with access codes): only scheme, host and path stay.
    static const QRegularExpression query(QStringLiteral(R"(([A-Za-z][A-Za-z0-9+.-]*://[^\s?#"'<>]*)[?#][^\s"'<>]*)"));
    QString out = LogMasking::mask(text);
    out.replace(query, QStringLiteral("\\1"));
    return out;
}

void ErrorCapture::report(const QString &rawError, const QString &stackTrace)
{
    // Exception texts may quote a request body or a URL: they get the same
    // masking as the request log.
    const QString error = mask(rawError);
    Log::consoleWarning(error);
    Log::consoleWarning(stackTrace);
    Log::writeString(error + QStringLiteral(" :\n") + stackTrace + QStringLiteral("\n\n\n"));
    if (listener())
        listener()(error, stackTrace);
}

QString ErrorCapture::describe(std::exception_ptr error)
{
    return exceptionText(error, QStringLiteral("Unknown error"));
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
