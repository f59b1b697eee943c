#pragma once

#include <functional>

class MessagesDB;

// What the messages' logic needs of the program, handed in by the shell.
struct MessagePorts {
    // messages.db; none: nothing is stored and nothing is counted.
    MessagesDB *store = nullptr;
    // The menu's unread badge changed (default: nothing).
    std::function<void(int count)> unreadCountChanged;
};
