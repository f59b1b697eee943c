// folvanex-server: the local account and repository server that scripts/run
// starts for the program, with its whole state in one folder. A development
// and demo peer, not a product server.

#include "server/demo_questions.h"
#include "server/demo_seed.h"
#include "server/folvanex_server.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLockFile>
#include <QSaveFile>

#include <cstdio>

namespace {

// Flushes after every line: when stdout is a pipe or a file it is buffered in blocks, and since
// the process then stays in its event loop, a script waiting for the address would see nothing.
void say(const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The API port of the last run, so that addresses kept by the program and
// the demo web link stay valid across runs.
quint16 lastPort(const QString &file)
{
    // Returns 0 for "no usable port", which the caller tests as false. A missing file, text that
    // is no number and a port outside 1025 to 65535 all end there: "40123\n" gives 40123 once
    // trimmed, "80" gives 0.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const int port = f.readAll().trimmed().toInt(&ok);
    return ok && port > 1024 && port < 65536 ? quint16(port) : 0;
}

} // namespace

// Exits with 2 for a bad command line and with 1 when the state folder or the port cannot be had.
// The order matters: lock the folder, open the store, set the mailer and the demo page, listen,
// then seed.
int main(int argc, char *argv[])
{
    // Pictures and PDFs of the demo seed need fonts, not a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while this object is constructed, so the variable has to be set
    // before it.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("folvanex-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The local development and demo server of Folvane X (listens on 127.0.0.1 only)."));
    parser.addHelpOption();
    const QCommandLineOption dataOption(QStringLiteral("data"), QStringLiteral("Folder of the server's state."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral("API port; 0 (the default) takes the port of the last run when free, else any free port."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Fill an empty state folder with the demo organisation."));
    const QCommandLineOption clientHomeOption(
        QStringLiteral("client-home"),
        QStringLiteral("With --seed: also give the demo user a question library in the program's home DIR "
                       "(its FOLVANEX_HOME); questions live on the program's side."),
        QStringLiteral("DIR"));
    const QCommandLineOption iterationsOption(
        QStringLiteral("password-iterations"),
        QStringLiteral("PBKDF2 iterations of the passwords stored from now on (default: %1, today's recommended cost; "
                       "tests ask for fewer).")
            .arg(FolvanexServer::kRecommendedPasswordIterations),
        QStringLiteral("N"), QString::number(FolvanexServer::kRecommendedPasswordIterations));
    parser.addOptions({dataOption, portOption, seedOption, clientHomeOption, iterationsOption});
    // Ends the process itself on --help or an unknown option. The parser has no notion of a
    // required option, hence the check for --data by hand.
    parser.process(app);

    if (!parser.isSet(dataOption)) {
        std::fputs("folvanex-server: --data DIR is required\n", stderr);
        return 2;
    }
    bool portOk = false;
    // Text such as "abc" or "-1" clears the flag. The upper bound protects the later narrowing to
    // quint16, where 70000 would turn into 4464.
    const uint requestedPort = parser.value(portOption).toUInt(&portOk);
    if (!portOk || requestedPort > 65535) {
        std::fputs("folvanex-server: --port must be a number from 0 to 65535\n", stderr);
        return 2;
    }
    bool iterationsOk = false;
    // Zero and negative counts are refused, and so is a number too large for an int, which clears
    // the flag.
    const int iterations = parser.value(iterationsOption).toInt(&iterationsOk);
    if (!iterationsOk || iterations < 1) {
        std::fputs("folvanex-server: --password-iterations must be a positive number\n", stderr);
        return 2;
    }
    const QDir data(parser.value(dataOption));

    say(QStringLiteral("folvanex-server: a development and demo peer for Folvane X, not a product server."));
    // One server per state folder: a second one would write over the first.
    // A folder made here is for its owner only: it holds password digests
    // and everyone's stored files.
    if (!data.exists() && QDir().mkpath(data.absolutePath()))
        QFile::setPermissions(data.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Held until main returns. It is declared before the server, so it is destroyed after it, and
    // the folder stays locked while the server shuts down.
    QLockFile lock(data.filePath(QStringLiteral("server.lock")));
    // Zero turns off expiry by age. With Qt's default of 30 seconds, the lock of a long-running
    // server could be taken for a leftover.
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0)) {
        std::fprintf(stderr, "folvanex-server: %s is in use by another folvanex-server\n", qPrintable(data.absolutePath()));
        return 1;
    }
    FolvanexServer server;
    server.setRecordRequests(false);
    // Counts only for passwords stored from now on, so it has to come before the seeding below.
    server.setPasswordIterations(iterations);
    QString error;
    if (!server.openStore(data.absolutePath(), &error)) {
        std::fprintf(stderr, "folvanex-server: cannot use %s: %s\n", qPrintable(data.absolutePath()), qPrintable(error));
        return 1;
    }
    // It sends no mail: what it would mail (verification codes above all,
    // so a tester can sign up) is printed and kept in "mail.log".
    const QString logFile = data.filePath(QStringLiteral("mail.log"));
    // The path is captured by value: the local string is destroyed before the server that holds
    // this function.
    server.setMailer([logFile](const QString &to, const QString &text) {
        // Both values go in with one call, so a "%1" or "%2" inside the address or the text is
        // left as it is.
        const QString line = QStringLiteral("Mail to %1: %2").arg(to, text);
        say(line);
        QFile log(logFile);
        // Appending keeps the mail of earlier runs. If the file cannot be opened, the line has
        // still been printed.
        if (log.open(QIODevice::Append | QIODevice::Text))
            log.write((QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
    });
    server.route(DemoSeed::demoPagePath(), [](const FolvanexServer::Request &, const std::optional<QString> &) {
        FolvanexServer::Reply reply;
        reply.contentType = "text/html; charset=utf-8";
        reply.body = DemoSeed::demoPage();
        return reply;
    });

    const QString portFile = data.filePath(QStringLiteral("port"));
    bool started = false;
    if (requestedPort == 0) {
        // A remembered port is only a preference: when there is none, or starting on it fails, the
        // next step asks for any free port.
        if (const quint16 last = lastPort(portFile))
            started = server.start(last);
        if (!started)
            started = server.start(0);
    } else {
        // A port asked for by number has no fallback; if it cannot be had, the program ends.
        started = server.start(quint16(requestedPort));
    }
    if (!started) {
        std::fprintf(stderr, "folvanex-server: cannot listen on 127.0.0.1:%u\n", requestedPort);
        return 1;
    }
    // QSaveFile replaces the old file only on commit, so an interrupted write leaves the former
    // port readable. A failure here does not stop the server.
    QSaveFile port(portFile);
    if (port.open(QIODevice::WriteOnly)) {
        // Takes the port from the server, since the requested one may be 0. A port given by number
        // is remembered too, for a later run without one.
        port.write(QByteArray::number(server.port()) + '\n');
        port.commit();
    }

    const QString credentials = data.filePath(QStringLiteral("demo-credentials.txt"));
    // Seeds only a store that is neither marked as seeded nor holds users, so repeating --seed
    // adds no second organisation.
    if (parser.isSet(seedOption) && !server.isSeeded()) {
        if (server.users().isEmpty()) {
            say(QStringLiteral("Seeding the demo organisation in %1 ...").arg(data.absolutePath()));
            // Runs after listening has begun because it is handed the server's base URL.
            DemoSeed::fill(server, server.baseUrl(), credentials);
            if (parser.isSet(clientHomeOption)) {
                const QString clientHome = parser.value(clientHomeOption);
                // The questions are stored under the user's id, which is looked up by name among
                // the accounts now present.
                for (const FolvanexServer::User &user : server.users()) {
                    if (user.userName != DemoQuestions::owner())
                        continue;
                    try {
                        const int count = DemoQuestions::fill(clientHome, user.userId);
                        say(QStringLiteral("Wrote %1 demo questions for %2 into %3").arg(count).arg(user.userName, clientHome));
                    } catch (const std::exception &e) {
                        // The question library is an extra: a failure is reported and the server
                        // carries on with the seeded organisation.
                        std::fprintf(stderr, "folvanex-server: demo questions not written: %s\n", e.what());
                    }
                }
            }
        } else {
            say(QStringLiteral("Not seeding: %1 already holds users.").arg(data.absolutePath()));
        }
    }
    // Printed on every start for which the file exists, not just the one that seeded; without it
    // nothing is said.
    if (QFile file(credentials); file.open(QIODevice::ReadOnly))
        say(QString::fromUtf8(file.readAll()).trimmed());
    if (parser.isSet(seedOption)) {
        // An old-format book archive whose questions the question studio's
        // Import takes in.
        try {
            // Written on each start with --seed, even when the seeding itself was skipped.
            const QString archive = DemoSeed::writeOldQuestionArchive(data.filePath(QStringLiteral("demo-archives")));
            say(QStringLiteral("Old-format archive to import in the Question Studio: %1").arg(archive));
        } catch (const std::exception &e) {
            say(QStringLiteral("No old-format demo archive: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    say(QStringLiteral("State folder: %1").arg(data.absolutePath()));
    say(QStringLiteral("Listening on %1").arg(server.baseUrl()));
    return app.exec();
}
