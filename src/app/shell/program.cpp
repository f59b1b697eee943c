/*
 * Reads start-up settings from the command line and the environment, and drives AppStartup. Each
 * apply function consumes its own option and returns the remaining arguments, so start can chain
 * them and hand only the rest to AppStartup. The start-up itself waits for the event loop, and
 * finishPendingWrites serves the time after that loop has ended.
 */
#include "app/shell/program.h"
#include "base/format_util.h"

#include "app/kit/thumbnails/document_preview_service.h"

#include "net/api_service.h"
#include "base/async.h"
#include "base/keyed_turns.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <optional>

namespace {
// The value of an option given as "--name VALUE" or "--name=VALUE" (the last
// one wins), else of the environment variable; the other arguments are left
// in `rest`.
QString takeOption(const QStringList &arguments, QLatin1String name, const char *variable, QStringList &rest)
{
    // The environment gives the starting value, and each occurrence of the option overwrites it. A
    // bare option at the very end has no value to take and stays in rest.
    QString text = qEnvironmentVariable(variable);
    const QString withValue = name + QLatin1Char('=');
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == name && i + 1 < arguments.size())
            text = arguments[++i];
        else if (argument.startsWith(withValue))
            text = argument.mid(withValue.size());
        else
            rest << argument;
    }
    return text;
}

// The start-up is owned elsewhere and may be destroyed during the await, so the pointer is tested
// again before its exit code is read.
QCoro::Task<> run(QPointer<AppStartup> startup)
{
    const bool running = co_await startup->run();
    if (!running && startup)
        QCoreApplication::exit(startup->exitCode());
}
} // namespace

void Program::configureApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Folvane X"));
    QGuiApplication::setQuitOnLastWindowClosed(true);
}

namespace {
// The http(s) base URL given by `name` or `variable` (no path, query,
// fragment or user), or none; anything else is said on the console and
// ignored.
std::optional<QString> takeBaseUrl(const QStringList &arguments, QLatin1String name, const char *variable,
                                   const char *what, QStringList &rest)
{
    // Trailing slashes go first, so a host followed by a slash still passes the empty-path test
    // below.
    const QString text = FormatUtil::withoutTrailingSlashes(takeOption(arguments, name, variable, rest));
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!url.isValid() || !web || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery()
        || url.hasFragment() || !url.userInfo().isEmpty()) {
        std::fprintf(stderr, "Folvane X: ignoring the %s \"%s\": not an http(s) base URL\n", what, qPrintable(text));
        return std::nullopt;
    }
    return text;
}
} // namespace

QStringList Program::applyDefaultServer(const QStringList &arguments)
{
    QStringList rest;
    if (const auto url = takeBaseUrl(arguments, QLatin1String("--server"), "FOLVANEX_SERVER", "server address", rest))
        ApiService::setDefaultServerUrl(*url);
    return rest;
}

QStringList Program::applyFeedbackHost(const QStringList &arguments)
{
    QStringList rest;
    // The URL comes back without a trailing slash, so the appended path does not produce a double
    // one.
    if (const auto url =
            takeBaseUrl(arguments, QLatin1String("--feedback-host"), "FOLVANEX_FEEDBACK_HOST", "feedback host", rest))
        ApiService::setFeedbackUrl(*url + QStringLiteral("/tapi/feedback"));
    return rest;
}

QStringList Program::applyPreviewService(const QStringList &arguments)
{
    QStringList rest;
    const QString text = takeOption(arguments, QLatin1String("--preview-service"), "FOLVANEX_PREVIEW_SERVICE", rest);
    if (!DocumentPreviewService::normalised(text))
        std::fprintf(stderr, "Folvane X: ignoring the preview service \"%s\": not an http(s) address\n",
                     qPrintable(text));
    DocumentPreviewService::setAddress(text);
    return rest;
}

std::unique_ptr<AppStartup> Program::start(const QStringList &arguments)
{
    // The start-up owns the core, whose settings the arguments may set.
    auto startup = std::make_unique<AppStartup>();
    // Evaluated from the inside out: server, feedback host, then preview service, each seeing what
    // the one before left.
    startup->setArguments(applyPreviewService(applyFeedbackHost(applyDefaultServer(arguments))));
    // Put off until the event loop turns, because QCoreApplication::exit, which run may call, has
    // no effect before the loop has started.
    QTimer::singleShot(0, startup.get(), [guard = QPointer<AppStartup>(startup.get())] {
        if (guard)
            fireAndForget(run(guard));
    });
    return startup;
}

void Program::finishPendingWrites(int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    // Events are processed by hand here because the main loop is over; with no turns outstanding
    // this returns at once.
    while (!KeyedTurns::allEnded() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}
