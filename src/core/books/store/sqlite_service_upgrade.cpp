// Upgrading an older books.db to the current schema.
#include "books/store/sqlite_service.h"

#include "books/store/books_schema.h"

QCoro::Task<> SQLIteService::_upgrade(SqliteDatabase &db, int oldVersion)
{
    DbBatch columns(&db);
    if (oldVersion < 2) {
        for (const QString &sql : BooksSchema::addedInVersion2())
            columns.execute(sql);
    }
    if (oldVersion < 3) {
        for (const QString &sql : BooksSchema::addedInVersion3())
            columns.execute(sql);
    }
    if (oldVersion < 5) {
        for (const QString &sql : BooksSchema::addedInVersion5())
            columns.execute(sql);
    }
    columns.commitNow();
    if (oldVersion < 6)
        co_await _movePasswords(db);
    if (oldVersion < 7) {
        DbBatch indexes(&db);
        for (const QString &sql : BooksSchema::createIndexes())
            indexes.execute(sql);
        indexes.commitNow();
    }
    if (oldVersion < 8) {
        DbBatch accounts(&db);
        for (const QString &sql : BooksSchema::rekeyItemTable())
            accounts.execute(sql);
        for (const QString &sql : BooksSchema::createParkedTables())
            accounts.execute(sql);
        // The last synchronisation of another account may have taken over
        // this account's copies of the books both hold: every account lists
        // all its books again on its next synchronisation, which writes its
        // own copies back.
        accounts.execute(QStringLiteral("UPDATE User SET lastFetch = NULL"));
        accounts.commitNow();
    }
    if (oldVersion < 9) {
        db.execute(BooksSchema::createServerPictures());
        _adoptOlderCopyFiles(db);
    }
}
