#pragma once

#include "account/user_bean.h"
#include "questions/question.h"
#include "base/completion.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <utility>
#include <vector>

// The signed-in user's question library as the studio shows it. Every change
// replaces the held list and emits changed(), flags included, so every
// reader sees it. The selection marks live only here: a reload starts with
// nothing selected.
class QuestionList : public QObject {
    Q_OBJECT
public:
    // Starts a reload at once (not awaited) unless `reloadNow` is false
    // (tests that fill the list by hand). Until setLoginUser that reload is
    // the guest's ("-1").
    explicit QuestionList(std::vector<Question> initial = {}, QObject *parent = nullptr, bool reloadNow = true);
    ~QuestionList() override;

    const std::vector<Question> &state() const { return _state; }
    const UserBean &loginUser() const { return _loginUser; }

    // Whose questions the next reload reads; reloads nothing.
    void setLoginUser(const UserBean &user);

    // Reads the login user's questions (on a worker), publishes them, then
    // tidies their folders (files none of the questions names). Only the
    // newest reload started publishes: an older one whose list arrives
    // after a newer one began drops it and ends once the newer one has
    // ended. A failed read reaches the caller and leaves the list as it was.
    QCoro::Task<> reload();

    // Flips the mark of every question with that id (none: only a new list).
    void toggle(const QString &questionId);
    void selectAll();
    void unselectAll();
    // The selected questions, in list order: folder first, then row; then
    // reloads.
    QCoro::Task<> deleteSelected();
    // Each selected question is copied (new id, new file names, files
    // copied) and stored as new; then reloads.
    QCoro::Task<> duplicateSelected();

    // Deletes from one question folder the files that none of the names in
    // `keep` ends, skipping files changed at or after `notAfter` (an editor
    // may have saved one since the list was read) and sub-folders. Returns
    // the files deleted. Exposed for the tests.
    static int tidyFolder(const QString &folder, const QStringList &keep, const QDateTime &notAfter);

signals:
    void changed();

private:
    // One question folder to tidy: the question's id and the names its
    // files may end with.
    struct TidyNames {
        QString questionId;
        QStringList keep;
    };
    static std::vector<TidyNames> tidyNamesOf(const std::vector<Question> &questions);

    void publish(std::vector<Question> list);
    QCoro::Task<> tidy(std::vector<TidyNames> questions, QDateTime started);
    // Completed once the reload of this generation, or a newer one, has
    // ended.
    Completion<bool> afterSettled(quint64 generation);
    // The reload of this generation has ended (published or failed): the
    // older reloads waiting for it go on.
    void settle(quint64 generation);

    std::vector<Question> _state;
    UserBean _loginUser;
    quint64 _started = 0;
    quint64 _settled = 0;
    std::vector<std::pair<quint64, Completion<bool>>> _waiting;
};
