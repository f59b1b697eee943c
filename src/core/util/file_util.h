#pragma once

#include <QByteArray>
#include <QDate>
#include <deque>
#include <QMutex>
#include <QString>

#include <QCoroTask>

#include <optional>

// Static helpers through which the program reaches the file system. The
// folder paths are fixed once by setAppDirectoryPath at start-up.
class FileUtil {
public:
    // ---- folders ----
    static QString appSupportPath;
    static QString tempPath;
    static QString thumbnailPath;
    static QString filesPath;

    // Resolves the application-support and temporary folders, creates the
    // thumbnail and file-cache folders and starts the log clean-up.
    static QCoro::Task<> setAppDirectoryPath();
    static void setAppDirectoryPathSync();

    // ---- daily log ----
    // Appends one line to today's log file. Never waits: the line is queued
    // and written, in call order, by a single writer on the event loop.
    static void writeString(const QString &line);
    // Deletes log files (and folders) not accessed for three days; the
    // listing runs in the background.
    static void checkLog();
    static QString logFolderPath();
    static QString logFilePath(const QDate &date);
    // Blocks until every queued line has been written (shutdown and tests).
    static void flushLog();

private:
    static void _send();
    static QMutex _logMutex;
    static std::deque<QString> futures;
    static std::optional<QString> currentLine;
};
