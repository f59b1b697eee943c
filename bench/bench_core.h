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
        : m_services(CorePorts{
              .signedInUser = [this] { return user; },
              .signedInId = [this]() -> std::optional<QString> { return userId ? userId : user ? user->userId : std::nullopt; },
          })
    {
    }
    BenchCore(const BenchCore &) = delete;
    BenchCore &operator=(const BenchCore &) = delete;

private:
    CoreServices m_services;
};
