#pragma once

#include "messages/message_model.h"

#include <memory>

class GlobalConfig;
class MessagesDB;

namespace MessagesWiring {
// Opens messages.db in the application-support folder and makes it the
// configuration's source of the unread count (the menu's badge). Start-up
// calls it before any user is restored; the caller owns the store.
std::unique_ptr<MessagesDB> open(GlobalConfig &config);
// What the messages page gets: the store that lives, and the badge.
MessagePorts ports();
} // namespace MessagesWiring
