#pragma once

// The bare tools the question benches compare with: sqlite3 inserts of
// question rows in one transaction, a bare select of a user's rows with the
// listing of their folders, and a command-line tool run to its end.

#include "base/format_util.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <cstdio>
#include <vector>

inline double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

// `rows` QUESTION rows inserted with one prepared statement in one
// transaction into a new table of the file; the time of the transaction.
inline double bareInserts(const QString &dbPath, int rows)
{
    sqlite3 *db = nullptr;
    sqlite3_open(dbPath.toUtf8().constData(), &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS QUESTION (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                 "questionId TEXT, type TEXT, description TEXT, answers TEXT, additionalValues TEXT, imageFileName TEXT, "
                 "originalFileName TEXT, imageUpdateTime TEXT, contentFileName TEXT, originalContentFileName TEXT, "
                 "contentUpdateTime TEXT, userId TEXT, createTime TEXT, updateTime TEXT)",
                 nullptr, nullptr, nullptr);
    QElapsedTimer t;
    t.start();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO QUESTION (questionId, type, description, answers, imageFileName, userId, createTime, "
                       "updateTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &st, nullptr);
    const QByteArray answers = R"([{"id":"a","value":"Yes","correct":true},{"id":"b","value":"No","correct":false}])";
    for (int i = 0; i < rows; ++i) {
        const QByteArray id = UuidUtil::newV4UuidString().toUtf8();
        const QByteArray now = FormatUtil::getTimeFormat().toUtf8();
        const QByteArray texts[] = {id, "Select", "Which one?", answers, id + ".png", "user-1", now, now};
        for (int c = 0; c < 8; ++c)
            sqlite3_bind_text(st, c + 1, texts[c].constData(), int(texts[c].size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double elapsed = ms(t);
    sqlite3_close(db);
    return elapsed;
}

// The program run in the folder to its end; its time in ms.
inline double runQuietly(const QString &program, const QStringList &arguments, const QString &folder = QString())
{
    QProcess process;
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    QElapsedTimer t;
    t.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        std::printf("  %s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
    return ms(t);
}

// Every question folder of the user listed, as the reload's tidying does.
inline int listFolders(const QString &userFolder, const std::vector<QString> &questionIds)
{
    int files = 0;
    for (const QString &id : questionIds)
        files += int(QDir(userFolder + QLatin1Char('/') + id).entryList(QDir::Files | QDir::NoDotAndDotDot).size());
    return files;
}

// A bare sqlite3 select of the user's QUESTION rows plus the listing of
// their folders; its time in ms.
inline double bareSelectAndList(const QString &dbPath, const QString &userId, const QString &userFolder)
{
    QElapsedTimer t;
    t.start();
    sqlite3 *db = nullptr;
    sqlite3_open_v2(dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM QUESTION WHERE userId = ? ORDER BY id", -1, &st, nullptr);
    const QByteArray user = userId.toUtf8();
    sqlite3_bind_text(st, 1, user.constData(), int(user.size()), SQLITE_TRANSIENT);
    std::vector<QString> ids;
    const int columns = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
        ids.push_back(row.at(1));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    listFolders(userFolder, ids);
    return ms(t);
}
