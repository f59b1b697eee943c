// The sign-in and account endpoints of the loopback server with the account
// states the sign-in flows meet: accounts not verified yet (code, resend),
// accounts that must change their password, invitation codes, password
// resets, password changes that check the current password, profile fields
// and account deletion. Kept apart from the built-in endpoints so that each
// state lives next to the endpoint that reads it.

#include "server/server_store.h"
#include "server/test_server.h"

#include <QRandomGenerator>

namespace {
// A missing key and a value that is not a string both give an empty QString, so a caller can't
// tell them from an empty text. That suits the required fields; where leaving a field out must
// mean "keep it", as in modifyUser, the handler looks at the JSON itself first.
QString text(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
}

// The generator fills 32-bit words, so the count is the byte size divided by 4: 24 bytes make 6
// words and come out as 48 hex digits. Keep the size a multiple of 4, or the last bytes stay
// uninitialized. Hex digits need no quoting in a cookie header.
QByteArray sessionToken()
{
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes.toHex();
}
} // namespace

// Changes the account with exactly this name, letter case included, and returns false if there is
// none. The edit runs while _mutex is held and before persistUser, so that the stored account
// includes the change; keep it short, as other users of the lock wait for it.
bool TestServer::editUser(const QString &userName, const std::function<void(User &)> &edit)
{
    std::lock_guard lock(_mutex);
    for (User &user : _users) {
        if (user.userName == userName) {
            edit(user);
            persistUser(user);
            return true;
        }
    }
    return false;
}

// The list is copied under the lock, so the caller can go through its own copy after the lock is
// released.
QStringList TestServer::resetRequests() const
{
    std::lock_guard lock(_mutex);
    return _resetRequests;
}

// Fills _routes with handlers that run long after this method has returned. They therefore capture
// `this` and copies of the helper lambdas, not references to locals. Sign-up, invitations and
// password resets work without a session; the other routes go through `authed`.
void TestServer::registerAccountRoutes()
{
    using UserId = std::optional<QString>;
    auto notLoggedIn = [] { return Reply::envelope(401, QStringLiteral("Not logged in"), nullptr); };
    // Wraps a handler that needs an account. The id must be present and still be in _users, so a
    // session whose account is gone gets the 401 reply. The contains() test also keeps operator[]
    // from creating an empty account. The handler receives the stored User itself: its changes
    // take effect at once, but it must call persistUser to keep them, and must not add or remove
    // accounts while it holds the reference.
    auto authed = [this, notLoggedIn](std::function<Reply(const Request &, User &)> handler) -> Handler {
        return [this, handler, notLoggedIn](const Request &request, const UserId &userId) {
            if (!userId || !_users.contains(*userId))
                return notLoggedIn();
            return handler(request, _users[*userId]);
        };
    };
    // Opens a session for the account and answers with its data. The token is remembered under the
    // user id and the same token goes out in the cookie, so later requests can be matched to the
    // account.
    auto signedIn = [this](const User &user) {
        Reply reply = Reply::ok(Json::array({userJson(user)}));
        const QByteArray token = sessionToken();
        rememberSession(token, user.userId);
        reply.headers.append(qMakePair(QByteArray("Set-Cookie"),
                                       QByteArray(cookieName() + '=' + token + "; Path=/; HttpOnly; SameSite=Lax")));
        return reply;
    };

    // A new account is not verified until its mailed code comes back.
    _routes.insert(QStringLiteral("/api/signup"), [this](const Request &request, const UserId &) {
        const Json body = request.json();
        const QString userName = text(body, "userName");
        if (userName.isEmpty() || text(body, "password").isEmpty())
            return Reply::envelope(500, QStringLiteral("User name and password are required"), nullptr);
        // _users is keyed by user id, so a name can be checked for duplicates only by going
        // through the accounts. std::as_const keeps the loop from detaching the Qt container.
        for (const User &user : std::as_const(_users))
            if (user.userName == userName)
                return Reply::envelope(500, QStringLiteral("User already exists"), nullptr);
        User user;
        // The counter is read before it is raised: with _nextUser at 5 this account becomes
        // "user-5" and the next one "user-6".
        user.userId = QStringLiteral("user-%1").arg(_nextUser++);
        user.userName = userName;
        user.password = text(body, "password");
        user.firstName = text(body, "firstName");
        user.lastName = text(body, "lastName");
        user.verified = false;
        persistUser(user);
        _users.insert(user.userId, user);
        // The reply carries the account but no cookie, so signing up alone does not open a session
        // here, unlike accepting an invitation below.
        return Reply::ok(Json::array({userJson(user)}));
    });

    _routes.insert(QStringLiteral("/api/verifyCode"), authed([this](const Request &request, User &user) {
        // Codes are compared as text, so leading zeros count. A code sent as a JSON number reads
        // as empty text and does not match a six-digit code.
        if (text(request.json(), "digitalNumber") != user.verifyCode)
            return Reply::envelope(500, QStringLiteral("Invalid verification code"), nullptr);
        user.verified = true;
        persistUser(user);
        return Reply::ok(Json::array({userJson(user)}));
    }));

    // A resend issues a new code; the old one no longer verifies.
    _routes.insert(QStringLiteral("/api/resendVerifyCode"), authed([this](const Request &, User &user) {
        // Adding 111111 modulo 1000000 gives a predictable code that differs from the one before:
        // "123456" becomes "234567". "950000" passes the limit, 1061111 wraps to 61111, and the
        // padding makes it "061111".
        user.verifyCode = QString::number((user.verifyCode.toInt() + 111111) % 1000000).rightJustified(6, QLatin1Char('0'));
        persistUser(user);
        return Reply::ok();
    }));

    // An invitation code signs a new, verified account in, once.
    _routes.insert(QStringLiteral("/api/acceptManagedUserWithLogin"), [this, signedIn](const Request &request, const UserId &) {
        const Json body = request.json();
        const QString code = text(body, "invitationCode");
        if (!_invitationCodes.contains(code))
            return Reply::envelope(500, QStringLiteral("Invalid invitation code"), nullptr);
        const QString userName = text(body, "userName");
        for (const User &existing : std::as_const(_users))
            if (existing.userName == userName)
                return Reply::envelope(500, QStringLiteral("User already exists"), nullptr);
        // The code is spent only after the name has been checked, so a name already taken leaves
        // the invitation usable for another try. Without a store the change lives in memory alone.
        _invitationCodes.removeOne(code);
        if (_store)
            _store->setInvitationCodes(_invitationCodes);
        User user;
        user.userId = QStringLiteral("user-%1").arg(_nextUser++);
        user.userName = userName;
        user.password = text(body, "newPassword");
        user.firstName = text(body, "firstName");
        user.lastName = text(body, "lastName");
        persistUser(user);
        _users.insert(user.userId, user);
        // The account must be in _users by now, since `authed` looks the session's user id up
        // there on the next request.
        return signedIn(user);
    });

    // Just records the name for resetRequests() to return. The answer is the same whether or not
    // an account has that name.
    _routes.insert(QStringLiteral("/api/resetPassword"), [this](const Request &request, const UserId &) {
        _resetRequests << text(request.json(), "userName");
        return Reply::ok();
    });

    // Profile fields and password changes; a new password needs the
    // current one.
    _routes.insert(QStringLiteral("/api/modifyUser"), authed([this](const Request &request, User &user) {
        const Json body = request.json();
        if (!body.is_object())
            return Reply::envelope(400, QStringLiteral("Bad request"), nullptr);
        // The password is dealt with before the other fields, so a wrong or empty one returns with
        // nothing changed, even if the same request also carries a new name.
        if (body.contains("newPassword") && body["newPassword"].is_string()) {
            if (!checkPassword(user, text(body, "password")))
                return Reply::envelope(500, QStringLiteral("Incorrect password"), nullptr);
            const QString next = text(body, "newPassword");
            if (next.isEmpty())
                return Reply::envelope(500, QStringLiteral("Password is required"), nullptr);
            user.password = next;
            // The hash belongs to the old password and must not outlive it. Clearing
            // pwNeedsChanged ends the state in which the account has to change its password.
            user.passwordHash.clear();
            user.pwNeedsChanged = false;
        }
        // A field left out keeps its value, while an empty string is a value like any other and
        // clears the name.
        if (body.contains("firstName") && body["firstName"].is_string())
            user.firstName = text(body, "firstName");
        if (body.contains("lastName") && body["lastName"].is_string())
            user.lastName = text(body, "lastName");
        // Three cases: a string sets the image, an explicit null removes it, and a missing key or
        // another type leaves it as it was.
        if (body.contains("profileImage")) {
            if (body["profileImage"].is_string())
                user.profileImage = text(body, "profileImage");
            else if (body["profileImage"].is_null())
                user.profileImage.reset();
        }
        // The array replaces the whole list instead of adding to it, so an empty array clears it.
        // Entries that are not strings are skipped.
        if (body.contains("excludedDefaultBooks") && body["excludedDefaultBooks"].is_array()) {
            user.excludedDefaultBooks.clear();
            for (const Json &book : body["excludedDefaultBooks"])
                if (book.is_string())
                    user.excludedDefaultBooks << fromStd(book.get<std::string>());
        }
        persistUser(user);
        return Reply::ok(Json::array({userJson(user)}));
    }));
}
