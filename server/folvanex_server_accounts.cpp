// The sign-in and account endpoints of the local server with the account
// states the sign-in flows meet: accounts not verified yet (a mailed code,
// resend), accounts that must change their password, invitation codes,
// password resets, password changes that check the current password,
// profile fields, account deletion; and the limits on guessing that keep a
// shared trial server from being an open door. Kept apart from the other
// endpoints so that each state lives next to the endpoint that reads it.

#include "server/server_store.h"
#include "server/folvanex_server.h"
#include "server/json_text.h"

#include "account/account_rules.h"

#include <QHostAddress>
#include <QRandomGenerator>

namespace {
FolvanexServer::Reply refused(const QString &message) { return FolvanexServer::Reply::envelope(500, message, nullptr); }
} // namespace

QString FolvanexServer::hostOf(const QString &peer)
{
    // Any local process may pick any address of 127.0.0.0/8 (and the
    // program itself comes from 127.0.0.1): counted apart, they would give
    // one client as many allowances as it likes.
    const QHostAddress address(peer);
    return address.isLoopback() ? QStringLiteral("loopback") : peer;
}

FolvanexServer::User *FolvanexServer::userByName(const QString &userName)
{
    // One account per address, whatever its letter case.
    const QString key = AccountRules::emailKey(userName);
    for (User &user : _users)
        if (AccountRules::emailKey(user.userName) == key)
            return &user;
    return nullptr;
}

bool FolvanexServer::editUser(const QString &userName, const std::function<void(User &)> &edit)
{
    std::lock_guard lock(_mutex);
    User *user = userByName(userName);
    if (!user)
        return false;
    edit(*user);
    persistUser(*user);
    return true;
}

QStringList FolvanexServer::resetRequests() const
{
    std::lock_guard lock(_mutex);
    return _resetRequests;
}

QString FolvanexServer::verifyCodeOf(const QString &userName) const
{
    std::lock_guard lock(_mutex);
    const QString key = AccountRules::emailKey(userName);
    for (const User &user : _users)
        if (AccountRules::emailKey(user.userName) == key)
            return user.verifyCode;
    return QString();
}

QString FolvanexServer::issueVerifyCode(const QString &userName)
{
    std::lock_guard lock(_mutex);
    User *user = userByName(userName);
    if (!user)
        return QString();
    const QString code = mailVerifyCode(*user);
    persistUser(*user);
    return code;
}

QString FolvanexServer::mailVerifyCode(User &user)
{
    const QString code = QString::number(QRandomGenerator::system()->bounded(1000000)).rightJustified(6, QLatin1Char('0'));
    user.verifyCode = code;
    user.codeIssued = currentTime();
    user.codeFailures = 0;
    if (_mailer)
        _mailer(user.userName, QStringLiteral("Your Folvane X verification code is %1").arg(code));
    return code;
}

void FolvanexServer::endSessions(const QString &userId, const QByteArray &keep)
{
    endSessionsWhere([&](const QByteArray &digest, const ServerStore::Session &session) {
        return session.userId == userId && digest != keep;
    });
}

FolvanexServer::Reply FolvanexServer::loginReply(const User &user)
{
    Reply reply = Reply::ok(Json::array({userJson(user)}));
    reply.headers.append(qMakePair(QByteArray("Set-Cookie"), issueCookie(user.userId) + "; Path=/; HttpOnly; SameSite=Lax"));
    return reply;
}

std::optional<FolvanexServer::Reply> FolvanexServer::overLimit(std::initializer_list<std::pair<QString, int>> limits)
{
    for (const auto &[key, limit] : limits)
        if (_attempts.count(key, currentTime(), _limits.window) >= limit)
            // The program shows the message of a refused sign-in as it is.
            return refused(QStringLiteral("Too many attempts. Please try again later."));
    return std::nullopt;
}

void FolvanexServer::noteAttempt(std::initializer_list<QString> keys)
{
    for (const QString &key : keys)
        _attempts.note(key, currentTime(), _limits.window);
}

FolvanexServer::Reply FolvanexServer::overHolding(const QString &what)
{
    return refused(QStringLiteral("Too many %1").arg(what));
}

FolvanexServer::Reply FolvanexServer::tooLarge(const QString &what) { return refused(QStringLiteral("%1 too large").arg(what)); }

std::optional<FolvanexServer::Reply> FolvanexServer::accountRuleRefusal(const QString &userName, const QString &password)
{
    // The rules of the program's sign-in screens, so an account made by
    // hand (or by another client) meets them too.
    if (userName.isEmpty() || password.isEmpty())
        return refused(QStringLiteral("User name and password are required"));
    if (userName.size() > _limits.userNameCharacters)
        return tooLarge(QStringLiteral("User name"));
    if (!AccountRules::emailFormOk(userName))
        return refused(QStringLiteral("Invalid email address"));
    if (!AccountRules::passwordLengthOk(password))
        return refused(QStringLiteral("Password length should be 8 to 32."));
    if (userByName(userName))
        return refused(QStringLiteral("User already exists"));
    return std::nullopt;
}

std::optional<FolvanexServer::Reply> FolvanexServer::fieldRefusal(const Json &body) const
{
    if (!body.is_object())
        return std::nullopt;
    auto longer = [&body](const char *key, qint64 most) {
        return body.contains(key) && body[key].is_string() && qint64(body[key].get_ref<const std::string &>().size()) > most;
    };
    // Names are counted in characters, as the program shows them.
    auto longerName = [&body](const char *key, int most) {
        return body.contains(key) && body[key].is_string() && jsonText(body, key).size() > most;
    };
    if (longerName("firstName", _limits.nameCharacters))
        return tooLarge(QStringLiteral("First name"));
    if (longerName("lastName", _limits.nameCharacters))
        return tooLarge(QStringLiteral("Last name"));
    if (longer("profileImage", _limits.profileImageBytes))
        return tooLarge(QStringLiteral("Profile image"));
    if (body.contains("excludedDefaultBooks") && body["excludedDefaultBooks"].is_array()) {
        const Json &books = body["excludedDefaultBooks"];
        if (qsizetype(books.size()) > _limits.excludedDefaultBooks)
            return overHolding(QStringLiteral("excluded books"));
        for (const Json &book : books)
            if (book.is_string() && qint64(book.get_ref<const std::string &>().size()) > _limits.idCharacters)
                return tooLarge(QStringLiteral("Book id"));
    }
    if (body.contains("accessCodes") && body["accessCodes"].is_array())
        for (const Json &code : body["accessCodes"])
            if (code.is_string() && qint64(code.get_ref<const std::string &>().size()) > _limits.accessCodeCharacters)
                return tooLarge(QStringLiteral("Access code"));
    return std::nullopt;
}

void FolvanexServer::registerAccountRoutes()
{
    using UserId = std::optional<QString>;

    // The password is checked before anything is said about the account;
    // failures count against the name asked for, the client's host (all of
    // 127.0.0.0/8 is one) and the server in all. An account's own failures
    // hold its sign-in; the host's and the server's only change the answer
    // to a wrong password, so guessing made-up names never refuses an
    // account's right one. A name no account has costs the same derivation
    // as a wrong password, until the host or the server has used up its
    // failures: then it is refused at once, so made-up names cost the
    // server a bounded number of derivations, however many addresses they
    // come from. The check runs off the serving thread; an
    // attempt counts from when it is asked, so guesses sent together meet
    // the limits as guesses sent one by one do.
    _routes.insert(QStringLiteral("/api/login"), [this](const Request &request, const UserId &) {
        const Json body = request.json();
        const QString userName = jsonText(body, "userName");
        const QString password = jsonText(body, "password");
        // A name is a key of the attempt counts: one too long for any
        // account is refused before it is kept there.
        if (userName.size() > _limits.userNameCharacters)
            return tooLarge(QStringLiteral("User name"));
        const QString account = QStringLiteral("login:") + AccountRules::emailKey(userName);
        const QString address = QStringLiteral("login@") + hostOf(request.peer);
        const QString all = QStringLiteral("login@*");
        if (auto limit = overLimit({{account, _limits.loginFailuresPerAccount}}))
            return *limit;
        const User *user = userByName(userName);
        if (!user) {
            if (auto limit = overLimit({{address, _limits.loginFailuresPerAddress}, {all, _limits.loginFailuresInAll}}))
                return *limit;
            noteAttempt({account, address, all});
            return afterDeriving({std::nullopt, password, password}, [](const Derived &) {
                return refused(QStringLiteral("Incorrect user name or password"));
            });
        }
        noteAttempt({account});
        return afterDeriving({*user, password, QString()}, [this, userId = user->userId, account, address, all](const Derived &derived) {
            const auto found = _users.find(userId);
            if (!derived.matches || found == _users.end()) {
                std::optional<Reply> limit =
                    overLimit({{address, _limits.loginFailuresPerAddress}, {all, _limits.loginFailuresInAll}});
                noteAttempt({address, all});
                return limit ? *limit : refused(QStringLiteral("Incorrect user name or password"));
            }
            _attempts.forget(account);
            if (!derived.digest.isEmpty()) {
                found->passwordHash = derived.digest;
                persistUser(*found);
            }
            if (found->deleted)
                return refused(QStringLiteral("may be deleted"));
            return loginReply(*found);
        });
    });
    _routes.insert(QStringLiteral("/api/googleLogin"), [](const Request &, const UserId &) {
        return refused(QStringLiteral("Invalid token"));
    });

    // A new account is not verified until its mailed code comes back.
    // Sign-ups are limited per name, per host (all of 127.0.0.0/8 is one)
    // and in all, and each counts from when it is asked, before its password
    // is derived: a flood makes a bounded number of accounts and costs a
    // bounded number of derivations. One the rules refuse (no derivation,
    // no account) counts against its name only.
    _routes.insert(QStringLiteral("/api/signup"), [this](const Request &request, const UserId &) {
        const Json body = request.json();
        const QString userName = jsonText(body, "userName");
        if (userName.size() > _limits.userNameCharacters)
            return tooLarge(QStringLiteral("User name"));
        const QString account = QStringLiteral("signup:") + AccountRules::emailKey(userName);
        if (auto limit = overLimit({{account, _limits.signUpsPerAccount}}))
            return *limit;
        noteAttempt({account});
        const QString password = jsonText(body, "password");
        if (auto refusal = accountRuleRefusal(userName, password))
            return *refusal;
        if (auto refusal = fieldRefusal(body))
            return *refusal;
        const QString address = QStringLiteral("signup@") + hostOf(request.peer);
        const QString all = QStringLiteral("signup@*");
        if (auto limit = overLimit({{address, _limits.signUpsPerAddress}, {all, _limits.signUpsInAll}}))
            return *limit;
        noteAttempt({address, all});
        return afterDeriving({std::nullopt, QString(), password}, [this, body, userName, password](const Derived &derived) {
            // The name may have been taken while the password was derived.
            if (auto refusal = accountRuleRefusal(userName, password))
                return *refusal;
            User &user = addAccount(userName, password, derived, body, [this](User &fresh) {
                fresh.verified = false;
                mailVerifyCode(fresh);
            });
            return Reply::ok(Json::array({userJson(user)}));
        });
    });

    // A code verifies while it is young and until too many wrong ones were
    // tried against it; then only a new one does.
    _routes.insert(QStringLiteral("/api/verifyCode"), signedIn([this](const Request &request, const QString &userId) {
        User &user = _users[userId];
        if (user.verified)
            return Reply::ok(Json::array({userJson(user)}));
        const QString account = QStringLiteral("code:") + userId;
        if (auto limit = overLimit({{account, _limits.codeFailuresPerAccount}}))
            return *limit;
        if (user.verifyCode.isEmpty() || currentTime() >= user.codeIssued.addSecs(_limits.codeLifetime.count()))
            return refused(QStringLiteral("The verification code has expired. Please ask for a new one."));
        if (jsonText(request.json(), "digitalNumber") != user.verifyCode) {
            noteAttempt({account});
            if (++user.codeFailures >= _limits.codeFailures)
                user.verifyCode.clear();
            persistUser(user);
            return refused(QStringLiteral("Invalid verification code"));
        }
        user.verified = true;
        user.verifyCode.clear();
        user.codeFailures = 0;
        persistUser(user);
        return Reply::ok(Json::array({userJson(user)}));
    }, Serves::accountsInSetUp));

    // A resend mails a new code; the old one no longer verifies.
    _routes.insert(QStringLiteral("/api/resendVerifyCode"), signedIn([this](const Request &, const QString &userId) {
        User &user = _users[userId];
        if (user.verified)
            return Reply::ok();
        const QString account = QStringLiteral("send:") + userId;
        if (auto limit = overLimit({{account, _limits.codeSendsPerAccount}}))
            return *limit;
        noteAttempt({account});
        mailVerifyCode(user);
        persistUser(user);
        return Reply::ok();
    }, Serves::accountsInSetUp));

    // An invitation code the server issued signs a new, verified account
    // in, once.
    // Wrong codes hold the name they were tried for; the address's only
    // change the answer to a wrong code.
    _routes.insert(QStringLiteral("/api/acceptManagedUserWithLogin"), [this](const Request &request, const UserId &) {
        const Json body = request.json();
        const QString userName = jsonText(body, "userName");
        if (userName.size() > _limits.userNameCharacters)
            return tooLarge(QStringLiteral("User name"));
        const QString account = QStringLiteral("invite:") + AccountRules::emailKey(userName);
        const QString address = QStringLiteral("invite@") + hostOf(request.peer);
        if (auto limit = overLimit({{account, _limits.invitationFailuresPerAccount}}))
            return *limit;
        const QString code = jsonText(body, "invitationCode");
        if (!_invitationCodes.contains(code)) {
            std::optional<Reply> limit = overLimit({{address, _limits.invitationFailuresPerAddress}});
            noteAttempt({account, address});
            return limit ? *limit : refused(QStringLiteral("Invalid invitation code"));
        }
        const QString password = jsonText(body, "newPassword");
        if (auto refusal = accountRuleRefusal(userName, password))
            return *refusal;
        if (auto refusal = fieldRefusal(body))
            return *refusal;
        return afterDeriving({std::nullopt, QString(), password}, [this, body, userName, password, code](const Derived &derived) {
            // The code, or the name, may have been taken while the password
            // was derived.
            if (!_invitationCodes.contains(code))
                return refused(QStringLiteral("Invalid invitation code"));
            if (auto refusal = accountRuleRefusal(userName, password))
                return *refusal;
            _invitationCodes.removeOne(code);
            if (_store)
                _store->setInvitationCodes(_invitationCodes);
            return loginReply(addAccount(userName, password, derived, body));
        });
    });

    // This server sends no mail and resets no password: a reset is recorded
    // and reported, and the answer is the same whether the account exists.
    _routes.insert(QStringLiteral("/api/resetPassword"), [this](const Request &request, const UserId &) {
        const QString userName = jsonText(request.json(), "userName");
        if (userName.size() > _limits.userNameCharacters)
            return tooLarge(QStringLiteral("User name"));
        const QString account = QStringLiteral("reset:") + AccountRules::emailKey(userName);
        if (auto limit = overLimit({{account, _limits.resetsPerAccount}}))
            return *limit;
        noteAttempt({account});
        // Only the latest are kept: made-up names would otherwise add one
        // each for as long as the server runs.
        _resetRequests << userName;
        if (_resetRequests.size() > 1000)
            _resetRequests.removeFirst();
        if (const User *user = userByName(userName); user && !user->deleted && _mailer)
            _mailer(user->userName, QStringLiteral("A password reset was asked for; this development server resets "
                                                   "no password (set one with its state folder's owner)."));
        return Reply::ok();
    });

    _routes.insert(QStringLiteral("/api/logout"), signedIn([this](const Request &request, const QString &) {
        if (const std::optional<QByteArray> digest = requestSession(request)) {
            _sessions.remove(*digest);
            if (_store)
                _store->removeSession(*digest);
        }
        return Reply::json(Json("success"));
    }, Serves::accountsInSetUp));

    _routes.insert(QStringLiteral("/api/getUser"), signedIn([this](const Request &, const QString &userId) {
        return Reply::ok(Json::array({userJson(_users.value(userId))}));
    }));

    // Profile fields and password changes; a new password needs the current
    // one and meets the sign-up rules, and ends every other session of the
    // account. An account that must still verify or change its password may
    // change the password only.
    _routes.insert(QStringLiteral("/api/modifyUser"), signedIn([this](const Request &request, const QString &userId) {
        return modifyUser(request, userId, std::nullopt);
    }, Serves::accountsInSetUp));

    // A deleted account keeps its name, but every session and signed URL of
    // it ends at once; a later sign-in with its password is told "may be
    // deleted".
    _routes.insert(QStringLiteral("/api/deleteUser"), signedIn([this](const Request &, const QString &userId) {
        User &user = _users[userId];
        user.deleted = true;
        persistUser(user);
        endSessions(userId);
        _signatures.removeIf([&](const auto &entry) { return entry.value().userId == userId; });
        return Reply::ok(Json::array({userJson(user)}));
    }));
}

FolvanexServer::Reply FolvanexServer::modifyUser(const Request &request, const QString &userId,
                                                 const std::optional<Derived> &derived)
{
    const Json body = request.json();
    if (!body.is_object())
        return Reply::envelope(400, QStringLiteral("Bad request"), nullptr);
    if (auto refusal = fieldRefusal(body))
        return *refusal;
    User &user = _users[userId];
    const bool changesPassword = body.contains("newPassword") && body["newPassword"].is_string();
    const std::optional<Reply> settingUp = setUpRefusal(user);
    if (settingUp && !changesPassword)
        return *settingUp;
    // The codes the account holds. A code reaches only the books an
    // owner shared by it (setFolvaneSharing takes only codes it issued),
    // so a code no book uses grants nothing. Checked before anything
    // changes, and the limit on how many are held is checked as they
    // are read: a list of any length costs no more than the limit.
    std::optional<QStringList> heldCodes;
    const QSet<QString> before(user.accessCodes.cbegin(), user.accessCodes.cend());
    int addedCodes = 0;
    if (body.contains("accessCodes") && body["accessCodes"].is_array()) {
        heldCodes = QStringList();
        QSet<QString> seen;
        // An account that already holds more than the limit may still
        // send what it holds.
        const qsizetype most = qMax<qsizetype>(_limits.heldAccessCodes, before.size());
        for (const Json &code : body["accessCodes"]) {
            if (!code.is_string() || code.get<std::string>().empty())
                return Reply::envelope(400, QStringLiteral("Bad request"), nullptr);
            const QString text = fromStd(code.get<std::string>());
            if (seen.contains(text))
                continue;
            seen.insert(text);
            *heldCodes << text;
            addedCodes += before.contains(text) ? 0 : 1;
            if (!settingUp && heldCodes->size() > most)
                return refused(QStringLiteral("Too many access codes"));
        }
    }
    // Codes are short: adding them is bounded like any other guessing.
    const QString codeKey = QStringLiteral("codes:") + userId;
    if (heldCodes && !settingUp) {
        if (heldCodes->size() > _limits.heldAccessCodes && addedCodes > 0)
            return refused(QStringLiteral("Too many access codes"));
        if (addedCodes > 0
            && _attempts.count(codeKey, currentTime(), _limits.window) + addedCodes > _limits.accessCodesAddedPerAccount)
            return refused(QStringLiteral("Too many attempts. Please try again later."));
    }
    if (changesPassword) {
        const QString next = jsonText(body, "newPassword");
        if (next.isEmpty())
            return refused(QStringLiteral("Password is required"));
        if (!AccountRules::passwordLengthOk(next))
            return refused(QStringLiteral("Password length should be 8 to 32."));
        // A session is no licence to guess the password it was opened with.
        const QString account = QStringLiteral("login:") + AccountRules::emailKey(user.userName);
        if (!derived) {
            // The current password is checked (and the new one derived)
            // off the serving thread; then the whole change is judged
            // again as things are by then.
            if (auto limit = overLimit({{account, _limits.loginFailuresPerAccount}}))
                return *limit;
            noteAttempt({account});
            return afterDeriving({user, jsonText(body, "password"), next}, [this, request, userId](const Derived &checked) {
                if (sessionUser(request) != userId)
                    return Reply::envelope(401, QStringLiteral("Not logged in"), nullptr);
                return modifyUser(request, userId, checked);
            });
        }
        if (!derived->matches)
            return refused(QStringLiteral("Incorrect password"));
        _attempts.forget(account);
        setPassword(user, next, *derived);
        user.pwNeedsChanged = false;
        endSessions(userId, requestSession(request).value_or(QByteArray()));
    }
    if (!settingUp) {
        if (body.contains("firstName") && body["firstName"].is_string())
            user.firstName = jsonText(body, "firstName");
        if (body.contains("lastName") && body["lastName"].is_string())
            user.lastName = jsonText(body, "lastName");
        if (body.contains("profileImage")) {
            if (body["profileImage"].is_string())
                user.profileImage = jsonText(body, "profileImage");
            else if (body["profileImage"].is_null())
                user.profileImage.reset();
        }
        if (heldCodes) {
            user.accessCodes = *heldCodes;
            for (int i = 0; i < addedCodes; ++i)
                noteAttempt({codeKey});
        }
        if (body.contains("excludedDefaultBooks") && body["excludedDefaultBooks"].is_array()) {
            user.excludedDefaultBooks.clear();
            for (const Json &book : body["excludedDefaultBooks"])
                if (book.is_string())
                    user.excludedDefaultBooks << fromStd(book.get<std::string>());
        }
    }
    persistUser(user);
    return Reply::ok(Json::array({userJson(user)}));
}
