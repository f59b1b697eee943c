// The factory of the answer states: apart from the base class's pair, which
// every answer state includes.
#include "runner/answer_states/question_exec_result.h"

#include "runner/answer_states/answer_keys.h"
#include "runner/answer_states/connect_question_exec_result.h"
#include "runner/answer_states/fill_blank_exec_result.h"
#include "runner/answer_states/free_text_question_exec_result.h"
#include "runner/answer_states/order_question_exec_result.h"
#include "runner/answer_states/point_question_exec_result.h"
#include "runner/answer_states/scale_question_exec_result.h"
#include "runner/answer_states/sel_pic_question_exec_result.h"
#include "runner/answer_states/select_question_exec_result.h"
#include "runner/answer_states/selective_question_exec_result.h"

// Picks the state class by the question's type text and gives it its starting answer. The result
// is null when the text names no type or names "None", so callers must test it.
std::shared_ptr<QuestionResult> QuestionResult::create(const Question &question, const RandomPick &random)
{
    // A question without a type is looked up as an empty text, which matches no name.
    const std::optional<QuestionType> type = HandleEnum::tryFromStringEnum(question.type.value_or(QString()));
    if (!type)
        return nullptr;
    // Both branches are const lvalues of the same type, so this binds to the existing list without
    // copying it.
    const std::vector<Answer> &answers = question.answers ? *question.answers : answer_states::noAnswers;
    // Makes one entry for each answer id. With fromCorrect the entry starts as the answer's own
    // correct mark, an unset mark counting as false; otherwise all entries start as false.
    auto selection = [&](auto state, bool fromCorrect) {
        for (const Answer &answer : answers)
            state->resluts.insert(answer.id, fromCorrect && answer.correct.value_or(false));
        return state;
    };
    switch (*type) {
    case QuestionType::FillBlank:
        return std::make_shared<FillBlankExecResult>(question);
    case QuestionType::Order: {
        auto state = std::make_shared<OrderQuestionExecResult>(question);
        // A copy is shuffled, so the question keeps its own order, against which correct()
        // compares.
        state->resluts = answers;
        shuffleWith(state->resluts, random);
        return state;
    }
    case QuestionType::Point:
        return selection(std::make_shared<PointQuestionExecResult>(question), false);
    case QuestionType::Connect: {
        auto state = std::make_shared<ConnectQuestionExecResult>(question);
        // Position in the question, given to both items of an answer; the left column keeps it.
        int j = 0;
        for (const Answer &answer : answers) {
            state->leftAnswers.push_back({answer_states::leftKey(answer.id), answer.left.value_or(QString()), j});
            state->rightAnswers.push_back({answer_states::rightKey(answer.id), answer.right.value_or(QString()), j});
            ++j;
        }
        shuffleWith(state->rightAnswers, random);
        // The shuffle moves the items with their old indexes: an order of c, a, b carries 2, 0, 1,
        // and this loop sets 0, 1, 2. The keys still hold the answer ids, so links are judged as
        // before.
        for (size_t i = 0; i < state->rightAnswers.size(); ++i)
            state->rightAnswers[i].index = int(i);
        return state;
    }
    case QuestionType::SelPic:
        return selection(std::make_shared<SelPicQuestionExecResult>(question), false);
    case QuestionType::Select:
        return selection(std::make_shared<SelectQuestionExecResult>(question), false);
    case QuestionType::FreeText:
        return std::make_shared<FreeTextQuestionExecResult>(question);
    case QuestionType::Scale:
        return std::make_shared<ScaleQuestionExecResult>(question);
    case QuestionType::Selective:
        // The one type that starts from the correct marks: with a marked and b not, a is selected
        // at the start.
        return selection(std::make_shared<SelectiveQuestionExecResult>(question), true);
    // "None" passes the name lookup above, so it has to be turned away here.
    case QuestionType::None:
        break;
    }
    return nullptr;
}
