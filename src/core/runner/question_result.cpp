/*
 * Keeps what the user has entered for one question and judges, reports and stores it. create()
 * picks the subclass from the question's type string and fills its starting state, which is public
 * and can then be changed directly. The verdicts compare that state with the question's own answer
 * list, and toUserAnswer() adds positions or texts to what baseAnswer() supplies. Answer ids link
 * state and question, so shuffled lists can still be matched. extractValue() and
 * setValueFromSaved() mirror each other; the latter checks the whole value before it assigns, so a
 * refused value leaves the old state in place.
 */
#include "runner/question_result.h"

#include <cmath>
#include <limits>

namespace answer_states {
// One shared empty list, so that answers() can return a reference that stays valid when there is
// no question or no answer list.
const std::vector<Answer> noAnswers;

// The prefix keeps the two columns apart: answer id "7" gives "l_7" here and "r_7" from
// rightKey().
QString leftKey(const QString &answerId) { return QStringLiteral("l_") + answerId; }
QString rightKey(const QString &answerId) { return QStringLiteral("r_") + answerId; }

// Kind and presence are tested before json[key] is read, because the JSON library leaves indexing
// a const object with a missing key undefined. A missing key and a value of another kind end in
// the same SavedValueError.
QString textOf(const Json &json, const char *key)
{
    if (!json.is_object() || !json.contains(key) || !json[key].is_string())
        throw SavedValueError(std::string("\"") + key + "\" is not a text");
    return fromStd(json[key].get<std::string>());
}
} // namespace answer_states

Json Pair::toJson() const
{
    Json json = Json::object();
    json["rightKey"] = toStd(rightKey);
    json["leftKey"] = toStd(leftKey);
    return json;
}

Pair Pair::fromJson(const Json &json)
{
    Pair pair;
    pair.rightKey = answer_states::textOf(json, "rightKey");
    pair.leftKey = answer_states::textOf(json, "leftKey");
    return pair;
}

// ---------------------------------------------------------------- base

QuestionResult::QuestionResult(Question q) : questionId(q.questionId.value_or(QString())), question(std::move(q)) {}

const std::vector<Answer> &QuestionResult::answers() const
{
    if (!question || !question->answers)
        return answer_states::noAnswers;
    return *question->answers;
}

bool QuestionResult::required() const { return question && question->answerRequired(); }

qint64 QuestionResult::ownPoints() const { return question ? question->score.value_or(0) : 0; }

// correct() is virtual, so the subclass's own verdict goes into the record. The points are passed
// on without looking at that verdict: free text and scale hand in 0, the other kinds ownPoints().
UserAnswer QuestionResult::baseAnswer(qint64 points) const
{
    const QString type = question ? question->type.value_or(QString()) : QString();
    return UserAnswer(correct(), questionId, type, points, skip);
}

// An unknown type string and QuestionType::None both give a null pointer, so callers must test the
// result before using it.
std::shared_ptr<QuestionResult> QuestionResult::create(const Question &question, const RandomPick &random)
{
    const std::optional<QuestionType> type = HandleEnum::tryFromStringEnum(question.type.value_or(QString()));
    if (!type)
        return nullptr;
    const std::vector<Answer> &answers = question.answers ? *question.answers : answer_states::noAnswers;
    // Gives each answer an entry from the start, because entryForEveryAnswer() and
    // exactlyTheCorrectOnes() treat a missing entry as a failure, not as "not selected".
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
        // The question's own order is the solution. Only this copy is shuffled, so correct() still
        // has the right order to compare with.
        state->resluts = answers;
        shuffleWith(state->resluts, random);
        return state;
    }
    case QuestionType::Point:
        return selection(std::make_shared<PointQuestionExecResult>(question), false);
    case QuestionType::Connect: {
        auto state = std::make_shared<ConnectQuestionExecResult>(question);
        int j = 0;
        for (const Answer &answer : answers) {
            state->leftAnswers.push_back({answer_states::leftKey(answer.id), answer.left.value_or(QString()), j});
            state->rightAnswers.push_back({answer_states::rightKey(answer.id), answer.right.value_or(QString()), j});
            ++j;
        }
        // Only the right column is shuffled. With answers a, b, c, random(2) = 0 swaps the ends
        // and random(1) = 1 changes nothing, which leaves r_c, r_b, r_a.
        shuffleWith(state->rightAnswers, random);
        // Until here index is the place before the shuffle; now it becomes the place in the
        // shuffled column, so r_c goes from 2 to 0. The key still names the answer, and judging
        // uses keys alone.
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
        // The correct flags serve as the starting selection here; this kind's correct() does not
        // look at them.
        return selection(std::make_shared<SelectiveQuestionExecResult>(question), true);
    case QuestionType::None:
        break;
    }
    return nullptr;
}

// ---------------------------------------------------------------- selections

QList<qint64> SelectionResult::selectedIndexes() const
{
    // Walks the question's answers rather than the map, whose order is arbitrary. With a, b, c and
    // both a and c selected the result is [0, 2]; an id the question does not list adds nothing.
    QList<qint64> indexes;
    const std::vector<Answer> &list = answers();
    for (size_t i = 0; i < list.size(); ++i)
        if (resluts.value(list[i].id, false))
            indexes.append(qint64(i));
    return indexes;
}

bool SelectionResult::anySelected() const
{
    for (const Answer &answer : answers())
        if (resluts.value(answer.id, false))
            return true;
    return false;
}

// Asks for the presence of an entry, not its value: an entry of false counts. A question without
// answers passes.
bool SelectionResult::entryForEveryAnswer() const
{
    for (const Answer &answer : answers())
        if (!resluts.contains(answer.id))
            return false;
    return true;
}

// Both directions count: a wrong answer selected, a right one left out or a missing entry makes
// the result false. Unlike the order, connect and blank kinds, a question without answers is not
// right here.
bool SelectionResult::exactlyTheCorrectOnes() const
{
    if (!question || answers().empty())
        return false;
    for (const Answer &answer : answers()) {
        const auto it = resluts.constFind(answer.id);
        if (it == resluts.constEnd() || *it != answer.correct.value_or(false))
            return false;
    }
    return true;
}

UserAnswer SelectionResult::toUserAnswer() const
{
    UserAnswer answer = baseAnswer(ownPoints());
    // A skipped question still sets an empty list, so the record has "indexes" in either case.
    answer.indexes = skip ? QList<qint64>() : selectedIndexes();
    return answer;
}

std::optional<Json> SelectionResult::extractValue() const
{
    Json json = Json::object();
    // In the question's order, so that the same answer is stored the same way.
    for (const Answer &answer : answers()) {
        const auto it = resluts.constFind(answer.id);
        if (it != resluts.constEnd())
            json[toStd(answer.id)] = *it;
    }
    // Entries for ids the question does not list are kept too, so the stored value holds the whole
    // map.
    for (auto it = resluts.constBegin(); it != resluts.constEnd(); ++it)
        if (!json.contains(toStd(it.key())))
            json[toStd(it.key())] = it.value();
    return json;
}

// The saved map replaces the current one and is not merged with it: an id missing from it has no
// entry afterwards, even if create() had made one.
void SelectionResult::setValueFromSaved(const Json &value)
{
    if (!value.is_object())
        throw SavedValueError("a selection is not an object");
    QHash<QString, bool> map;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_boolean())
            throw SavedValueError("a selection entry is not true or false");
        map.insert(fromStd(it.key()), it.value().get<bool>());
    }
    resluts = std::move(map);
}

bool SelectQuestionExecResult::correct() const
{
    // Every selected answer must be a right one; an empty selection answers
    // nothing and earns nothing.
    if (!question || !anySelected())
        return false;
    // Not all right answers have to be selected. If a and b are right and c is wrong, a alone
    // passes, while a with c fails. A missing entry fails as well.
    for (const Answer &answer : answers()) {
        const auto it = resluts.constFind(answer.id);
        if (it == resluts.constEnd())
            return false;
        if (*it && !answer.correct.value_or(false))
            return false;
    }
    return true;
}

// Needs at least one selected answer, whether or not the question is required.
bool SelectQuestionExecResult::filledInAnswer() const { return anySelected() && entryForEveryAnswer(); }
bool SelPicQuestionExecResult::correct() const { return exactlyTheCorrectOnes(); }
bool SelPicQuestionExecResult::filledInAnswer() const { return anySelected() && entryForEveryAnswer(); }
bool PointQuestionExecResult::correct() const { return exactlyTheCorrectOnes(); }
bool PointQuestionExecResult::filledInAnswer() const { return anySelected() && entryForEveryAnswer(); }
// The one selection kind that may be left empty, as long as no answer is required.
bool SelectiveQuestionExecResult::filledInAnswer() const { return !required() || anySelected(); }

// ---------------------------------------------------------------- order

bool OrderQuestionExecResult::correct() const
{
    // Right when every answer stands at its place: an Order question
    // without answers asks nothing, and is answered right.
    const std::vector<Answer> &list = answers();
    // The size test keeps resluts[i] below within bounds, since a restored list can be shorter
    // than the question's.
    if (!question || resluts.size() < list.size())
        return false;
    for (size_t i = 0; i < list.size(); ++i)
        if (resluts[i].id != list[i].id)
            return false;
    return true;
}

// Reports, for each answer in question order, where the user put it. With a, b, c arranged as c,
// a, b the result is [1, 2, 0].
UserAnswer OrderQuestionExecResult::toUserAnswer() const
{
    UserAnswer answer = baseAnswer(ownPoints());
    QList<qint64> indexes;
    if (!skip) {
        for (const Answer &item : answers()) {
            for (size_t i = 0; i < resluts.size(); ++i) {
                if (resluts[i].id == item.id) {
                    indexes.append(qint64(i));
                    break;
                }
            }
        }
    }
    answer.indexes = indexes;
    return answer;
}

// Whole answers are stored, not just their ids, because setValueFromSaved() rebuilds the list from
// them alone.
std::optional<Json> OrderQuestionExecResult::extractValue() const
{
    Json list = Json::array();
    for (const Answer &item : resluts)
        list.push_back(item.toJson());
    return list;
}

void OrderQuestionExecResult::setValueFromSaved(const Json &value)
{
    if (!value.is_array())
        throw SavedValueError("an order is not a list");
    std::vector<Answer> list;
    for (const Json &element : value) {
        try {
            list.push_back(Answer::fromJson(element));
        } catch (const std::exception &error) {
            // Whatever the reader of an answer throws is turned into SavedValueError, so callers
            // have one type to catch.
            throw SavedValueError(std::string("an order item cannot be read: ") + error.what());
        }
    }
    resluts = std::move(list);
}

// ---------------------------------------------------------------- connect

bool ConnectQuestionExecResult::correct() const
{
    // Every answer needs its pair; a Connect question without answers needs
    // none and is answered right.
    const std::vector<Answer> &list = answers();
    if (!question)
        return false;
    // Keys are compared whole: with the ids "1" and "11", "l_11" is not "l_1".
    for (const Answer &answer : list) {
        // Pair lists rightKey first, so the order of the two initializers matters; swapped, no
        // link would match.
        const Pair wanted{answer_states::rightKey(answer.id), answer_states::leftKey(answer.id)};
        if (std::find(pairs.begin(), pairs.end(), wanted) == pairs.end())
            return false;
    }
    return true;
}

// Compares counts only; whether the links are the right ones is left to correct().
bool ConnectQuestionExecResult::filledInAnswer() const { return pairs.size() == answers().size(); }

// The numbers are positions in pairs, found by the right key alone. For answers 1 and 2 with the
// links r_2-l_1, r_1-l_2 the result is [1, 0].
UserAnswer ConnectQuestionExecResult::toUserAnswer() const
{
    UserAnswer answer = baseAnswer(ownPoints());
    QList<qint64> indexes;
    if (!skip) {
        for (const Answer &item : answers()) {
            const QString key = answer_states::rightKey(item.id);
            for (size_t i = 0; i < pairs.size(); ++i) {
                if (pairs[i].rightKey == key) {
                    indexes.append(qint64(i));
                    break;
                }
            }
        }
    }
    answer.indexes = indexes;
    return answer;
}

// Only the links are stored. They name their items by key, so they hold whatever order the right
// column has.
std::optional<Json> ConnectQuestionExecResult::extractValue() const
{
    Json list = Json::array();
    for (const Pair &pair : pairs)
        list.push_back(pair.toJson());
    return list;
}

void ConnectQuestionExecResult::setValueFromSaved(const Json &value)
{
    if (!value.is_array())
        throw SavedValueError("links are not a list");
    std::vector<Pair> list;
    for (const Json &element : value)
        list.push_back(Pair::fromJson(element));
    pairs = std::move(list);
}

// ---------------------------------------------------------------- fill blank

bool FillBlankExecResult::correct() const
{
    // Every blank must hold an accepted text; without blanks nothing can be
    // wrong.
    const std::vector<Answer> &list = answers();
    if (!question)
        return false;
    for (const Answer &answer : list) {
        const auto it = resluts.constFind(answer.id);
        // A blank for which the question gives no accepted values can't be matched and makes the
        // whole answer wrong.
        if (it == resluts.constEnd() || !answer.values || !answer.values->contains(*it))
            return false;
    }
    return true;
}

// Only an empty text counts as missing; a single space is taken as given.
bool FillBlankExecResult::filledInAnswer() const
{
    for (const Answer &answer : answers()) {
        const auto it = resluts.constFind(answer.id);
        if (it == resluts.constEnd() || it->isEmpty())
            return false;
    }
    return true;
}

// A blank without an entry adds an empty text, so each position in values still belongs to the
// answer at that position.
UserAnswer FillBlankExecResult::toUserAnswer() const
{
    UserAnswer answer = baseAnswer(ownPoints());
    QStringList values;
    if (!skip)
        for (const Answer &item : answers())
            values.append(resluts.value(item.id));
    answer.values = values;
    return answer;
}

std::optional<Json> FillBlankExecResult::extractValue() const
{
    Json json = Json::object();
    for (const Answer &answer : answers()) {
        const auto it = resluts.constFind(answer.id);
        if (it != resluts.constEnd())
            json[toStd(answer.id)] = toStd(*it);
    }
    for (auto it = resluts.constBegin(); it != resluts.constEnd(); ++it)
        if (!json.contains(toStd(it.key())))
            json[toStd(it.key())] = toStd(it.value());
    return json;
}

// Numbers are taken over as their JSON text, so 3 becomes "3"; true, false, null and nested values
// are refused.
void FillBlankExecResult::setValueFromSaved(const Json &value)
{
    if (!value.is_object())
        throw SavedValueError("blanks are not an object");
    QHash<QString, QString> map;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const Json &entry = it.value();
        // An edited store may hold a number; its text form is what was typed.
        if (entry.is_string())
            map.insert(fromStd(it.key()), fromStd(entry.get<std::string>()));
        else if (entry.is_number())
            map.insert(fromStd(it.key()), fromStd(entry.dump()));
        else
            throw SavedValueError("a blank is neither a text nor a number");
    }
    resluts = std::move(map);
}

// ---------------------------------------------------------------- free text

bool FreeTextQuestionExecResult::filledInAnswer() const { return !required() || !text.isEmpty(); }

// Free text earns no points, so 0 is passed. An answer left empty but not skipped gives a list
// with one empty text, a skipped one an empty list.
UserAnswer FreeTextQuestionExecResult::toUserAnswer() const
{
    UserAnswer answer = baseAnswer(0);
    answer.values = skip ? QStringList() : QStringList{text};
    return answer;
}

std::optional<Json> FreeTextQuestionExecResult::extractValue() const { return Json(toStd(text)); }

void FreeTextQuestionExecResult::setValueFromSaved(const Json &value)
{
    if (!value.is_string())
        throw SavedValueError("a text answer is not a text");
    text = fromStd(value.get<std::string>());
}

// ---------------------------------------------------------------- scale

bool ScaleQuestionExecResult::filledInAnswer() const { return !required() || !(value < 0); }

UserAnswer ScaleQuestionExecResult::toUserAnswer() const
{
    UserAnswer answer = baseAnswer(0);
    QList<qint64> indexes;
    if (!skip) {
        // Clamped before the cast: a value off the scale never reaches it.
        const double shown = std::isfinite(value) ? std::clamp(value, minimum, maximum) : minimum;
        // The fraction is cut off, not rounded: 7.8 gives 7, 12 is clamped to 10, and a value that
        // is not finite gives 1.
        indexes.append(qint64(std::trunc(shown)));
    }
    answer.indexes = indexes;
    return answer;
}

std::optional<Json> ScaleQuestionExecResult::extractValue() const { return Json(value); }

// A stored integer 5 is refused while 5.0 is taken. extractValue() stores a double, which the JSON
// library writes with a decimal point, so its own values pass.
void ScaleQuestionExecResult::setValueFromSaved(const Json &saved)
{
    if (!saved.is_number_float())
        throw SavedValueError("a scale value is not a real number");
    const double number = saved.get<double>();
    // NaN is false in both range comparisons and would slip through them, hence the separate test
    // for a finite number.
    if (!std::isfinite(number) || number < minimum || number > maximum)
        throw SavedValueError("a scale value is off the scale");
    value = number;
}
