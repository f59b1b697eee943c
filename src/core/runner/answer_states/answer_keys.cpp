/*
 * Builds the prefixed keys that keep the two sides of a Connect answer apart, so that id "7" gives
 * "l_7" and "r_7", and reads required texts from JSON.
 */
#include "runner/answer_states/answer_keys.h"

#include "runner/answer_states/saved_value_error.h"

namespace answer_states {
const std::vector<Answer> noAnswers;

QString leftKey(const QString &answerId) { return QStringLiteral("l_") + answerId; }
QString rightKey(const QString &answerId) { return QStringLiteral("r_") + answerId; }

QString textOf(const Json &json, const char *key)
{
    // The order matters: json[key] is reached only for an object that has the key.
    if (!json.is_object() || !json.contains(key) || !json[key].is_string())
        throw SavedValueError(std::string("\"") + key + "\" is not a text");
    return fromStd(json[key].get<std::string>());
}
} // namespace answer_states
