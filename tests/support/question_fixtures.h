/*
 * Builds Question records in memory for tests to store, export and compare. sample() sets the
 * fields shared by all types, then a switch adds the answers and file names of the given type,
 * taking each answer's id from answer(). asRead() turns such a record into the form expected after
 * reading it back, and nineTypes() supplies types to loop over. Times and texts are fixed, while
 * ids are new on each call, so a test must keep the record it stored in order to compare it later.
 */
#pragma once

#include "questions/question.h"
#include "questions/question_book.h"
#include "questions/question_type.h"
#include "base/format_util.h"

#include <vector>

// Questions of every type with the answer fields their type fills, for the
// record, database and archive tests.
namespace question_fixtures {

inline Answer answer(const QString &id)
{
    Answer a;
    a.id = id;
    return a;
}

// A question of the type with realistic answers. Pictures are named but not
// written: the file tests write them where they need them.
inline Question sample(QuestionType type, const std::optional<QString> &userId = QStringLiteral("u1"))
{
    Question q;
    q.questionId = UuidUtil::newV4UuidString();
    q.type = HandleEnum::enumToString(type);
    q.userId = userId;
    q.createTime = QStringLiteral("2026-01-02T03:04:05.678000Z");
    q.updateTime = QStringLiteral("2026-01-03T03:04:05.678000Z");
    q.description = QStringLiteral("What is %1?").arg(HandleEnum::enumToString(type));
    std::vector<Answer> answers;
    switch (type) {
    case QuestionType::FillBlank: {
        // Replaces the general description set above, since the text needs its blanks. The two
        // answers follow the order of the marks: a, with two values, goes with ((1)) and b with
        // ((2)).
        q.description = QStringLiteral("Tokyo is ((1)) of Japan, ((2)) city.");
        Answer a = answer(UuidUtil::newV4UuidString());
        a.values = QStringList{"the capital", "capital"};
        Answer b = answer(UuidUtil::newV4UuidString());
        b.values = QStringList{"the largest"};
        answers = {a, b};
        break;
    }
    // The sequence is carried by the position in the vector alone; "correct" stays unset here,
    // which asRead() later turns into false.
    case QuestionType::Order:
        for (const char *v : {"first", "second", "third"}) {
            Answer a = answer(UuidUtil::newV4UuidString());
            a.value = QString::fromLatin1(v);
            answers.push_back(a);
        }
        break;
    case QuestionType::Point: {
        q.imageFileName = QStringLiteral("map.png");
        q.originalFileName = QStringLiteral("My Map.png");
        q.imageUpdateTime = q.createTime;
        Answer a = answer(UuidUtil::newV4UuidString());
        a.x = 0.25;
        a.y = 0.5;
        a.title = QStringLiteral("Pin");
        a.tips = QStringLiteral("Near the river");
        a.correct = true;
        answers = {a};
        break;
    }
    case QuestionType::Connect:
        for (const auto &[l, r] : std::vector<std::pair<const char *, const char *>>{{"dog", "bark"}, {"cat", "meow"}}) {
            Answer a = answer(UuidUtil::newV4UuidString());
            a.left = QString::fromLatin1(l);
            a.right = QString::fromLatin1(r);
            answers.push_back(a);
        }
        break;
    case QuestionType::SelPic:
        for (int i = 0; i < 2; ++i) {
            Answer a = answer(UuidUtil::newV4UuidString());
            a.value = QStringLiteral("picture %1").arg(i);
            // Uses the id answer() has just made, so the two pictures get different names, whereas
            // the original names are simply photo0.jpg and photo1.jpg.
            a.imageFileName = a.id + QStringLiteral(".jpg");
            a.originalFileName = QStringLiteral("photo%1.jpg").arg(i);
            a.imageUpdateTime = q.createTime;
            a.correct = i == 0;
            answers.push_back(a);
        }
        break;
    case QuestionType::Select:
    case QuestionType::Selective:
        for (int i = 0; i < 3; ++i) {
            Answer a = answer(UuidUtil::newV4UuidString());
            a.value = QStringLiteral("option %1").arg(i);
            // Gives false, true, false: "option 1" is the single correct one, and the others hold
            // an explicit false rather than no value.
            a.correct = i == 1;
            answers.push_back(a);
        }
        if (type == QuestionType::Selective) {
            q.setSubtype(QStringLiteral("CheckBox"));
            q.setAnswerRequired(true);
        }
        break;
    case QuestionType::FreeText:
    case QuestionType::Scale:
        q.setAnswerRequired(type == QuestionType::Scale);
        q.contentFileName = QStringLiteral("clip.mp4");
        q.originalContentFileName = QStringLiteral("Clip.mp4");
        q.contentUpdateTime = q.createTime;
        break;
    case QuestionType::None:
        break;
    }
    // Assigned for every type, so FreeText, Scale and None end up with an empty list of answers.
    q.answers = answers;
    return q;
}

// The same with every answer's "correct" as reading gives it back (false
// when absent), so a record compares equal to the one read from its forms.
inline Question asRead(Question q)
{
    // Works on the by-value copy, leaving the caller's record as it was. A question without an
    // answer list keeps none.
    if (q.answers)
        for (Answer &a : *q.answers)
            a.correct = a.correct.value_or(false);
    return q;
}

// Drops the first entry of allQuestionTypes without checking which it is, so the result depends on
// that list's order and on its not being empty.
inline std::vector<QuestionType> nineTypes()
{
    return {allQuestionTypes.begin() + 1, allQuestionTypes.end()};
}

} // namespace question_fixtures
