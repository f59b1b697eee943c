#pragma once

#include "books/store/sqlite_service.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/test_core.h"

#include <gtest/gtest.h>

#include <QDir>

// Every test of the book store gets its own application-support folder, a
// core whose store opens books.db there afresh, and nobody signed in.
class StoreTest : public ::testing::Test {
protected:

    SQLIteService &store() { return SQLIteService::getInstance(); }
    SqliteDatabase &db() { return *runTask(store().database()); }
    QString dbPath() const { return QDir(FileUtil::appSupportPath).filePath(QStringLiteral("books.db")); }

    void signIn(const QString &userId) { core.userId = userId; }
    void signOut() { core.signOut(); }

    TempHome home;
    TestCore core;
};

// Fixed upper-case ids for readable tests.
inline QString uid(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }
