#pragma once

#include "books/store/books_schema.h"
#include "sqlite/sqlite_database.h"

#include <QString>

// Builds books.db files as older versions of the program left them: the
// current tables without the columns and indexes that later versions added.
namespace OldBooksDb {

inline QString without(QString statement, const QString &table, const QString &column)
{
    if (statement.startsWith(QStringLiteral("CREATE TABLE %1 (").arg(table))) {
        const qsizetype at = statement.indexOf(column);
        if (at >= 0)
            statement.remove(at, column.size());
    }
    return statement;
}

// The Item table before version 8: one row per book id, whichever account
// wrote it last.
inline QString itemTableBefore8()
{
    return QStringLiteral("CREATE TABLE Item (uuid TEXT PRIMARY KEY, createTime TEXT, updateTime TEXT, deviceId TEXT, "
                          "ownerId TEXT, userId TEXT, deleted INTEGER, baseRevision INTEGER)");
}

// Writes a file at `version` (1 to 8) with its tables; indexes only from
// version 7 on, parked tables only from version 8 on.
inline void create(const QString &path, int version)
{
    auto db = SqliteDatabase::open(path);
    for (QString sql : BooksSchema::createTables()) {
        if (version < 8 && sql.startsWith(QStringLiteral("CREATE TABLE Item (")))
            sql = itemTableBefore8();
        if (version < 2) {
            sql = without(sql, QStringLiteral("Book"), QStringLiteral(", download INTEGER DEFAULT 1"));
            sql = without(sql, QStringLiteral("Attachment"), QStringLiteral(", status INTEGER"));
            sql = without(sql, QStringLiteral("File"), QStringLiteral(", md5 TEXT"));
        }
        if (version < 3) {
            sql = without(sql, QStringLiteral("Book"), QStringLiteral(", reorderUpdateTime TEXT"));
            sql = without(sql, QStringLiteral("Section"), QStringLiteral(", reorderUpdateTime TEXT"));
        }
        if (version < 5)
            sql = without(sql, QStringLiteral("User"), QStringLiteral(", ignoreTabs TEXT"));
        db->execute(sql);
    }
    if (version >= 7)
        for (const QString &sql : BooksSchema::createIndexes())
            db->execute(sql);
    if (version >= 8)
        for (const QString &sql : BooksSchema::createParkedTables())
            db->execute(sql);
    db->setUserVersion(version);
}

} // namespace OldBooksDb
