#pragma once

#include "account/user_bean.h"
#include "services/core_services.h"

#include <optional>

// The bench's core, as the program's start-up owns one, with the signed-in
// user the bench sets: the ports read these members at each call.
class BenchCore {
public:
    // The user the records see.
    std::optional<UserBean> user;
    // The id the book store acts for; none: the user's id.
    std::optional<QString> userId;

    BenchCore()
        : m_ports(CorePorts{
              .signedInUser = [this] { return user; },
              .signedInId = [this]() -> std::optional<QString> { return userId ? userId : user ? user->userId : std::nullopt; },
          })
    {
        m_services.emplace(m_ports);
    }
    BenchCore(const BenchCore &) = delete;
    BenchCore &operator=(const BenchCore &) = delete;

    // The program stops and starts again: its core goes (the book store
    // closes) and a new one is made with the same ports.
    void restart()
    {
        m_services.reset();
        m_services.emplace(m_ports);
    }

private:
    const CorePorts m_ports;
    std::optional<CoreServices> m_services;
};
