#include "studio/question_list.h"

#include "studio/list_marks.h"
#include "questions/question_errors.h"
#include "account/record_context.h"
#include "questions/question_dirs.h"
#include "questions/question_database.h"
#include "base/async.h"
#include "base/workers/worker_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <limits>
#include <utility>

#include <qcorofuture.h>

QuestionList::QuestionList(std::vector<Question> initial, QObject *parent, bool reloadNow)
    : QObject(parent), _state(std::move(initial)), _loginUser(*UserBean::guest())
{
    if (reloadNow)
        fireAndForget(reload());
}

void QuestionList::setLoginUser(const UserBean &user) { _loginUser = user; }

void QuestionList::publish(std::vector<Question> list)
{
    std::vector<Question> previous = std::exchange(_state, std::move(list));
    // Thousands of questions with their answers take tens of ms to free.
    if (!previous.empty())
        releaseOffLoop(std::move(previous));
    emit changed();
}

QuestionList::~QuestionList()
{
    // Reloads still waiting for a newer one's list end now: there is no
    // list left to wait for.
    settle(std::numeric_limits<quint64>::max());
}

QCoro::Task<> QuestionList::reload()
{
    QPointer<QuestionList> self(this);
    const quint64 generation = ++_started;
    // Files written from here on may belong to a question saved meanwhile,
    // which the list read below may not know yet: the tidy leaves them.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    const QString userId = _loginUser.userId.value_or(QStringLiteral("-1"));
    QuestionDatabase database;
    std::vector<Question> questions;
    std::exception_ptr failure;
    try {
        // Read and decoded on a worker; only the finished list comes back.
        questions = co_await database.getQuestions(userId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (generation < self->_started) {
        // A reload started later (another user's, or after a change) is
        // under way or done: its list is the one to show, never this older
        // one. The caller goes on once that list is in place.
        Completion<bool> newer = self->afterSettled(generation);
        co_await newer;
        co_return;
    }
    self->settle(generation);
    if (failure)
        std::rethrow_exception(failure);
    // The tidy needs the names only: copying the whole questions with
    // their answers for it held the loop still for tens of ms.
    std::vector<TidyNames> names = tidyNamesOf(questions);
    self->publish(std::move(questions));
    co_await self->tidy(std::move(names), started);
}

Completion<bool> QuestionList::afterSettled(quint64 generation)
{
    Completion<bool> done;
    if (generation <= _settled)
        done.complete(true);
    else
        _waiting.emplace_back(generation, done);
    return done;
}

void QuestionList::settle(quint64 generation)
{
    _settled = std::max(_settled, generation);
    std::vector<std::pair<quint64, Completion<bool>>> still;
    for (auto &entry : _waiting) {
        if (entry.first <= generation)
            entry.second.complete(true);
        else
            still.push_back(entry);
    }
    _waiting = std::move(still);
}

std::vector<QuestionList::TidyNames> QuestionList::tidyNamesOf(const std::vector<Question> &questions)
{
    std::vector<TidyNames> names;
    names.reserve(questions.size());
    for (const Question &question : questions) {
        if (!question.contentFileName || !question.questionId)
            continue;
        TidyNames entry;
        entry.questionId = *question.questionId;
        entry.keep << *question.contentFileName;
        if (question.imageFileName)
            entry.keep << *question.imageFileName;
        if (question.answers)
            for (const Answer &answer : *question.answers)
                if (answer.imageFileName)
                    entry.keep << *answer.imageFileName;
        names.push_back(std::move(entry));
    }
    return names;
}

QCoro::Task<> QuestionList::tidy(std::vector<TidyNames> questions, QDateTime started)
{
    if (!QuestionDirs::isInitialised())
        co_return;
    // The folders lie under the account signed in now. When the list is
    // another account's (a reload begun before a switch of account), its
    // names say nothing about those folders: nothing is tidied.
    const QString userId = RecordContext::signedInUserId();
    if (userId != _loginUser.userId.value_or(QStringLiteral("-1")))
        co_return;
    // Thousands of folders are named and listed off the event loop.
    auto work = [questions = std::move(questions), userId, started] {
        for (const TidyNames &question : questions) {
            QString folder;
            try {
                // Refuses an id that is no UUID or a user id that could
                // climb: such a record names no folder of ours.
                folder = QuestionDirs::questionDirPath(userId, question.questionId);
            } catch (const UnsafePathError &) {
                continue;
            }
            tidyFolder(folder, question.keep, started);
        }
    };
    co_await onWorker<void>(std::move(work));
}

int QuestionList::tidyFolder(const QString &folder, const QStringList &keep, const QDateTime &notAfter)
{
    const QDir dir(folder);
    if (!dir.exists())
        return 0;
    int deleted = 0;
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        const QString path = entry.filePath();
        bool named = false;
        for (const QString &name : keep)
            if (path.endsWith(name)) {
                named = true;
                break;
            }
        if (named)
            continue;
        // A file written since the list was read (an editor's new picture)
        // is not ours to judge.
        if (!entry.lastModified().isValid() || entry.lastModified() >= notAfter)
            continue;
        if (QFile::remove(path))
            ++deleted;
    }
    return deleted;
}

void QuestionList::toggle(const QString &questionId)
{
    publish(ListMarks::changed(_state, [&](Question &question) {
        if (question.questionId == questionId)
            question.isSelect = !question.isSelect;
    }));
}

void QuestionList::selectAll()
{
    publish(ListMarks::changed(_state, [](Question &question) { question.isSelect = true; }));
}

void QuestionList::unselectAll()
{
    publish(ListMarks::changed(_state, [](Question &question) { question.isSelect = false; }));
}

QCoro::Task<> QuestionList::deleteSelected()
{
    QPointer<QuestionList> self(this);
    const std::vector<Question> selected = ListMarks::selected(_state);
    for (const Question &question : selected) {
        try {
            co_await question.deleteQuestionDir();
        } catch (const UnsafePathError &) {
            // A record whose id names no folder of ours has no files to
            // delete; its row still goes, as the user asked.
        }
        if (question.id) {
            QuestionDatabase database;
            co_await database.deleteQuestion(*question.id);
        }
    }
    if (self)
        co_await self->reload();
}

QCoro::Task<> QuestionList::duplicateSelected()
{
    QPointer<QuestionList> self(this);
    const std::vector<Question> selected = ListMarks::selected(_state);
    for (const Question &question : selected) {
        Question copy = question.duplicate();
        copy.isSelect = false;
        QuestionDatabase database;
        co_await database.insertQuestion(std::move(copy));
    }
    if (self)
        co_await self->reload();
}
