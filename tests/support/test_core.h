#pragma once

// A test's own core: the CoreServices a program owns, made for one test and
// gone with it, with a signed-in user the test sets. The ports read the
// members below at each call, so a test signs someone else in (or out) by
// assigning them; what else the test wants of the program it hands in as
// ports of its own.

#include "account/user_bean.h"
#include "services/core_services.h"

#include <optional>

class TestCore {
public:
    // The user the records see (RecordContext::signedInUser).
    std::optional<UserBean> user;
    // The id the book store acts for (CurrentUser); none: the user's id.
    std::optional<QString> userId;

    // Ports given here win over the signed-in user above.
    explicit TestCore(CorePorts ports = {}) : m_ports(withSignIn(std::move(ports))) { m_services.emplace(m_ports); }

    TestCore(const TestCore &) = delete;
    TestCore &operator=(const TestCore &) = delete;

    // `id` signed in as a plain user of that id.
    void signIn(const QString &id)
    {
        UserBean bean;
        bean.userId = id;
        user = bean;
        userId.reset();
    }
    void signOut()
    {
        user.reset();
        userId.reset();
    }

    // The program stops and starts again on the same folders: its core goes
    // (the book store closes, the synchronisation and the transfers end)
    // and a new one is made with the same ports and the same signed-in user.
    void restart()
    {
        m_services.reset();
        m_services.emplace(m_ports);
    }

    // `ports` with the signed-in user above filled in where they leave it
    // empty: for a CoreHost a test puts over this core for a while.
    CorePorts withSignIn(CorePorts ports = {})
    {
        if (!ports.signedInUser)
            ports.signedInUser = [this] { return user; };
        if (!ports.signedInId)
            ports.signedInId = [this]() -> std::optional<QString> { return userId ? userId : user ? user->userId : std::nullopt; };
        return ports;
    }

private:
    const CorePorts m_ports;
    std::optional<CoreServices> m_services;
};
