/*
 * Starts a server inside the test process, adds three accounts to it and signs this client in as
 * the first. Tests build listings with the two helpers, put them on the server, act as a user and
 * then read the outcome from the server's own store, so a check does not rest on what the client
 * believes. The lookup of one group serves the searches for a member's state and role. An account
 * added later must be entered in the id map before it can be signed in.
 */
#pragma once

// Three accounts on the in-process server and this client signed in as one
// of them; workgroups are put on the server in their listing form.

#include "support/run_task.h"
#include "support/signed_in_client.h"
#include "support/temp_home.h"
#include "support/test_core.h"
#include "server/folvanex_server.h"

#include "account/managed_user_group.h"
#include "base/loading_manager.h"
#include "net/api_service.h"
#include "workgroups/workgroup_logic.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace WorkgroupFixture {

inline const QString ann = QStringLiteral("ann@example.com");
inline const QString bob = QStringLiteral("bob@example.com");
inline const QString carl = QStringLiteral("carl@example.com");

inline Json person(const QString &userName, const char *role, const char *state = "accepted")
{
    return Json{{"userName", userName.toStdString()}, {"role", role}, {"state", state}};
}

// The owner stands in its own field and not in the member list, so a group with an empty list
// still has one person. Joining is not approved automatically, which leaves a new request in the
// state "joining".
inline Json group(const char *id, const QString &owner, Json members, bool isPublic = false)
{
    return Json{{"workgroupId", id},       {"owner", person(owner, "owner")}, {"isPublic", isPublic},
                {"autoApprove", false},    {"members", std::move(members)},   {"sharedBooks", Json::array()}};
}

} // namespace WorkgroupFixture

// The server, its accounts and this client; made and gone with the test.
class WorkgroupEnv {
public:
    TempHome home;
    TestCore core;
    FolvanexServer server;
    QMap<QString, QString> ids; // user name -> id
    // Grows until a test clears it; a test that expects one message clears it before acting.
    QStringList errors;         // error toasts shown
    QMetaObject::Connection toastWatch;

    WorkgroupEnv()
    {
        using namespace WorkgroupFixture;
        // Accounts and cookies come from the running server, so a failed start ends the test here.
        if (!server.start())
            throw std::runtime_error("test server did not start");
        ids[ann] = server.addUser(ann, QStringLiteral("pw"), QStringLiteral("Ann"), QStringLiteral("Lee"));
        ids[bob] = server.addUser(bob, QStringLiteral("pw"), QStringLiteral("Bob"), QStringLiteral("Ray"));
        ids[carl] = server.addUser(carl, QStringLiteral("pw"), QStringLiteral("Carl"), QStringLiteral("Ito"));
        actAs(ann);
        toastWatch = QObject::connect(LoadingManager::instance(), &LoadingManager::errorToast,
                                      [this](const QString &message, int) { errors << message; });
    }
    // The connection was made without a context object, so Qt would not cut it by itself, and its
    // lambda writes to a member of this object.
    ~WorkgroupEnv() { QObject::disconnect(toastWatch); }

    // This client is now `userName`'s session.
    void actAs(const QString &userName)
    {
        // The index operator would add an empty id for an unknown user, so the account must be in
        // the map first. The user name is then set on a copy of the signed-in user and written
        // back.
        signInClient(core, ids[userName], server.issueCookie(ids[userName]), server.baseUrl());
        UserBean user = *core.user;
        user.userName = userName;
        core.user = user;
    }

    // Gives a null value when no group has this id, which callers tell apart with is_object or
    // is_null.
    Json storedGroup(const QString &id) const
    {
        for (const Json &g : server.workgroups())
            if (g.value("workgroupId", std::string()) == id.toStdString())
                return g;
        return Json();
    }
    // The stored state of a member ("" when not listed).
    QString stateOf(const QString &groupId, const QString &userName) const
    {
        const Json g = storedGroup(groupId);
        if (!g.is_object())
            return QString();
        // A listed member without a state counts as accepted; an absent one gives the empty
        // string.
        for (const Json &m : g.value("members", Json::array()))
            if (m.value("userName", std::string()) == userName.toStdString())
                return QString::fromStdString(m.value("state", std::string("accepted")));
        return QString();
    }
    // Empty both for a person not listed and for one listed without a role. The owner is found
    // here only if listed as a member too.
    QString roleOf(const QString &groupId, const QString &userName) const
    {
        const Json g = storedGroup(groupId);
        if (!g.is_object())
            return QString();
        for (const Json &m : g.value("members", Json::array()))
            if (m.value("userName", std::string()) == userName.toStdString())
                return QString::fromStdString(m.value("role", std::string()));
        return QString();
    }
};

// The environment is built with the test object, so Ann is already signed in when SetUp runs.
class WorkgroupServerTest : public ::testing::Test, public WorkgroupEnv {};
