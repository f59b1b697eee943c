/*
 * Gives the answer states their common reading of the question, with an empty list, false, 0 or an
 * empty text where the question or its field is absent.
 */
#include "runner/answer_states/question_exec_result.h"

#include "runner/answer_states/answer_keys.h"

// questionId is declared before question and so is initialised first, before q is moved from.
QuestionResult::QuestionResult(Question q) : questionId(q.questionId.value_or(QString())), question(std::move(q)) {}

const std::vector<Answer> &QuestionResult::answers() const
{
    if (!question || !question->answers)
        return answer_states::noAnswers;
    return *question->answers;
}

bool QuestionResult::required() const { return question && question->answerRequired(); }

qint64 QuestionResult::ownPoints() const { return question ? question->score.value_or(0) : 0; }

UserAnswer QuestionResult::baseAnswer(qint64 points) const
{
    const QString type = question ? question->type.value_or(QString()) : QString();
    // correct() is virtual, so the verdict is that of the derived state.
    return UserAnswer(correct(), questionId, type, points, skip);
}
