#pragma once

#include "base/json.h"

#include <QString>

#include <optional>
#include <vector>

// The reply envelope of every server call. code 200 is success; an envelope
// without code (made by the HTTP layer for a failed request) is a failure.
class ResponseBean {
public:
    std::optional<int> code;
    std::optional<QString> date;
    std::optional<QString> message;
    std::optional<std::vector<Json>> response;
    std::optional<std::vector<Json>> _conflict;
    std::optional<std::vector<Json>> _permissionError;

    ResponseBean() = default;
    // The envelope of a request that failed with an exception.
    static ResponseBean failure(const QString &message);

    // Reads the six keys of a decoded reply object; a missing or null key
    // leaves its field absent. A key of the wrong JSON type throws
    // FormatException: a malformed reply is never half read.
    static ResponseBean fromJson(const Json &json);
    // All six keys, absent fields as null.
    Json toJson() const;

    std::vector<Json> conflict() const { return _conflict.value_or(std::vector<Json>{}); }
    std::vector<Json> permissionError() const { return _permissionError.value_or(std::vector<Json>{}); }

    bool ok() const { return code == 200; }
    // The message for a toast: the empty text when there is none.
    QString messageText() const { return message.value_or(QString()); }
    // The first element of "response" when it is a JSON object.
    const Json *firstRecord() const;
};
