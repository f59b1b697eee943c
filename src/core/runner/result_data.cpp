/*
 * Turns a run into a pause record and the record into JSON and back. fromQuestionBook() collects
 * the kept values and skipped ids from the answer states; toJson() and fromJson() must agree on
 * the six keys. fromJson() checks the frame of the record but not the answers in it, whose form is
 * checked by setValueFromSaved() of the state they are meant for.
 */
#include "runner/result_data.h"
#include "runner/answer_states/question_exec_result.h"

ResultData ResultData::fromQuestionBook(const QString &bookId, int currentIndex,
                                        const std::vector<std::pair<QString, QuestionResultPtr>> &results,
                                        const QDateTime &startTime, qint64 revisionId, const QDateTime &now)
{
    ResultData data;
    data.id = bookId;
    data.index = currentIndex;
    data.version = revisionId;
    // If the clock was set back during the run, the difference is negative; it is stored as 0,
    // because fromJson() refuses negative durations.
    data.durationMs = std::max<qint64>(0, startTime.msecsTo(now));
    for (const auto &[questionId, state] : results) {
        if (!state)
            continue;
        if (std::optional<Json> value = state->extractValue())
            data.results.emplace_back(questionId, std::move(*value));
        // Independent of the value above: a skipped question can appear in both lists, so an
        // answer entered before skipping is kept.
        if (state->skip)
            data.skipped.append(questionId);
    }
    return data;
}

Json ResultData::toJson() const
{
    Json json = Json::object();
    json["id"] = toStd(id);
    json["duration"] = durationMs;
    json["version"] = version;
    json["index"] = index;
    Json map = Json::object();
    // Should an id occur twice, the later value replaces the earlier one.
    for (const auto &[questionId, value] : results)
        map[toStd(questionId)] = value;
    json["results"] = std::move(map);
    Json list = Json::array();
    for (const QString &questionId : skipped)
        list.push_back(toStd(questionId));
    json["skipped"] = std::move(list);
    return json;
}

namespace pause_record {
qint64 integerOf(const Json &json, const char *key)
{
    if (!json.contains(key) || !json[key].is_number_integer())
        throw PauseRecordError(std::string("\"") + key + "\" is not an integer");
    // Integers above the signed range are stored as unsigned by the JSON library. Without this
    // test 9223372036854775808 would turn negative in the conversion below.
    if (json[key].is_number_unsigned() && json[key].get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        throw PauseRecordError(std::string("\"") + key + "\" is too large");
    return json[key].get<qint64>();
}
} // namespace pause_record

ResultData ResultData::fromJson(const Json &json)
{
    if (!json.is_object())
        throw PauseRecordError("a pause record is not an object");
    ResultData data;
    if (!json.contains("id") || !json["id"].is_string())
        throw PauseRecordError("\"id\" is not a text");
    data.id = fromStd(json["id"].get<std::string>());
    data.durationMs = pause_record::integerOf(json, "duration");
    if (data.durationMs < 0 || data.durationMs > maxDurationMs)
        throw PauseRecordError("\"duration\" is out of range");
    data.version = pause_record::integerOf(json, "version");
    const qint64 index = pause_record::integerOf(json, "index");
    // Tested while still 64 bits wide, since the cast to int would silently change a value such as
    // 2147483648.
    if (index < std::numeric_limits<int>::min() || index > std::numeric_limits<int>::max())
        throw PauseRecordError("\"index\" is out of range");
    data.index = int(index);
    if (!json.contains("results") || !json["results"].is_object())
        throw PauseRecordError("\"results\" is not an object");
    for (auto it = json["results"].begin(); it != json["results"].end(); ++it)
        data.results.emplace_back(fromStd(it.key()), it.value());
    if (!json.contains("skipped") || !json["skipped"].is_array())
        throw PauseRecordError("\"skipped\" is not a list");
    for (const Json &element : json["skipped"]) {
        if (!element.is_string())
            throw PauseRecordError("a skipped question id is not a text");
        data.skipped.append(fromStd(element.get<std::string>()));
    }
    return data;
}

// The pointer leads into results, so it is valid only while this record lives and results is
// unchanged. Null means no value was kept for the question.
const Json *ResultData::valueFor(const QString &questionId) const
{
    for (const auto &[id_, value] : results)
        if (id_ == questionId)
            return &value;
    return nullptr;
}
