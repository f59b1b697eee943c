#pragma once

// A private home with the question folder tree and its databases, a
// signed-in account that tests switch, and helpers that store questions with
// real files in their folders.

#include "support/http_test_env.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "server/folvanex_server.h"

#include "app/session/state_scope.h"
#include "app/session/studio_ports.h"
#include "account/user_bean.h"
#include "questions/question.h"
#include "account/record_context.h"
#include "questions/database_provider.h"
#include "questions/question_dirs.h"
#include "questions/question_database.h"
#include "base/format_util.h"
#include "base/loading_manager.h"
#include "support/test_core.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

inline const QString annId = QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000a");
inline const QString bobId = QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000b");

class StudioFixture : public ::testing::Test {
protected:
    TempHome home;
    // The test's own core; the records see the account signed in below.
    TestCore core{{.signedInUser = [] { return current(); }}};
    // The studio asks the server for the latest results when it opens: a
    // real one on 127.0.0.1, where the test's account is not signed in, so
    // the result lists come back empty.
    FolvanexServer server;
    // What the studio's pages reached outside the studio through `studio`,
    // the pages' ports as a test hands them: each member only counts.
    struct Reached {
        std::vector<QuestionType> edits;
        int newQuestions = 0;
        int previews = 0;
        int bookPages = 0;
        int questionExports = 0;
        int questionImports = 0;
        int bookExports = 0;
        int bookImports = 0;
    };
    std::shared_ptr<Reached> reached = std::make_shared<Reached>();
    StudioPorts studio = countingPorts(reached);

    static StudioPorts countingPorts(std::shared_ptr<Reached> reached)
    {
        StudioPorts ports;
        ports.showEditDialog = [reached](QuestionType type, Question) -> QCoro::Task<> {
            reached->edits.push_back(type);
            co_return;
        };
        ports.showNewQuestionDialog = [reached]() -> QCoro::Task<> {
            ++reached->newQuestions;
            co_return;
        };
        ports.startQuestionBookPreview = [reached]() -> QCoro::Task<> {
            ++reached->previews;
            co_return;
        };
        ports.openQuestionBookPage = [reached]() -> QCoro::Task<> {
            ++reached->bookPages;
            co_return;
        };
        ports.exportQuestions = [reached]() -> QCoro::Task<> {
            ++reached->questionExports;
            co_return;
        };
        ports.importQuestions = [reached]() -> QCoro::Task<> {
            ++reached->questionImports;
            co_return;
        };
        ports.exportQuestionBooks = [reached]() -> QCoro::Task<> {
            ++reached->bookExports;
            co_return;
        };
        ports.importQuestionBooks = [reached]() -> QCoro::Task<> {
            ++reached->bookImports;
            co_return;
        };
        return ports;
    }

    void SetUp() override
    {
        connectDirectly();
        ASSERT_TRUE(server.start());
        ApiService::serverModel()->setUrl(server.baseUrl());
        DatabaseProvider::closeAllForTesting();
        runTask(QuestionDirs::init());
        signIn(annId);
    }
    void TearDown() override
    {
        // Reloads and requests started without waiting end before the
        // folders go.
        QuestionDatabase::waitForReadsForTesting();
        QCoreApplication::processEvents();
        waitUntil([] { return LoadingManager::count() == 0; }, 10000);
        DatabaseProvider::closeAllForTesting();
    }

    // Who is signed in now (none: nobody).
    static std::optional<UserBean> &current()
    {
        static std::optional<UserBean> user;
        return user;
    }
    static void signIn(const std::optional<QString> &userId)
    {
        if (userId) {
            UserBean user;
            user.userId = *userId;
            user.userName = *userId + QStringLiteral("@example.com");
            current() = user;
        } else {
            current().reset();
        }
    }
    static UserBean user(const QString &id)
    {
        UserBean u;
        u.userId = id;
        return u;
    }

    // A question of a type with a text; files are named but not written.
    static Question question(const QString &type, const QString &description,
                             std::optional<QString> contentFileName = std::nullopt)
    {
        Question q;
        q.questionId = UuidUtil::newV4UuidString();
        q.type = type;
        q.description = description;
        q.contentFileName = std::move(contentFileName);
        return q;
    }
    // Stored for the signed-in account (or the one given).
    static Question store(Question q, std::optional<QString> userId = std::nullopt)
    {
        q.userId = userId ? *userId : RecordContext::signedInUserId();
        QuestionDatabase database(q.userId);
        return runTask(database.insertQuestion(std::move(q)));
    }
    static std::vector<Question> stored(const QString &userId)
    {
        QuestionDatabase database(userId);
        return runTask(database.getQuestions(userId));
    }
    // The library folder of a question of an account.
    static QString folderOf(const Question &q, const QString &userId = RecordContext::signedInUserId())
    {
        return QuestionDirs::questionDirPath(userId, *q.questionId);
    }
    static void write(const QString &path, const QByteArray &bytes = "data")
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Written a minute ago: older than any reload the test starts.
    static void writeOld(const QString &path, const QByteArray &bytes = "data")
    {
        write(path, bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
    // The names of the files directly in a folder, sorted.
    static QStringList filesIn(const QString &folder)
    {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        return names;
    }
};
