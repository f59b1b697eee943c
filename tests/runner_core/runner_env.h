#pragma once

// The one set-up of the run tests: questions of every type built in code, a
// replayable random source, and (RunnerServerEnv) the signed-in client, the
// local server and the question folders and databases of the synchronisation
// tests, with a published book holding the questions.

#include "../sync/question_sync_env.h"

#include "questions/question.h"
#include "runner/exec_question_model.h"
#include "runner/answer_states/question_exec_result.h"
#include "runner/random_pick.h"

#include <deque>

namespace runner_fixture {

inline Answer answer(const QString &id)
{
    Answer a;
    a.id = id;
    return a;
}
inline Answer choice(const QString &id, const QString &value, bool correct = false)
{
    Answer a = answer(id);
    a.value = value;
    a.correct = correct;
    return a;
}
inline Answer pairOf(const QString &id, const QString &left, const QString &right)
{
    Answer a = answer(id);
    a.left = left;
    a.right = right;
    return a;
}
inline Answer blank(const QString &id, QStringList accepted)
{
    Answer a = answer(id);
    a.values = std::move(accepted);
    return a;
}

inline Question question(const QString &type, std::vector<Answer> answers, const QString &id = {},
                         bool required = false, qint64 score = 0)
{
    static int counter = 0;
    Question q;
    q.questionId = id.isEmpty() ? QStringLiteral("00000000-0000-4000-8000-%1").arg(++counter, 12, 10, QLatin1Char('0'))
                                : id;
    q.type = type;
    q.description = type + QStringLiteral(" question");
    q.answers = std::move(answers);
    q.score = score;
    q.setAnswerRequired(required);
    return q;
}

// Draws the given numbers in turn, then 0: a shuffle that tests can name.
inline RandomPick scripted(std::vector<int> picks)
{
    auto queue = std::make_shared<std::deque<int>>(picks.begin(), picks.end());
    return [queue](int upper) {
        if (queue->empty())
            return 0;
        const int pick = queue->front();
        queue->pop_front();
        return std::min(pick, upper);
    };
}
// Leaves every list as it is (Fisher-Yates drawing i at every step).
inline RandomPick identity()
{
    return [](int upper) { return upper; };
}

template <class T>
std::shared_ptr<T> stateOf(const Question &q, const RandomPick &random = identity())
{
    return std::dynamic_pointer_cast<T>(QuestionResult::create(q, random));
}

} // namespace runner_fixture

// The server side: one signed-in user, the local server holding the
// published book as a repository item the user may read, and the book
// stored locally with the given questions and points.
class RunnerServerEnv : public QuestionSyncEnv {
public:
    PublishedQuestionBookPtr publish(const std::vector<Question> &questions, const QuestionScores &scores,
                                     bool exam = true, bool limitToOne = false)
    {
        PublishedQuestionBookPtr book = makeBook(userId, t(10));
        book->type = exam ? QStringLiteral("Exam") : QStringLiteral("Ques");
        book->scores = scores;
        book->setQuestionRecords(questions);
        if (limitToOne)
            book->additionalValues["limitToOneResponse"] = true;
        serverPutBook(book, QStringLiteral("v1"));
        runTask(PublishedQuestionBookDatabase().insert(*book, true));
        return book;
    }
    QStringList resultFiles() const
    {
        return QDir(QuestionDirs::publishedResultUserPath(userId)).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
};
