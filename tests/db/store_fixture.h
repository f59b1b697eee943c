#pragma once

#include "account/current_user.h"
#include "books/store/sqlite_service.h"
#include "account/record_context.h"
#include "support/run_task.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <QDir>

// Every test of the book store gets its own application-support folder, a
// store that opens books.db there afresh, and nobody signed in.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SQLIteService::resetInstanceForTests();
        CurrentUser::reset();
        RecordContext::reset();
    }
    void TearDown() override
    {
        SQLIteService::resetInstanceForTests();
        CurrentUser::reset();
        RecordContext::reset();
    }

    SQLIteService &store() { return SQLIteService::getInstance(); }
    SqliteDatabase &db() { return *runTask(store().database()); }
    QString dbPath() const { return QDir(FileUtil::appSupportPath).filePath(QStringLiteral("books.db")); }

    void signIn(const QString &userId)
    {
        CurrentUser::setProvider([userId] { return std::optional<QString>(userId); });
    }
    void signOut() { CurrentUser::reset(); }

    TempHome home;
};

// Fixed upper-case ids for readable tests.
inline QString uid(int n) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')); }
