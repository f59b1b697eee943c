#pragma once

#include <QDate>
#include <QFuture>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <deque>
#include <functional>
#include <optional>

class QLoggingCategory;

// The program's one log. Two outputs:
// - the daily log file in the application-support folder, written by a
//   single writer off the event loop;
// - the console (Qt's message handler: stderr unless something else is
//   installed), for developers. Of the console's output only warnings are
//   written to the file too: a failure must be in the log a user sends in.
// The log masks nothing itself: whoever logs a request or reply body masks it
// first (LogMasking, ErrorCapture::mask), as that caller knows which parts
// carry secrets.
//
// A part of the program that marks its own lines makes a Log value with its
// prefix ("sync: ") and writes through it.
class Log {
public:
    // ---- the daily log file ----
    // Appends one entry, as it is, to today's log file. Never waits: the
    // entry is queued and written, in call order, by a single writer.
    // An entry longer than maxLogEntryLength keeps its head, followed by a
    // note of its total size, so no single entry can flood the log.
    static void writeString(const QString &line);
    // One line of the program's own events: the time, two tabs and the text.
    static void writeLogLine(const QString &text);
    static constexpr qsizetype maxLogEntryLength = 16 * 1024;
    // How much of one request or reply body an entry keeps.
    static constexpr qsizetype maxLoggedBodyLength = 4 * 1024;
    // " ... [N in total]": what replaces the cut tail of a logged text.
    static QString truncationNote(qint64 totalSize);

    // The log lives in the "log" folder below the application-support folder,
    // which start-up gives here once it is known. Entries handed over before
    // wait and are written now; the clean-up of old files starts. While the
    // path is empty nothing is written (nor cleaned): entries wait.
    static void setAppSupportPath(const QString &appSupportPath);
    // Deletes log files (and folders) not accessed for three days; the
    // listing runs in the background (the future tells when it is done).
    static QFuture<void> checkLog();
    static QString logFolderPath();
    static QString logFilePath(const QDate &date);
    // Blocks until every queued entry has been written (shutdown and tests).
    static void flushLog();
    // Number of writer runs started so far, and a hook called before each
    // entry is written: both only let tests watch the single writer.
    static int logWriterRuns();
    static std::function<void(const QString &)> beforeLogWrite;

    // ---- the console ----
    // Debug output, under the program's "folvanex" category or the caller's
    // own "folvanex.*" one. These are off unless asked for: a request or
    // reply body can run to megabytes. FOLVANEX_DEBUG=1 turns them all on
    // (setUpConsole), QT_LOGGING_RULES any one of them ("folvanex.http.debug=true").
    static void debug(const QString &text);
    static void debug(const QLoggingCategory &category, const QString &text);
    static void info(const QString &text);
    // A failure: shown on stderr and written to the daily log as a timed
    // line (writeLogLine). Runner, editor and message failures go this way.
    static void warning(const QString &text);
    // A warning for the console only, for a caller that writes its own entry
    // to the file (ErrorCapture keeps an error and its stack as one entry)
    // or a program that keeps no daily log (the local server).
    static void consoleWarning(const QString &text);
    // Reads FOLVANEX_DEBUG (set and not "0": the program's debug categories
    // on) into the filter rules; QT_LOGGING_RULES still has the last word.
    // Start-up calls it once.
    static void setUpConsole();
    // The threshold the program's categories start at: debug output off.
    static constexpr QtMsgType categoryThreshold = QtInfoMsg;

    // ---- one part's lines ----
    // Whether the part's lines also show on the console.
    enum class Echo { none, info };
    explicit Log(QString prefix, Echo echo = Echo::none);
    // A timed line (writeLogLine) of prefix + text.
    void line(const QString &text) const;
    // An entry of prefix + text as it is, without the time (writeString).
    void entry(const QString &text) const;

private:
    static void _send();
    static void _scheduleRun();
    static void _startPending();
    static QMutex _logMutex;
    static QString _appSupportPath;
    static std::deque<QString> futures;
    static std::optional<QString> currentLine;
    static int _writerRuns;

    QString _prefix;
    Echo _echo;
};
