/*
 * Keeps the blanks of a fill-in question in step with the numbered markers in its text. Loading
 * numbers the blanks by position, and editing adds blanks and accepted texts under ids built from
 * the blank's id. Before a save, the check pairs blanks with markers, collects problems and
 * renumbers the markers, because only the position of an answer survives storage.
 */
#include "studio/editors/fill_blank_answer_list.h"

#include "base/format_util.h"

#include <QCoreApplication>
#include <QRegularExpression>

#include <map>

FillBlankQuestionAnswerList FillBlankQuestionAnswerList::fromAnswers(const std::vector<Answer> *answers)
{
    FillBlankQuestionAnswerList list;
    if (!answers)
        return list;
    for (const Answer &answer : *answers) {
        FillBlankQuestionAnswer blank;
        blank.id = answer.id;
        // Taken before the blank is appended, so the first answer gets 1.
        blank.number = list.count() + 1;
        const QStringList texts = answer.values.value_or(QStringList());
        for (int i = 0; i < texts.size(); ++i)
            blank.values.push_back({answer.id + QLatin1Char('-') + QString::number(i), texts[i]});
        // Keeps the rule that a blank has at least one text to edit.
        if (blank.values.empty())
            blank.values.push_back({answer.id + QStringLiteral("-0"), {}});
        list.blanks.push_back(std::move(blank));
    }
    return list;
}

int FillBlankQuestionAnswerList::nextNumber() const
{
    // Ends at the latest at count() + 1, as that many numbers cannot all be taken. Blanks 1 and 3
    // give 2.
    for (int n = 1;; ++n) {
        bool used = false;
        for (const FillBlankQuestionAnswer &blank : blanks)
            used = used || blank.number == n;
        if (!used)
            return n;
    }
}

QString FillBlankQuestionAnswerList::add()
{
    if (!canAdd())
        return {};
    FillBlankQuestionAnswer blank;
    blank.id = UuidUtil::newV4UuidString();
    blank.number = nextNumber();
    blank.values.push_back({blank.id + QStringLiteral("-0"), {}});
    blanks.push_back(blank);
    return QLatin1Char(' ') + marker(blank.number);
}

void FillBlankQuestionAnswerList::addValue(const QString &blankId)
{
    // The suffix is the size before appending: after "-0" and "-1" comes "-2". This stays unique
    // only as long as values are not removed from the middle.
    for (FillBlankQuestionAnswer &blank : blanks)
        if (blank.id == blankId)
            blank.values.push_back({blank.id + QLatin1Char('-') + QString::number(blank.values.size()), {}});
}

void FillBlankQuestionAnswerList::updateValue(const QString &blankId, const QString &valueId, const QString &text)
{
    for (FillBlankQuestionAnswer &blank : blanks) {
        if (blank.id != blankId)
            continue;
        for (FillBlankValue &value : blank.values)
            if (value.id == valueId) {
                value.value = text;
                return;
            }
    }
}

QString FillBlankQuestionAnswerList::marker(int number)
{
    return QStringLiteral("((%1))").arg(number);
}

FillBlankQuestionAnswerList::Check FillBlankQuestionAnswerList::check(const QString &description) const
{
    Check result;
    // Old marker number -> the number its blank has once stored.
    std::map<int, int> renumber;
    // Errors do not stop the loop, so one check reports the problems of all blanks.
    for (const FillBlankQuestionAnswer &blank : blanks) {
        const QString mark = marker(blank.number);
        QStringList texts;
        for (const FillBlankValue &value : blank.values)
            if (!value.value.isEmpty())
                texts << value.value;
        if (description.contains(mark)) {
            if (texts.isEmpty()) {
                result.errors << QCoreApplication::translate("FillBlankEditor", "Correct answer for question %1 is not set")
                                     .arg(mark);
                continue;
            }
            Answer answer;
            answer.id = blank.id;
            answer.values = texts;
            result.answers.push_back(std::move(answer));
            // The size after appending is the answer's position counted from 1. With blanks 1, 2
            // and 3, where 2 has neither marker nor text, the map holds 1 -> 1 and 3 -> 2, and
            // "((1)) or ((3))" becomes "((1)) or ((2))".
            renumber[blank.number] = int(result.answers.size());
        } else if (!texts.isEmpty()) {
            result.errors << QCoreApplication::translate("FillBlankEditor", "%1 is not found in the question").arg(mark);
        }
    }
    // One pass over the markers, so that ((3)) -> ((2)) is never taken up
    // again by ((2)) -> ((1)). A marker of no blank stays as typed.
    static const QRegularExpression markerPattern(QStringLiteral("\\(\\((\\d+)\\)\\)"));
    QString text;
    qsizetype last = 0;
    for (auto it = markerPattern.globalMatch(description); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const auto found = renumber.find(match.captured(1).toInt());
        // `last` stays put here, so the unknown marker is copied along with the next piece of
        // text. A number too large for int converts to 0, which matches no blank numbered from 1.
        if (found == renumber.end())
            continue;
        text += description.mid(last, match.capturedStart() - last);
        text += marker(found->second);
        last = match.capturedEnd();
    }
    // Copies the rest, or the whole text when no marker was replaced.
    text += description.mid(last);
    result.description = text;
    return result;
}
