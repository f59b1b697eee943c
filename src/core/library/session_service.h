#pragma once

#include "account/managed_user_group.h"
#include "account/organization.h"
#include "account/user_bean.h"
#include "base/json.h"
#include "net/http_service.h"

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
    // The account's row on this machine; throws AppError when it is gone.
    static QCoro::Task<UserBean> knownUser(QString userId);
    // Keeps the account's password in secure storage.
    static QCoro::Task<> keepPassword(QString password, QString userId);

    // Stores the account as the one signed in at `serverUrl`: the sign-in's
    // rows (server, id, time of the sign-in), the account's row with that
    // server and that time, and the click counters started afresh.
    static QCoro::Task<> storeSignIn(UserBean user, QString serverUrl);
    // Forgets the sign-in: no request carries its session from now on, and
    // its token, time, server and id are removed; the click counters are
    // reset, awaited or only started. Secure storage that refuses to let the
    // token go stops nothing else: false then.
    static QCoro::Task<bool> forgetSignIn(bool awaitCounters);
    // Removes the account's rows, tabs, books and folders on this machine,
    // and its stored password last. False when secure storage kept the
    // password (all the rest is removed all the same).
    static QCoro::Task<bool> removeLocalAccount(QString userId);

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
    // A sign-in whose session is held back: the program's session is left
    // as it is until the caller adopts this one (useSession). No user (and
    // no session) when the server refused or did not answer.
    struct HeldSignIn {
        std::optional<UserBean> user;
        // Set with the user.
        std::optional<HttpSession> session;
    };
    static QCoro::Task<HeldSignIn> signInHeld(QString serverUrl, QString userName, QString password);
    // `invite`: the InviteUser JSON (userName, names, invitationCode,
    // newPassword).
    static QCoro::Task<HeldSignIn> invitationSignInHeld(QString serverUrl, Json invite);
    // Makes a held session the program's.
    static void useSession(const HttpSession &session);
    // Creates the account on the server; false when it was not created.
    static QCoro::Task<bool> signUp(QString serverUrl, UserBean user);
    // The requests of an account still setting up run in its held session
    // when one is given, else in the program's.
    static QCoro::Task<std::optional<UserBean>> verify(UserBean user, std::optional<HttpSession> session);
    static QCoro::Task<> resendVerification(std::optional<HttpSession> session);
    static QCoro::Task<> sendPasswordReset(QString serverUrl, QString userName);
    // Sends the change of the account; the server's record of it, none when
    // it was not taken.
    static QCoro::Task<std::optional<UserBean>> modifyServerUser(UserBean change,
                                                                 std::optional<HttpSession> session = std::nullopt);
    static QCoro::Task<std::optional<Organization>> organization();
    static QCoro::Task<> uploadBackground(std::optional<QString> picturePath);
    // The wallpaper in base64; none when the account has none.
    static QCoro::Task<std::optional<QString>> downloadBackground();
    // Tells the server the session ends.
    static QCoro::Task<bool> endServerSession();
    // Removes the account on the server; true once the server confirmed.
    static QCoro::Task<bool> removeServerAccount(UserBean user);
    static QCoro::Task<bool> sendFeedback(QString body, QString userAgent);
    // The account the session's login belongs to; none without an answer.
    static QCoro::Task<std::optional<UserBean>> serverUser();
    // Joins the workgroup of the invitation; false when the server refused.
    static QCoro::Task<bool> acceptInvitation(QString invitationCode);
    // Adds the access code to the account on the server: the account with
    // the code, or none when the server did not take it (nothing changes).
    static QCoro::Task<std::optional<UserBean>> addAccessCode(UserBean account, QString code);
};
