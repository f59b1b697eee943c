#pragma once

// A signed-in user with a question folder tree and a real QUESTION.db in a
// fresh home, a folder for the old book archives a test writes, and the
// means to see what an import stored and what it left behind.

#include "support/fixtures.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/test_core.h"

#include "account/user_bean.h"
#include "questions/question.h"
#include "account/record_context.h"
#include "server/old_question_archive.h"
#include "questions/database_provider.h"
#include "questions/question_dirs.h"
#include "questions/question_database.h"
#include "archives/questions_import_util.h"
#include "base/file_util.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <memory>
#include <optional>

class OldArchiveEnv {
public:
    TempHome home;
    const QString userId = QStringLiteral("user-1");
    QString out;

    OldArchiveEnv()
        : _user(std::make_shared<std::optional<QString>>(userId))
        , _core(CorePorts{.signedInUser = [user = _user]() -> std::optional<UserBean> {
            if (!*user)
                return std::nullopt;
            UserBean bean;
            bean.userId = **user;
            bean.firstName = QStringLiteral("First ") + **user;
            bean.lastName = QStringLiteral("Last");
            return bean;
        }})
    {
        DatabaseProvider::closeAllForTesting();
        runTask(QuestionDirs::init());
        out = home.path() + QStringLiteral("/archives");
        QDir().mkpath(out);
        QDir().mkpath(FileUtil::tempPath);
        _tempBaseline = entries(FileUtil::tempPath);
    }
    ~OldArchiveEnv() { DatabaseProvider::closeAllForTesting(); }

    // Signs another user in (none: signs out); the import reads it at each
    // step.
    void signIn(const std::optional<QString> &id) { *_user = id; }
    // The signed-in user's id, "-1" for nobody.
    QString current() const { return _user->value_or(QStringLiteral("-1")); }

    // The archive written into `out` under `name`; its path.
    QString write(const OldQuestionArchive &archive, const QString &name = QStringLiteral("Quiz.fvz")) const
    {
        const QString path = out + QLatin1Char('/') + name;
        QFile::remove(path);
        archive.write(path);
        return path;
    }
    int import(const QString &name = QStringLiteral("Quiz.fvz")) const
    {
        return runTask(QuestionsImportUtil::importQuestionsFromFVZ(out + QLatin1Char('/'), name));
    }

    std::vector<Question> stored(const QString &user) const
    {
        return runTask(QuestionDatabase(user).getQuestions(user));
    }
    std::vector<Question> stored() const { return stored(userId); }
    QString folderOf(const Question &question) const
    {
        return QuestionDirs::questionDirPath(userId, question.questionId.value_or(QString()));
    }
    // The folders of the user's question library on disk.
    QStringList questionFolders() const
    {
        return entries(QuestionDirs::questionsDir().path() + QLatin1Char('/') + userId);
    }
    // What the temporary folder holds beyond what it held at the start.
    QStringList tempLeft() const
    {
        QStringList now = entries(FileUtil::tempPath);
        for (const QString &kept : _tempBaseline)
            now.removeAll(kept);
        return now;
    }

    static QStringList entries(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    static QByteArray png(int width, int height, QColor colour = Qt::red) { return fixtures::png(width, height, colour); }
    static QByteArray read(const QString &path) { return fixtures::readFile(path); }

private:
    std::shared_ptr<std::optional<QString>> _user;
    TestCore _core;
    QStringList _tempBaseline;
};
