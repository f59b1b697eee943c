#include "app/guarded_application.h"
#include "http/api_service.h"
#include "util/file_util.h"

#include <QCommandLineParser>
#include <QMainWindow>
#include <QUrl>

#include <cstdio>

namespace {

// The default server is a setting: "--server URL" or FOLVANEX_SERVER (the
// option wins) replaces the built-in example address, so the program can be
// pointed at the local server of scripts/run. Only a plain http(s) base URL
// is taken.
void applyDefaultServer(const QCommandLineParser &parser, const QCommandLineOption &option)
{
    QString text = parser.isSet(option) ? parser.value(option) : qEnvironmentVariable("FOLVANEX_SERVER");
    if (text.isEmpty())
        return;
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!url.isValid() || !web || url.host().isEmpty() || !url.path().isEmpty() || url.hasQuery()
        || url.hasFragment() || !url.userInfo().isEmpty()) {
        std::fprintf(stderr, "Folvane X: ignoring the server address \"%s\": not an http(s) base URL\n",
                     qPrintable(text));
        return;
    }
    ApiService::setDefaultServerUrl(text);
}

} // namespace

int main(int argc, char *argv[])
{
    GuardedApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Folvane X"));

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption serverOption(QStringLiteral("server"),
                                          QStringLiteral("Default server address (also FOLVANEX_SERVER)."),
                                          QStringLiteral("URL"));
    parser.addOption(serverOption);
    parser.process(app);
    applyDefaultServer(parser, serverOption);

    FileUtil::setAppDirectoryPathSync();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Folvane X"));
    window.setMinimumSize(850, 1000);
    window.show();
    const int rc = app.exec();
    FileUtil::flushLog();
    return rc;
}
