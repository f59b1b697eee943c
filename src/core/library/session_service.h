#pragma once

#include "account/managed_user_group.h"
#include "account/user_bean.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The session's operations: the accounts and the sign-in kept in books.db,
// the workgroup tabs, and the account's requests to the server. The screens
// keep what they show; what is read, stored or sent is done here, so each
// rule is tested against a real books.db and the loopback server.
class SessionService {
public:
    // ---- the accounts kept on this machine ----
    // An account is stored as the signed-in one (its id may name a row that
    // is gone: the start-up checks that).
    static QCoro::Task<bool> hasStoredSignIn();
    // Stores (or updates) the account's row; fields left unset keep theirs.
    static QCoro::Task<> storeUser(UserBean user);
    // Every account that has signed in on this machine.
    static QCoro::Task<QList<UserBean>> knownUsers();
    // The account kept on this machine under an e-mail address, and the
    // password kept for an account ("" when none): what an offline sign-in
    // checks against.
    static QCoro::Task<std::optional<UserBean>> knownUserByEmail(QString email);
    static QCoro::Task<QString> keptPassword(QString userId);
    // Forgets the stored access token of the last sign-in.
    static QCoro::Task<> forgetAccessToken();

    // The sign-in kept from the last run: the account's id (none when no one
    // is signed in), the server it signed in at ("" when none) and its row
    // (none when the row is gone).
    struct StoredSignIn {
        std::optional<QString> userId;
        QString serverUrl;
        std::optional<UserBean> user;
    };
    static QCoro::Task<StoredSignIn> storedSignIn();

    // The host (lower case) is one this machine has used: the default
    // server's, the stored sign-in's, or a known account's server.
    static QCoro::Task<bool> isKnownServerHost(QString host);

    // ---- workgroup tabs ----
    // The signed-in account's tabs: the workgroups it owns and those it has
    // joined (as `userName`, accepted or approved), in the stored order with
    // new ones after it; each tab keeps its stored book order, books new to
    // it first. They are stored for the next run. When the server does not
    // answer, the stored tabs. None when another account signed in (or the
    // account signed out) meanwhile: nothing is stored for it either.
    static QCoro::Task<std::optional<std::vector<ManagedUserGroup>>> workgroupTabs(QString userName);
    // Replaces the stored tabs of the signed-in account.
    static QCoro::Task<> storeWorkgroupTabs(std::vector<ManagedUserGroup> tabs);

    // ---- the account on the server ----
    // The account the session's login belongs to; none without an answer.
    static QCoro::Task<std::optional<UserBean>> serverUser();
    // Joins the workgroup of the invitation; false when the server refused.
    static QCoro::Task<bool> acceptInvitation(QString invitationCode);
    // Adds the access code to the account on the server: the account with
    // the code, or none when the server did not take it (nothing changes).
    static QCoro::Task<std::optional<UserBean>> addAccessCode(UserBean account, QString code);
};
