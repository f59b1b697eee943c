/*
 * Holds the pairs of a matching question while they are edited, between loading the stored answers
 * and building the list to store. Unfinished pairs may exist during editing and are left out only
 * on the way back.
 */
#include "studio/editors/connect_answer_list.h"

#include "base/format_util.h"

ConnectQuestionAnswerList ConnectQuestionAnswerList::fromAnswers(const std::vector<Answer> *answers)
{
    ConnectQuestionAnswerList list;
    if (answers)
        for (const Answer &answer : *answers)
            list.pairs.push_back({answer.id, answer.left.value_or(QString()), answer.right.value_or(QString())});
    // One stored pair gets one empty pair added, and null answers give two. Stored pairs beyond
    // the maximum are kept; only add() enforces the limit.
    while (list.count() < startPairs)
        list.pairs.push_back({UuidUtil::newV4UuidString(), {}, {}});
    return list;
}

QString ConnectQuestionAnswerList::add()
{
    if (!canAdd())
        return {};
    pairs.push_back({UuidUtil::newV4UuidString(), {}, {}});
    return pairs.back().id;
}

void ConnectQuestionAnswerList::edit(const QString &id, const QString &left, const QString &right)
{
    for (ConnectQuestionAnswer &pair : pairs)
        if (pair.id == id) {
            pair.left = left;
            pair.right = right;
        }
}

void ConnectQuestionAnswerList::remove(const QString &id)
{
    std::erase_if(pairs, [&](const ConnectQuestionAnswer &pair) { return pair.id == id; });
}

std::vector<Answer> ConnectQuestionAnswerList::toAnswerList() const
{
    std::vector<Answer> answers;
    for (const ConnectQuestionAnswer &pair : pairs) {
        // A pair with just one side filled is dropped as well, without any notice to the caller.
        if (pair.left.isEmpty() || pair.right.isEmpty())
            continue;
        Answer answer;
        answer.id = pair.id;
        answer.left = pair.left;
        answer.right = pair.right;
        answers.push_back(std::move(answer));
    }
    return answers;
}
