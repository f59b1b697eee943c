/*
 * Gives each test a temporary home with an open question store, and closes everything again before
 * the home goes away. SetUp puts one account id into the core's user and the scope's question
 * list, and the static helpers use that id for folders and rows, so all of them see the same data.
 * SetUp leaves nav null; a test that needs a window calls showNavigator itself.
 */
#pragma once

// One private home for the editor tests: the question folder tree and its
// database, a signed-in account, the window's root scope, and helpers that
// write real pictures and read back what a save left on disk and in the row.

#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/test_core.h"

#include "account/record_context.h"
#include "app/kit/navigator.h"
#include "l10n/app_localizations.h"
#include "account/user_bean.h"
#include "app/session/state_scope.h"
#include "base/format_util.h"
#include "base/loading_manager.h"
#include "questions/database_provider.h"
#include "questions/question.h"
#include "questions/question_database.h"
#include "questions/question_dirs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QDir>
#include <QFile>
#include <QImage>

#include <memory>
#include <optional>

class EditorsFixture : public ::testing::Test {
protected:
    inline static const QString userId = QStringLiteral("0a1b2c3d-0000-4000-8000-0000000000e1");

    // Declared first, so the home is built before the core and the scope and outlives both.
    TempHome home;
    TestCore core;
    std::unique_ptr<StateScope> scope;

    void SetUp() override
    {
        // The provider is reached through static calls, so whatever an earlier test left open is
        // closed before this home is used.
        DatabaseProvider::closeAllForTesting();
        runTask(QuestionDirs::init());
        UserBean signedIn;
        signedIn.userId = userId;
        signedIn.userName = QStringLiteral("editor@example.com");
        core.user = signedIn;
        scope = std::make_unique<StateScope>();
        UserBean user;
        user.userId = userId;
        scope->questionList().setLoginUser(user);
    }
    void TearDown() override
    {
        // The order matters: the screens go first, while the scope still exists. Reads in flight
        // are then waited for and their queued results delivered before the scope is dropped, and
        // the second wait covers reads started meanwhile. Only then are the databases closed.
        navigator.reset();
        nav = nullptr;
        L10n::load(QLocale(QStringLiteral("en")));
        QuestionDatabase::waitForReadsForTesting();
        QCoreApplication::processEvents();
        scope.reset();
        QuestionDatabase::waitForReadsForTesting();
        DatabaseProvider::closeAllForTesting();
    }

    std::unique_ptr<Navigator> navigator;
    Navigator *nav = nullptr;
    // The window's navigator, shown, for the tests of the screens.
    void showNavigator()
    {
        L10n::load(QLocale(QStringLiteral("en")));
        navigator = std::make_unique<Navigator>();
        nav = navigator.get();
        nav->resize(900, 900);
        nav->push(new QWidget, Navigator::homeRoute());
        nav->show();
        QApplication::setActiveWindow(nav);
        // A failed assertion leaves only this helper, not the calling test; nav is already set by
        // then.
        ASSERT_TRUE(QTest::qWaitForWindowActive(nav));
    }

    static QString tempDir() { return QuestionDirs::questionTempDir().path(); }
    static QString folderOf(const Question &q) { return QuestionDirs::questionDirPath(userId, *q.questionId); }

    // A real picture of the size in `path`, its folders made.
    static QString picture(const QString &path, QSize size = QSize(40, 30), QColor colour = Qt::red)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        // Qt picks the format from the path's suffix, so the path needs one that names an image
        // format.
        image.save(path);
        return path;
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    }
    // A source file outside the program's folders, as a picker hands it.
    QString outside(const QString &name, const QByteArray &bytes = "movie") const
    {
        const QString path = home.path() + QStringLiteral("/picked/") + name;
        write(path, bytes);
        return path;
    }
    static QStringList filesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }
    static Question store(Question q)
    {
        q.userId = userId;
        QuestionDatabase database(userId);
        return runTask(database.insertQuestion(std::move(q)));
    }
    static std::vector<Question> stored()
    {
        // Opens its own database object, so the result comes from the stored rows and not from the
        // scope's list.
        QuestionDatabase database(userId);
        return runTask(database.getQuestions(userId));
    }
    static std::optional<Question> storedById(const QString &questionId)
    {
        for (const Question &q : stored())
            if (q.questionId == questionId)
                return q;
        return std::nullopt;
    }
};
