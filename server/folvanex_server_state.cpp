/*
 * Holds the server's accounts, sessions, workgroups, items and files in memory and passes their
 * changes on to the state folder once _store is set. openStore reads everything first and sets
 * _store near its end; without a store the same methods work in memory alone. Slow password
 * derivations leave the server's thread through afterDeriving, whose second half comes back to it
 * and checks the account again before the result is used. Item changes reach the disk through the
 * repository's onChanged callback. Methods such as persistUser, storeBlob and rememberSession take
 * no lock themselves, while putUser and openStore hold _mutex around their work.
 */
#include "server/server_store.h"
#include "server/random_bytes.h"
#include "server/folvanex_server.h"
#include "server/http_port.h"
#include "server/json_text.h"

#include <QCryptographicHash>
#include <QTemporaryFile>
#include <QUuid>

#include <openssl/evp.h>

#include <stdexcept>

// The state of the server beyond requests: the state folder, users and
// passwords at rest, sessions, workgroups, stored files.

namespace {

// The keys must stay in step with userFromStoreForm. The password as text has no key here, so
// persistUser has to turn it into a digest before calling this, or the stored account would have
// no password.
Json userStoreForm(const FolvanexServer::User &user)
{
    return Json{{"userId", toStd(user.userId)},
                {"userName", toStd(user.userName)},
                {"passwordHash", user.passwordHash.toStdString()},
                {"verified", user.verified},
                {"pwNeedsChanged", user.pwNeedsChanged},
                {"firstName", toStd(user.firstName)},
                {"lastName", toStd(user.lastName)},
                {"orgId", toStd(user.orgId)},
                {"orgName", toStd(user.orgName)},
                {"deleted", user.deleted},
                {"property", user.property},
                {"verifyCode", toStd(user.verifyCode)},
                {"codeIssued", user.codeIssued.isValid() ? user.codeIssued.toMSecsSinceEpoch() : 0},
                {"codeFailures", user.codeFailures},
                {"profileImage", user.profileImage ? Json(toStd(*user.profileImage)) : Json(nullptr)},
                {"excludedDefaultBooks", textArray(user.excludedDefaultBooks)},
                {"accessCodes", textArray(user.accessCodes)},
                {"issuedCodes", textArray(user.issuedCodes)}};
}

// The fields read with at() are required: one that is absent or of the wrong type throws, the
// result is empty and openStore leaves that account out. The later fields are looked up with find
// and keep their defaults when absent or of another type.
std::optional<FolvanexServer::User> userFromStoreForm(const Json &json)
{
    try {
        FolvanexServer::User user;
        user.userId = fromStd(json.at("userId").get<std::string>());
        user.userName = fromStd(json.at("userName").get<std::string>());
        user.passwordHash = QByteArray::fromStdString(json.at("passwordHash").get<std::string>());
        user.verified = json.at("verified").get<bool>();
        user.pwNeedsChanged = json.at("pwNeedsChanged").get<bool>();
        user.firstName = fromStd(json.at("firstName").get<std::string>());
        user.lastName = fromStd(json.at("lastName").get<std::string>());
        user.orgId = fromStd(json.at("orgId").get<std::string>());
        user.orgName = fromStd(json.at("orgName").get<std::string>());
        user.deleted = json.at("deleted").get<bool>();
        user.property = json.at("property");
        // Fields added later: absent in older state folders.
        if (const auto code = json.find("verifyCode"); code != json.end() && code->is_string())
            user.verifyCode = fromStd(code->get<std::string>());
        // Milliseconds since 1970 in UTC. An account without an issued code is stored as 0, which
        // reads back as the first moment of 1970 and not as an invalid time.
        if (const auto issued = json.find("codeIssued"); issued != json.end() && issued->is_number_integer())
            user.codeIssued = QDateTime::fromMSecsSinceEpoch(issued->get<qint64>(), Qt::UTC);
        if (const auto failures = json.find("codeFailures"); failures != json.end() && failures->is_number_integer())
            user.codeFailures = failures->get<int>();
        if (const auto image = json.find("profileImage"); image != json.end() && image->is_string())
            user.profileImage = fromStd(image->get<std::string>());
        if (const auto books = json.find("excludedDefaultBooks"); books != json.end() && books->is_array())
            for (const Json &book : *books)
                if (book.is_string())
                    user.excludedDefaultBooks << fromStd(book.get<std::string>());
        user.accessCodes = textsOf(json, "accessCodes");
        user.issuedCodes = textsOf(json, "issuedCodes");
        return user;
    } catch (const Json::exception &) {
        return std::nullopt;
    }
}

// PBKDF2-HMAC-SHA256 (RFC 8018) by OpenSSL, several times faster than a
// derivation by hand at the same count: the same bytes for the same input.
QByteArray pbkdf2Sha256(const QString &password, const QByteArray &salt, int iterations, int length)
{
    // The derivation works on the UTF-8 bytes. Another encoding would give other keys for
    // passwords beyond ASCII, and their stored digests would no longer match.
    const QByteArray text = password.toUtf8();
    QByteArray key(length, Qt::Uninitialized);
    // OpenSSL returns 1 on success. Any other result throws, because the key was allocated
    // uninitialized and must not be used unless it was filled.
    if (PKCS5_PBKDF2_HMAC(text.constData(), int(text.size()), reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), length,
                          reinterpret_cast<unsigned char *>(key.data()))
        != 1)
        throw std::runtime_error("PBKDF2 derivation failed");
    return key;
}

} // namespace

// The result has four fields parted by '$': scheme, count, salt and key, the last two as 32 and 64
// hex digits. Since the count and salt travel with the key, checkPassword can verify a digest made
// at an earlier count. Each call draws a new salt, so two digests of one password differ and
// cannot be compared directly.
QByteArray FolvanexServer::hashPassword(const QString &password, int iterations)
{
    const QByteArray salt = randomBytes(16);
    const QByteArray key = pbkdf2Sha256(password, salt, iterations, 32);
    return "pbkdf2-sha256$" + QByteArray::number(iterations) + '$' + salt.toHex() + '$' + key.toHex();
}

namespace {

// Equal digests, compared in full whatever the first difference.
bool sameDigest(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Differing bits gather by OR and are never cleared: bytes 0x41 and 0x43 give 0x02, and diff
    // stays nonzero however many equal bytes follow.
    int diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= a[i] ^ b[i];
    return diff == 0;
}

// Gives 1000 for "pbkdf2-sha256$1000$...", and 0 when the field is absent or not a number.
int iterationsOf(const QByteArray &hash) { return hash.split('$').value(1).toInt(); }

} // namespace

// Reads nothing but its arguments, which lets afterDeriving call it away from the server's thread.
// An empty passwordHash selects the comparison with the text password, and an account with neither
// matches nothing, not even an empty password.
bool FolvanexServer::checkPassword(const User &user, const QString &password)
{
    // An account made in memory: the digests of both texts are compared, so
    // the time says nothing about where they differ.
    if (user.passwordHash.isEmpty())
        return !user.password.isEmpty()
            && sameDigest(QCryptographicHash::hash(user.password.toUtf8(), QCryptographicHash::Sha256),
                          QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256));
    const QList<QByteArray> parts = user.passwordHash.split('$');
    if (parts.size() != 4 || parts[0] != "pbkdf2-sha256")
        return false;
    const int iterations = parts[1].toInt();
    const QByteArray salt = QByteArray::fromHex(parts[2]);
    const QByteArray expected = QByteArray::fromHex(parts[3]);
    // A count that cannot be read becomes 0 and is refused. An empty expected key is refused too,
    // because sameDigest finds two empty arrays equal.
    if (iterations < 1 || expected.isEmpty())
        return false;
    return sameDigest(pbkdf2Sha256(password, salt, iterations, int(expected.size())), expected);
}

// PBKDF2 needs a count of at least 1, so lower values become 1. Digests made before keep their own
// count until a successful check in afterDeriving derives them again.
void FolvanexServer::setPasswordIterations(int iterations)
{
    std::lock_guard lock(_mutex);
    _passwordIterations = qMax(1, iterations);
}

int FolvanexServer::passwordIterations() const
{
    std::lock_guard lock(_mutex);
    return _passwordIterations;
}

// Returns a Reply that carries only work still to do. Its offThread function derives from copies
// and returns a second function, which looks at _users and calls then with the outcome. then must
// therefore not rely on anything the caller looked up before the derivation.
FolvanexServer::Reply FolvanexServer::afterDeriving(PasswordWork work, std::function<Reply(const Derived &)> then)
{
    // Only what the check needs goes to the pool.
    if (work.account) {
        User checked;
        checked.userId = work.account->userId;
        checked.password = work.account->password;
        checked.passwordHash = work.account->passwordHash;
        work.account = checked;
    }
    // Both values are read here and captured by copy, so the function in the pool does not read
    // members that may change meanwhile.
    const int iterations = _passwordIterations;
    const bool digests = _store != nullptr;
    Reply reply;
    reply.offThread = [this, work = std::move(work), then = std::move(then), iterations,
                       digests]() -> std::function<Reply()> {
        Derived derived;
        derived.matches = work.account && checkPassword(*work.account, work.given);
        // A digest of another cost is made again at today's.
        const bool renewed = derived.matches && !work.account->passwordHash.isEmpty()
            && iterationsOf(work.account->passwordHash) != iterations;
        // A new password given in work.fresh goes first. Otherwise the password just verified is
        // used again when its digest has another cost: with a stored count of 1000 and a current
        // one of 5000, it is derived once more at 5000.
        const QString fresh = work.fresh.isEmpty() && renewed ? work.given : work.fresh;
        // With an account to check, a digest is made only after its password matched; without one,
        // as for a new account, no match is needed. Without a state folder the digest stays empty
        // and setPassword keeps the text.
        if (digests && !fresh.isEmpty() && (!work.account || derived.matches))
            derived.digest = hashPassword(fresh, iterations);
        // Runs on the server's thread, which is alive when it does.
        return [this, work, then, derived] {
            if (!work.account)
                return then(derived);
            // The account is looked up again because it may have gone while the pool worked; then
            // receives a Derived with nothing filled in.
            const auto now = _users.constFind(work.account->userId);
            if (now == _users.constEnd())
                return then(Derived{});
            // The password or its digest changed during the derivation, so the result speaks of an
            // old one and the work starts over with the present account. Even a renewal of the
            // same password counts, as its new salt makes another digest. The Reply returned here
            // again carries offThread work.
            if (now->passwordHash != work.account->passwordHash || now->password != work.account->password) {
                PasswordWork again = work;
                again.account = *now;
                return afterDeriving(std::move(again), then);
            }
            return then(derived);
        };
    };
    return reply;
}

// Keeps either the digest or the text and clears the other. A digest left beside a new text
// password would win in checkPassword and let the old password in. Saving the account is left to
// the caller.
void FolvanexServer::setPassword(User &user, const QString &password, const Derived &derived)
{
    user.password = derived.digest.isEmpty() ? password : QString();
    user.passwordHash = derived.digest;
}

// The order matters: prepare runs before persistUser so that its changes are stored, and
// persistUser runs before the insertion so that the account in memory holds the digest in place of
// the text. The reference returned is to the entry in _users.
FolvanexServer::User &FolvanexServer::addAccount(const QString &userName, const QString &password,
                                                 const Derived &derived, const Json &body,
                                                 const std::function<void(User &)> &prepare)
{
    User user;
    user.userId = newUserId();
    user.userName = userName;
    setPassword(user, password, derived);
    user.firstName = jsonText(body, "firstName");
    user.lastName = jsonText(body, "lastName");
    if (prepare)
        prepare(user);
    persistUser(user);
    return *_users.insert(user.userId, user);
}

// Changes its argument when a text password is replaced by a digest, so a caller working on a copy
// must put that copy into _users afterwards, as putUser does. Without a store it does nothing and
// the text stays.
void FolvanexServer::persistUser(User &user)
{
    if (!_store)
        return;
    // Only a digest of the password is kept at rest.
    if (!user.password.isEmpty()) {
        // This derivation runs on the calling thread. An account given its digest by setPassword
        // has an empty text and skips it.
        user.passwordHash = hashPassword(user.password, _passwordIterations);
        user.password.clear();
    }
    _store->putUser(user.userId, userStoreForm(user));
    _store->setNextUser(_nextUser);
}

// Called by the repository's onChanged for the uuid that changed. A uuid the repository does not
// know writes nothing.
void FolvanexServer::persistItem(const QString &uuid)
{
    if (!_store)
        return;
    if (const SyncRepository::Item *item = _repo->item(uuid))
        _store->putItem(uuid, SyncRepository::storeForm(*item));
}

// Sessions are kept under this digest, 64 hex digits, in memory and in the store alike. A token
// has to pass through here before it can be looked up.
QByteArray FolvanexServer::sessionDigest(const QByteArray &token)
{
    return QCryptographicHash::hash(token, QCryptographicHash::Sha256).toHex();
}

void FolvanexServer::endSessionsWhere(const std::function<bool(const QByteArray &, const ServerStore::Session &)> &ends)
{
    // The store's entry is removed while the iterator still points at its key. erase returns the
    // next position, so the iterator advances by itself only when the session stays.
    for (auto it = _sessions.begin(); it != _sessions.end();) {
        if (ends(it.key(), it.value())) {
            if (_store)
                _store->removeSession(it.key());
            it = _sessions.erase(it);
        } else {
            ++it;
        }
    }
}

void FolvanexServer::rememberSession(const QByteArray &token, const QString &userId)
{
    // Sessions past their lifetime are dropped as new ones begin.
    const QDateTime now = currentTime();
    // The lifetime's end is itself too late: with a lifetime of 3600 seconds, a session begun at
    // 10:00:00 is dropped from 11:00:00 on.
    endSessionsWhere([&](const QByteArray &, const ServerStore::Session &session) {
        return now >= session.created.addSecs(_limits.sessionLifetime.count());
    });
    const QByteArray digest = sessionDigest(token);
    const ServerStore::Session session{userId, now};
    _sessions.insert(digest, session);
    if (_store)
        _store->putSession(digest, session);
}

bool FolvanexServer::openStore(const QString &folder, QString *error)
{
    std::lock_guard lock(_mutex);
    auto store = ServerStore::open(folder, error);
    if (!store)
        return false;
    // Everything is loaded into a local state first. When opening or loading fails, the function
    // returns before the server's present data is touched.
    ServerStore::State state;
    try {
        state = store->load();
    } catch (const std::exception &e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return false;
    }
    _users.clear();
    for (const Json &form : std::as_const(state.users))
        if (auto user = userFromStoreForm(form))
            _users.insert(user->userId, *user);
    // The new repository replaces the callbacks along with the items, so onChanged and those of
    // linkHeldCodes are set again before items go in.
    _ownRepo = SyncRepository();
    _ownRepo.onChanged = [this](const QString &uuid) { persistItem(uuid); };
    _repo = &_ownRepo;
    linkHeldCodes();
    // A form that cannot be read is left out, and the rest still load.
    for (const Json &form : std::as_const(state.items))
        if (auto item = SyncRepository::fromStoreForm(form))
            _ownRepo.putItem(*item);
    _workgroups.clear();
    for (const Json &form : std::as_const(state.workgroups))
        if (form.contains("workgroupId") && form["workgroupId"].is_string())
            _workgroups.insert(fromStd(form["workgroupId"].get<std::string>()), form);
    // Older state folders copied a workgroup's members onto every book
    // shared with it; a grant of its own is kept only by an account the
    // owner named, the rest follows membership.
    std::vector<SyncRepository::Item> named;
    // The changed copies are collected here and put back after the loop, so the items are not
    // altered while they are being walked. The users must be loaded by now, because userByName
    // resolves the names.
    for (const auto &[uuid, item] : _ownRepo.items()) {
        const Json &sharing = item.sharing;
        if (!sharing.is_object() || !sharing.contains("sharedUsers") || !sharing["sharedUsers"].is_array())
            continue;
        // The permissions are rebuilt from sharedUsers alone. If accounts A and B have permissions
        // but only A is named, B's entry goes, and B reaches the book through its workgroup as
        // long as it belongs there. Names without an account and entries without a whole number
        // are dropped.
        SyncRepository::Item copy = item;
        copy.permissions.clear();
        for (const Json &entry : sharing["sharedUsers"]) {
            const User *user = userByName(jsonText(entry, "username"));
            const auto bits = entry.find("permission");
            if (user && bits != entry.end() && bits->is_number_integer())
                copy.permissions[user->userId] = bits->get<int>() & SyncRepository::kGrantable;
        }
        if (copy.permissions != item.permissions)
            named.push_back(std::move(copy));
    }
    for (const SyncRepository::Item &item : named)
        _ownRepo.putItem(item);
    _results = state.results;
    _messages = state.messages;
    _messageIndex.clear();
    // Maps each messageId to its position in _messages, so the third message gets 2. The positions
    // hold only for this list and must be built again when it is replaced.
    for (qsizetype i = 0; i < _messages.size(); ++i)
        _messageIndex.insert(jsonText(_messages[i], "messageId"), i);
    _sessions = state.sessions;
    _invitationCodes = state.invitationCodes;
    _nextUser = state.nextUser;
    _seeded = state.seeded;
    countSentBytes();
    _blobs.clear();
    // From here on every change is written through.
    _store = std::move(store);
    recountStored();
    return true;
}

bool FolvanexServer::isSeeded() const
{
    std::lock_guard lock(_mutex);
    return _seeded;
}

// The mark is stored as well, and openStore reads it back after a restart; without a state folder
// it lasts as long as the server object.
void FolvanexServer::markSeeded()
{
    std::lock_guard lock(_mutex);
    _seeded = true;
    if (_store)
        _store->setSeeded();
}

// A group without a text workgroupId throws before anything changes. An existing group of the same
// id is replaced whole, its sharedBooks list included.
void FolvanexServer::putWorkgroup(const Json &group)
{
    std::lock_guard lock(_mutex);
    const QString id = fromStd(group.at("workgroupId").get<std::string>());
    _workgroups.insert(id, group);
    if (_store)
        _store->putWorkgroup(id, group);
}

QList<Json> FolvanexServer::workgroups() const
{
    std::lock_guard lock(_mutex);
    return _workgroups.values();
}

void FolvanexServer::addInvitationCode(const QString &code)
{
    std::lock_guard lock(_mutex);
    if (!_invitationCodes.contains(code))
        _invitationCodes << code;
    if (_store)
        _store->setInvitationCodes(_invitationCodes);
}

// A null pointer selects the server's own repository. Another one is used by pointer and not owned
// here, so it must outlive its use. linkHeldCodes works on _repo and therefore comes after the
// switch.
void FolvanexServer::setRepository(SyncRepository *repository)
{
    std::lock_guard lock(_mutex);
    _repo = repository ? repository : &_ownRepo;
    _repo->onChanged = [this](const QString &uuid) { persistItem(uuid); };
    linkHeldCodes();
    // The item endpoints answer from the repository again, whatever a test
    // routed there before.
    for (const QString &path : {QStringLiteral("/api/downloadRepositoryItem"), QStringLiteral("/api/uploadRepositoryItem")}) {
        _routes.insert(path, _builtInRoutes.value(path));
        _jsonRoutes.insert(path);
    }
}

void FolvanexServer::putUser(const User &user)
{
    std::lock_guard lock(_mutex);
    User copy = user;
    // Saved before the insertion, because persistUser may replace the copy's text password with a
    // digest and _users should hold that same form.
    persistUser(copy);
    _users.insert(copy.userId, copy);
}

QList<FolvanexServer::User> FolvanexServer::users() const
{
    std::lock_guard lock(_mutex);
    return _users.values();
}

// The bytes go to the store or to memory, not both, and are counted after the write, so a write
// that throws leaves the count as it was.
void FolvanexServer::storeBlob(const QString &key, const QByteArray &bytes)
{
    if (_store)
        _store->putBlob(key, bytes);
    else
        _blobs.insert(key, bytes);
    countStored(key, bytes.size());
}

void FolvanexServer::storeBlobFile(const QString &key, SpooledBody &body)
{
    // Read before body is handed on, since putBlobFile takes it by a reference it may change.
    const qint64 size = body.size;
    if (_store) {
        _store->putBlobFile(key, body);
    } else {
        // Without a state folder every stored file is kept in memory anyway.
        QFile file(body.path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read an upload: " + body.path.toStdString());
        _blobs.insert(key, file.readAll());
    }
    countStored(key, size);
}

std::shared_ptr<QFile> FolvanexServer::blobOnDisk(const QString &key) const
{
    if (_store)
        return _store->openBlob(key);
    const auto it = _blobs.constFind(key);
    if (it == _blobs.constEnd())
        return nullptr;
    // A file from memory is copied to a temporary one, so callers get a QFile in both cases; it is
    // deleted when the last pointer to it goes. Its position is left at the end of what was
    // written. A failed or short copy gives null, as an unknown key does.
    auto copy = std::make_shared<QTemporaryFile>();
    if (!copy->open() || copy->write(*it) != it->size() || !copy->flush())
        return nullptr;
    return copy;
}

// An unknown key in memory gives no value, while a stored empty file gives an empty array.
std::optional<QByteArray> FolvanexServer::readBlob(const QString &key) const
{
    if (_store)
        return _store->blob(key);
    const auto it = _blobs.constFind(key);
    if (it == _blobs.constEnd())
        return std::nullopt;
    return *it;
}

void FolvanexServer::removeBlob(const QString &key)
{
    if (_store)
        _store->removeBlob(key);
    else
        _blobs.remove(key);
    countStored(key, std::nullopt);
}

QStringList FolvanexServer::blobKeys() const
{
    if (_store)
        return _store->blobKeys();
    QStringList keys = _blobs.keys();
    // Sorted, so the order does not depend on the container.
    keys.sort();
    return keys;
}

QByteArray FolvanexServer::blobMd5(const QString &key) const
{
    if (_store)
        return _store->blobMd5(key).value_or(QByteArray());
    // In memory an unknown key counts as empty content and gives the MD5 of no bytes; the store's
    // branch gives an empty array when it has no digest.
    return QCryptographicHash::hash(_blobs.value(key), QCryptographicHash::Md5).toHex();
}

namespace {

// Neither this conversion nor fromRepositoryItem carries the item's sharing or
// accessCodePermission, so both have their defaults in the result. A missing access code becomes
// an empty text here and turns back into no value there.
SyncRepository::Item toRepositoryItem(const FolvanexServer::Item &item)
{
    SyncRepository::Item out;
    out.uuid = item.uuid;
    out.ownerId = item.ownerId;
    for (auto it = item.permissions.constBegin(); it != item.permissions.constEnd(); ++it)
        out.permissions[it.key()] = it.value();
    out.baseRevision = item.revision;
    out.deleted = item.deleted;
    out.metadata = item.metadata.toStdString();
    out.metatype = item.metatype;
    out.createTime = item.createTime;
    out.updateTime = item.updateTime;
    out.accessCode = item.accessCode.value_or(QString());
    out.children = item.children;
    // Stamped with the system's present time at each conversion, not taken from the given item.
    out.changedAt = QDateTime::currentDateTimeUtc();
    return out;
}

FolvanexServer::Item fromRepositoryItem(const SyncRepository::Item &item)
{
    FolvanexServer::Item out;
    out.uuid = item.uuid;
    out.ownerId = item.ownerId;
    for (const auto &[user, bits] : item.permissions)
        out.permissions.insert(user, bits);
    out.revision = int(item.baseRevision);
    out.deleted = item.deleted;
    out.metadata = QString::fromStdString(item.metadata);
    out.metatype = item.metatype;
    out.createTime = item.createTime;
    out.updateTime = item.updateTime;
    if (!item.accessCode.isEmpty())
        out.accessCode = item.accessCode;
    out.children = item.children;
    return out;
}

} // namespace

void FolvanexServer::putItem(const Item &item)
{
    std::lock_guard lock(_mutex);
    _repo->putItem(toRepositoryItem(item));
}

// Gives a copy made under the lock; changing it has no effect on the server until it is passed to
// putItem. A deleted item is returned too, with its deleted flag set.
std::optional<FolvanexServer::Item> FolvanexServer::item(const QString &uuid) const
{
    std::lock_guard lock(_mutex);
    if (const SyncRepository::Item *found = _repo->item(uuid))
        return fromRepositoryItem(*found);
    return std::nullopt;
}

// Deleted items are included, so callers that want live ones must look at the flag.
QList<FolvanexServer::Item> FolvanexServer::items() const
{
    std::lock_guard lock(_mutex);
    QList<Item> list;
    for (const auto &[uuid, item] : _repo->items())
        list.append(fromRepositoryItem(item));
    return list;
}
