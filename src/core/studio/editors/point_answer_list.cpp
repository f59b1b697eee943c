/*
 * Manages the pins a user places on a picture. Positions are kept as fractions of the shown size,
 * so they do not depend on how large the picture is drawn. Labels follow list order and are not
 * stored: loading assigns them and removal assigns them again.
 */
#include "studio/editors/point_answer_list.h"

#include "base/format_util.h"

#include <algorithm>

PointQuestionAnswerList PointQuestionAnswerList::fromAnswers(const std::vector<Answer> *answers)
{
    PointQuestionAnswerList list;
    if (!answers)
        return list;
    for (const Answer &answer : *answers) {
        PointQuestionAnswer pin;
        pin.id = answer.id;
        pin.x = answer.x.value_or(0);
        pin.y = answer.y.value_or(0);
        pin.title = answer.title.value_or(QString());
        pin.tips = answer.tips.value_or(QString());
        pin.correct = answer.correct.value_or(false);
        // The count before appending is the pin's index, so the first pin gets A. Past the tenth
        // letter the label is empty.
        pin.label = letter(list.count());
        list.pins.push_back(std::move(pin));
    }
    return list;
}

QString PointQuestionAnswerList::letter(int index)
{
    static const QString letters = QStringLiteral("ABCDEFGHIJ");
    return index >= 0 && index < letters.size() ? QString(letters[index]) : QString();
}

QString PointQuestionAnswerList::tap(double x, double y, double shownWidth, double shownHeight)
{
    // A picture without a size has no fractions, and dividing by it must be avoided.
    if (shownWidth <= 0 || shownHeight <= 0)
        return {};
    // A tap at x 150 on a width of 600 gives 0.25; one at 630 is held at 1.0.
    return add(std::clamp(x / shownWidth, 0.0, 1.0), std::clamp(y / shownHeight, 0.0, 1.0));
}

QString PointQuestionAnswerList::add(double fractionX, double fractionY)
{
    if (count() >= maxPins)
        return {};
    PointQuestionAnswer pin;
    pin.id = UuidUtil::newV4UuidString();
    pin.x = fractionX;
    pin.y = fractionY;
    pin.label = letter(count());
    pins.push_back(pin);
    return pin.id;
}

void PointQuestionAnswerList::edit(const QString &id, std::optional<bool> correct, std::optional<QString> title)
{
    for (PointQuestionAnswer &pin : pins) {
        if (pin.id != id)
            continue;
        // An absent argument leaves its field alone, while an empty title that is given clears the
        // old one.
        if (correct)
            pin.correct = *correct;
        if (title)
            pin.title = *title;
    }
}

void PointQuestionAnswerList::remove(const QString &id)
{
    std::erase_if(pins, [&](const PointQuestionAnswer &pin) { return pin.id == id; });
    // Closes the gap in the letters: removing B from A, B, C turns C into B.
    for (int i = 0; i < count(); ++i)
        pins[size_t(i)].label = letter(i);
}

std::vector<Answer> PointQuestionAnswerList::toAnswerList() const
{
    std::vector<Answer> answers;
    for (const PointQuestionAnswer &pin : pins) {
        Answer answer;
        answer.id = pin.id;
        answer.x = pin.x;
        answer.y = pin.y;
        answer.correct = pin.correct;
        answer.tips = pin.tips;
        answer.title = pin.title;
        answers.push_back(std::move(answer));
    }
    return answers;
}
