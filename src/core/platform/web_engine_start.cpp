/*
 * Merges the switches the web engine needs into its environment variable and judges beforehand
 * whether the engine can start. cannotStartReason() reads back the variable that prepare() wrote,
 * so a root process passes the check only after prepare(), unless its environment already turns
 * the sandbox off. Switches found in the environment are kept, and one that is already named is
 * not added again.
 */
#include "platform/web_engine_start.h"

#include "base/log.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QList>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

const QByteArray flagsVariable = QByteArrayLiteral("QTWEBENGINE_CHROMIUM_FLAGS");
const QByteArray noSandbox = QByteArrayLiteral("--no-sandbox");

bool hasSwitch(const QByteArray &flags, const QByteArray &name)
{
    const QList<QByteArray> parts = flags.split(' ');
    // Compares whole words, so "--autoplay-policy=x" counts as "--autoplay-policy", but a longer
    // name that merely begins the same way does not.
    for (const QByteArray &part : parts)
        if (part == name || part.startsWith(name + '='))
            return true;
    return false;
}

bool sandboxOff()
{
    return !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")
        || hasSwitch(qgetenv(flagsVariable.constData()), noSandbox);
}

QString helperProgram()
{
    const QString given = qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH");
    if (!given.isEmpty())
        return given;
    return QDir(QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath)).filePath(QStringLiteral("QtWebEngineProcess"));
}

} // namespace

QByteArray WebEngineStart::chromiumFlags(const QByteArray &existing, bool root)
{
    QList<QByteArray> flags;
    // Doubled spaces and an empty variable yield empty parts; dropping them keeps the joined text
    // single-spaced.
    for (const QByteArray &part : existing.split(' '))
        if (!part.isEmpty())
            flags << part;
    // Embedded media may start without a user gesture.
    if (!hasSwitch(existing, QByteArrayLiteral("--autoplay-policy")))
        flags << QByteArrayLiteral("--autoplay-policy=no-user-gesture-required");
    // With nothing set and root true the result is "--autoplay-policy=no-user-gesture-required
    // --no-sandbox".
    if (root && !hasSwitch(existing, noSandbox))
        flags << noSandbox;
    return flags.join(' ');
}

bool WebEngineStart::runsAsRoot()
{
#ifdef Q_OS_UNIX
    return ::geteuid() == 0;
#else
    return false;
#endif
}

void WebEngineStart::prepare()
{
    const bool root = runsAsRoot();
    qputenv(flagsVariable.constData(), chromiumFlags(qgetenv(flagsVariable.constData()), root));
    if (root)
        Log::writeLogLine(QStringLiteral("The program runs as root: the web engine starts with its sandbox "
                                         "switched off."));
}

QString WebEngineStart::cannotStartReason()
{
    if (runsAsRoot() && !sandboxOff())
        return QStringLiteral("the program runs as root and the web engine's sandbox is on");
    const QString helper = helperProgram();
    // A path that does not exist is not executable either, so one test covers both cases.
    if (!QFileInfo(helper).isExecutable())
        return QStringLiteral("the web engine's helper program is missing: ") + helper;
    return {};
}

bool WebEngineStart::canStart() { return cannotStartReason().isEmpty(); }
