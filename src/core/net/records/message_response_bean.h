#pragma once

#include "base/json.h"

#include <QString>

#include <optional>

// The reply envelope of the message-sending and sent-message-deleting
// endpoints; code 200 is success.
class MessageResponseBean {
public:
    std::optional<int> code;
    std::optional<QString> date;
    // The server's message; for a failure its reason.
    std::optional<QString> message;

    bool isSuccess() const { return code == 200; }

    // "code", "date", "message", nulls included.
    Json toJson() const;
    // Missing keys give null; another JSON type fails the read.
    static std::optional<MessageResponseBean> fromJson(const Json &json, QString *error = nullptr);
    static MessageResponseBean readJson(const Json &json);

    bool operator==(const MessageResponseBean &) const = default;
};
