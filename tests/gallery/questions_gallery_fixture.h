#pragma once

// The question studio's galleries: a private home with the question folder
// tree, a core of the test's own, and one signed-in account.

#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/test_core.h"

#include "account/user_bean.h"
#include "questions/database_provider.h"
#include "questions/question_database.h"
#include "questions/question_dirs.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <optional>

class QuestionsGallery : public ::testing::Test {
protected:
    TempHome home;
    inline static std::optional<UserBean> signedIn;
    TestCore core{{.signedInUser = [] { return signedIn; }}};

    void SetUp() override
    {
        DatabaseProvider::closeAllForTesting();
        runTask(QuestionDirs::init());
        UserBean user;
        user.userId = QStringLiteral("0a1b2c3d-0000-4000-8000-00000000000a");
        signedIn = user;
    }
    void TearDown() override
    {
        // Library reads still running on their worker end before the home goes.
        QuestionDatabase::waitForReadsForTesting();
        QApplication::processEvents();
        DatabaseProvider::closeAllForTesting();
    }
};
