#pragma once

#include "questions/answer.h"
#include "base/json.h"

#include <QString>
#include <vector>

// What the answer states share: the empty answer list of a question without
// answers, the keys of a Connect column's items, and reading a text out of a
// kept value (SavedValueError when it is not one).
namespace answer_states {
extern const std::vector<Answer> noAnswers;

QString leftKey(const QString &answerId);
QString rightKey(const QString &answerId);

QString textOf(const Json &json, const char *key);
} // namespace answer_states
