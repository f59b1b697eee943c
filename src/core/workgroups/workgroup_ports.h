#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

// What the workgroup page asks of the program: who is signed in and what
// follows a change of the user's workgroups. The shell's wiring fills every
// member (the core's signed-in user, the book list's tab refresh).
struct WorkgroupPorts {
    // The signed-in user's name; none while nobody is signed in.
    std::function<std::optional<QString>()> userName;
    // Who a fetch is made for: a reply that comes back after this changed
    // belongs to somebody else and is dropped.
    std::function<QString()> userKey;
    // The user's workgroups changed (created, deleted, joined, left): the
    // book list's workgroup tabs are fetched again.
    std::function<QCoro::Task<>()> refreshTabs;
};
