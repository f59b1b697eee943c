/*
 * Turns a link into a two-text object and back; textOf throws on a missing or non-text key, so no
 * half-read pair is returned.
 */
#include "runner/answer_states/pair.h"

#include "runner/answer_states/answer_keys.h"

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
