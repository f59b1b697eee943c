#pragma once

#include "server/attempt_log.h"
#include "server/holds_at_least.h"
#include "server/http_port.h"
#include "server/server_store.h"
#include "server/stored_bytes.h"
#include "server/sync_repository.h"
#include "base/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <QSet>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QFile;

// The local account and repository server and its pre-signed storage: the
// tests run it in-process, the folvanex-server program runs it for the demo.
// It listens on 127.0.0.1 only (one port for the API, one for storage, so
// storage is another origin), keeps users, login sessions, repository items,
// workgroups and stored content in memory (and, once openStore() is called,
// in a state folder that survives restarts), records every request, and
// injects faults on request. It is a development peer, not a product server,
// but it keeps the rules a product server keeps about who may touch what:
// stored files only through an item the user may read or edit, accounts
// that must verify or change their password can do nothing else, sessions
// that end (lifetime, password change, account deletion), and small limits
// on guessing passwords, codes and invitations.
//
// Extending it: add an endpoint with route(); the built-in endpoints are
// registered the same way, in the constructor.
class FolvanexServer : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Request {
        QByteArray method;
        QString path;
        QUrl url;
        Headers headers;
        QByteArray body;
        // A storage upload's body, written to a file as it arrived instead
        // of held in `body` (which is then empty); not kept in the record.
        std::shared_ptr<SpooledBody> bodyFile;
        QString peer; // the client's address
        // The first value of a header, by case-insensitive name; null when absent.
        QByteArray header(const QByteArray &name) const;
        bool hasHeader(const QByteArray &name) const;
        // The body decoded as JSON (null when it is not JSON).
        Json json() const;
    };

    struct Reply {
        int status = 200;
        QByteArray contentType = "application/json; charset=utf-8";
        Headers headers;
        QByteArray body;
        // A stored file sent as the body (instead of `body`), read a piece
        // at a time as the connection takes it.
        std::shared_ptr<QFile> bodyFile;
        // Slow work (a password derivation) the handler hands to the
        // server's bounded worker pool instead of answering now: it runs
        // there with no lock held and touches no server state, only copies
        // it was given. The function it returns runs back on the server's
        // thread, under its lock and in a store transaction of its own, and
        // gives the reply that is sent (the request's faults applied after
        // it as to any other). The serving thread never waits for it.
        std::function<std::function<Reply()>()> offThread;
        // The pool that work goes to: password derivations, or drawing a
        // document preview's pages (a pool of its own, so slow drawings
        // never hold a sign-in back, nor a sign-in flood a preview).
        enum class Pool { passwords, previews };
        Pool offThreadPool = Pool::passwords;
        static Reply json(const Json &value, int status = 200);
        // The server's envelope {code, date, message, response}.
        static Reply envelope(int code, const QString &message, const Json &response = Json::array());
        static Reply ok(const Json &response = Json::array());
    };

    // A handler gets the request and the id of the user its login cookie
    // belongs to (none for a missing or stale cookie).
    using Handler = std::function<Reply(const Request &request, const std::optional<QString> &userId)>;

    // Faults, matched by a substring of the request path, applied in the order
    // added; each is used `times` times.
    struct Fault {
        int status = 0; // an HTTP status instead of the normal reply (its body kept)
        int delayMs = 0; // answer late
        bool drop = false; // close the connection without answering
        bool truncate = false; // announce the full length, send half, close
        bool stall = false; // announce the full length, send half, then send nothing more (stays open)
        bool noLength = false; // no Content-Length: the body ends when the connection closes
        bool notJson = false; // status 200 with an HTML body
        bool wrongEtag = false; // storage PUT answers a wrong ETag
        bool failCommit = false; // the state folder refuses to commit the request's changes
        std::optional<Json> body; // this JSON instead of the normal reply
        std::optional<QByteArray> text; // this body (JSON content type) instead of the normal reply, as it is
        QByteArray encoding; // "gzip", "deflate" or "br" for this reply
        // Runs when the request has been answered but before the reply goes
        // out (on the server's thread): what a test makes happen while the
        // client waits, such as another account signing in.
        std::function<void()> whileWaiting;
        int times = 1;
    };

    struct User {
        QString userId;
        QString userName;
        // In memory only (test users); a stored user keeps passwordHash.
        QString password;
        QByteArray passwordHash; // "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>"
        bool verified = true;
        bool pwNeedsChanged = false;
        QString firstName;
        QString lastName;
        QString orgId = QStringLiteral("org-1");
        QString orgName = QStringLiteral("Test Organisation");
        bool deleted = false;
        Json property = Json::object();
        // Account states of the sign-in flows: the code mailed for
        // verification (none until one is issued), when, and how many wrong
        // ones were tried against it.
        QString verifyCode;
        QDateTime codeIssued;
        int codeFailures = 0;
        std::optional<QString> profileImage;
        QStringList excludedDefaultBooks;
        // The access codes this account added to its profile (it receives
        // the books shared by them), and those it was issued as an owner.
        QStringList accessCodes;
        QStringList issuedCodes;
    };

    // A repository item as tests build it: a view of the repository's item.
    struct Item {
        QString uuid;
        QString ownerId;
        QMap<QString, int> permissions; // user id -> permission bits
        int revision = 1;
        bool deleted = false;
        QString metadata; // JSON text
        int metatype = 1;
        QString createTime;
        QString updateTime;
        std::optional<QString> accessCode;
        QStringList children;
    };

    explicit FolvanexServer(QObject *parent = nullptr);
    ~FolvanexServer() override;

    // Listens on 127.0.0.1 (API and storage ports); false when it cannot.
    bool start();
    // The same with a chosen API port (0: any free one).
    bool start(quint16 apiPort);
    // The same over TLS with the given certificate.
    bool startTls(const QSslCertificate &certificate, const QSslKey &key);
    quint16 port() const { return _apiPort; }
    quint16 storagePort() const { return _storagePort; }
    // "http://127.0.0.1:<port>" (https for the TLS variant).
    QString baseUrl() const;
    QString url(const QString &path) const { return baseUrl() + path; }

    // ---- state folder ----
    // Keeps the whole state in `folder` from now on: loads what is there
    // (replacing the in-memory state), then writes every change before the
    // reply that reports it. False with *error when the folder cannot be used.
    bool openStore(const QString &folder, QString *error = nullptr);
    bool hasStore() const { return _store != nullptr; }
    // The state folder was filled by the demo seed.
    bool isSeeded() const;
    void markSeeded();

    // Requests whose body is larger are refused with code 413 before it is
    // read (stored files and the rest have their own caps).
    void setMaxBodySizes(qint64 api, qint64 storage);

    // ---- time and limits ----
    // The server's clock (sessions, codes, signed URLs, attempt limits);
    // tests move a clock of their own instead of waiting.
    using Clock = std::function<QDateTime()>;
    void setClock(Clock clock);
    QDateTime currentTime() const;
    // Every limit is kept per account name: all clients of this server share
    // one address (127.0.0.1), so a limit per address would let one client
    // lock every other out. The address limits only change the answer to a
    // wrong password or code ("too many attempts"): a right one of any
    // account still passes. Past the address's limit a name no account has
    // is refused without the derivation it would otherwise cost.
    struct Limits {
        std::chrono::seconds window{15 * 60}; // the window every count below is taken over
        int loginFailuresPerAccount = 5;
        int loginFailuresPerAddress = 30;
        int codeFailures = 5; // wrong codes before a code is void
        int codeFailuresPerAccount = 10;
        int codeSendsPerAccount = 3; // resends
        int signUpsPerAccount = 3; // sign-ups asked for one name
        int resetsPerAccount = 3;
        int invitationFailuresPerAccount = 5; // wrong codes for one name (or one invited account)
        int invitationFailuresPerAddress = 10;
        // Access codes: how many one account may hold, and how many new
        // ones it may add in the window (each a guess at someone's code).
        int heldAccessCodes = 100;
        int accessCodesAddedPerAccount = 30;
        // What one account may keep: codes it was issued, workgroups it
        // owns, ids of items still to come it stores under, messages it
        // sent, results it saved and items it owns. A request that would
        // go past one is refused, as a limit of attempts is.
        int issuedAccessCodes = 100;
        int ownedWorkgroups = 200;
        int pendingItemIds = 1000;
        int sentMessages = 10000;
        int savedResults = 10000;
        int ownedItems = 100000;
        // What one account may keep in bytes: the title and content of one
        // message and of all it sent, the JSON text of one property (its
        // name and value) and of all of its properties but the wallpaper
        // (which its own route keeps, within the API's body cap), and its
        // stored files (under the items it owns and the ids still to come
        // it stores under; a replaced file counts its new size only).
        qint64 messageBytes = 64 * 1024;
        qint64 sentMessageBytes = 32LL * 1024 * 1024;
        qint64 propertyBytes = 4LL * 1024 * 1024;
        qint64 allPropertyBytes = 8LL * 1024 * 1024;
        qint64 storedBytes = 10LL * 1024 * 1024 * 1024;
        std::chrono::seconds sessionLifetime{12 * 3600};
        std::chrono::seconds codeLifetime{30 * 60};
        std::chrono::seconds signedUrlLifetime{3600};
        // Connections, on each port (taken when the server starts): how many
        // it holds in all and from one host (every loopback address is one),
        // how many of them one account keeps when room is made for others,
        // how long one may send and take nothing, how long a request's head
        // may take from the connection's start or the last answer on it, and
        // how fast a body must come once its grace is over.
        int connections = 512;
        int connectionsPerAddress = 128;
        int connectionsPerAccount = 16;
        std::chrono::seconds idleTimeout{60};
        std::chrono::seconds headTimeout{30};
        // Sign-ups: how many may be asked from one host and in all in the
        // window, counted before any password is derived. Every address of
        // 127.0.0.0/8 is one host for these and the failed sign-ins.
        int signUpsPerAddress = 20;
        int signUpsInAll = 60;
        int loginFailuresInAll = 100;
        // What one field of an account may hold: names (first, last, a
        // workgroup's), the user name (an e-mail address), the profile
        // picture (base64 text), the books left out of the defaults (how
        // many, each id's length), an access code's length.
        int nameCharacters = 256;
        int userNameCharacters = 254;
        qint64 profileImageBytes = 256 * 1024;
        int excludedDefaultBooks = 1000;
        int idCharacters = 256;
        int accessCodeCharacters = 64;
        // Stored-file URLs: the bytes of a key (its path and name), and how
        // many URLs one account may hold signed at once.
        qint64 storageKeyBytes = 1024;
        int signedUrlsPerAccount = 10000;
        // The metadata (JSON text) of one item and of all the items an
        // account owns.
        qint64 metadataBytes = 2LL * 1024 * 1024;
        qint64 allMetadataBytes = 128LL * 1024 * 1024;
        // The document preview: how long drawing a document's pages may
        // take from when it is asked (waiting for a place counts), and how
        // many documents are drawn at once. Past the time the page is
        // answered without its pictures.
        std::chrono::milliseconds previewTime{10000};
        int previewDrawings = 2;
        std::chrono::seconds bodyTimeout{30};
        qint64 bodyRate = 64 * 1024; // bytes a second
        // Bodies held in memory (all but stored files) while they arrive
        // and until answered, on both ports: in all, and of one account (or
        // of every request without one, together); one of at most 64 KB is
        // always taken.
        qint64 heldBodyBytes = 256LL * 1024 * 1024;
        qint64 heldBodyBytesPerAccount = 64LL * 1024 * 1024;
    };
    void setLimits(const Limits &limits);
    Limits limits() const;

    // ---- mail ----
    // This server sends no mail: what it would mail (verification codes,
    // reset requests) goes to the mailer, which the server program prints
    // and logs. None by default.
    using Mailer = std::function<void(const QString &to, const QString &text)>;
    void setMailer(Mailer mailer);

    // ---- extension ----
    void route(const QString &path, Handler handler);
    // A fixed reply for a path (any method), replacing its handler.
    void setReply(const QString &path, const Json &reply);

    // ---- users and logins ----
    QString addUser(const QString &userName, const QString &password, const QString &firstName = QStringLiteral("Test"),
                    const QString &lastName = QStringLiteral("User"));
    std::optional<User> user(const QString &userId) const;
    QList<User> users() const;
    void setUserDeleted(const QString &userName, bool deleted);
    // Changes the stored account of a user name (sign-in states: unverified,
    // must change its password, profile fields); false when there is none.
    bool editUser(const QString &userName, const std::function<void(User &)> &edit);
    // The user names of the password resets asked for, in order (the
    // latest 1,000).
    QStringList resetRequests() const;
    // The verification code last mailed to a user name (empty: none).
    QString verifyCodeOf(const QString &userName) const;
    // Mails a new verification code to a user name and returns it.
    QString issueVerifyCode(const QString &userName);
    // Every cookie issued so far becomes stale.
    void expireSessions();
    // A valid login cookie ("name=value") for a user, without a login request.
    QByteArray issueCookie(const QString &userId);
    // The number of live sessions of a user.
    int sessionCount(const QString &userId) const;
    static QByteArray cookieName() { return "FVXSESSION"; }
    Json userJson(const User &user) const;
    // Changes a stored user (whose id must exist).
    void putUser(const User &user);
    // A new password as kept at rest (salted PBKDF2-HMAC-SHA256 with its
    // iteration count), and its check: against the digest at the count it
    // was made with, or (an account made in memory) against the password
    // itself, in constant time either way.
    static constexpr int kRecommendedPasswordIterations = 600000;
    static QByteArray hashPassword(const QString &password, int iterations = kRecommendedPasswordIterations);
    static bool checkPassword(const User &user, const QString &password);
    // The PBKDF2 cost of passwords stored from now on (the recommended one
    // unless a test lowers it); a digest of another cost is made again at
    // this one on its account's next sign-in.
    void setPasswordIterations(int iterations);
    int passwordIterations() const;

    // ---- workgroups and invitations ----
    // A workgroup in its listing form ("workgroupId", "owner", "members", ...).
    void putWorkgroup(const Json &group);
    QList<Json> workgroups() const;
    void addInvitationCode(const QString &code);

    // ---- repository ----
    // The repository the item endpoints use: the server's own unless a test
    // installed another (SyncRepository::install).
    SyncRepository &repository() { return *_repo; }
    void setRepository(SyncRepository *repository);

    void putItem(const Item &item);
    std::optional<Item> item(const QString &uuid) const;
    QList<Item> items() const;

    // ---- question results ----
    // A saved result as "/api/saveQAEXResult" keeps it: the request body
    // ("bookId", "revisionId", "date", "overwritable", "resultId", "result":
    // base64 of the result record) with the account that saved it
    // ("userId"). putResult replaces a result of the same "resultId".
    void putResult(const Json &result);
    QList<Json> results() const;

    // ---- messages ----
    // A message in its stored form: the sent-message keys ("messageId",
    // "title", "content", "senderId", "senderUsername", "senderFirstName",
    // "senderLastName", "createdAt", "receivers") with "recipientIds" (the
    // user ids whose inbox holds it) and "senderDeleted" (gone from the
    // sender's box). putMessage replaces a message of the same id.
    void putMessage(const Json &message);
    QList<Json> messages() const;

    // ---- storage behind pre-signed URLs ----
    // A URL for one method on one key, valid for the signed-URL lifetime
    // (and only while the account it was made for, when named, exists).
    QString presign(const QString &key, const QByteArray &method, const QString &userId = QString());
    void putBlob(const QString &key, const QByteArray &bytes);
    std::optional<QByteArray> blob(const QString &key) const;
    static QString storageKey(const QString &filePath, const QString &fileName);

    // ---- faults ----
    void addFault(const QString &pathContains, const Fault &fault);
    void clearFaults();
    // Replies of the API are compressed with this encoding ("gzip", "deflate",
    // "br", or empty for none) when the client accepts it.
    void setReplyEncoding(const QByteArray &encoding);

    // ---- what was asked ----
    // The feedback texts received, oldest first (the last hundred).
    QStringList feedback() const;
    QList<Request> requests() const;
    QList<Request> requests(const QString &path) const;
    std::optional<Request> lastRequest(const QString &path) const;
    int requestCount(const QString &path) const;
    void clearRequests();
    // Keeps request bodies out of the record (large benchmarks).
    void setRecordBodies(bool record);
    // Keeps no record of requests at all (a long-running server program).
    void setRecordRequests(bool record);

    // The server's date form of now.
    static QString now();

    // A throw-away self-signed certificate for 127.0.0.1, made with openssl
    // in `folder`; false when openssl is missing or fails.
    static bool makeSelfSignedCertificate(const QString &folder, QSslCertificate *certificate, QSslKey *key);

    // Brotli encoding with stored (uncompressed) meta-blocks: a valid stream
    // for testing decoders without linking an encoder.
    static QByteArray brotliStored(const QByteArray &data);

private:
    using UserHandler = std::function<Reply(const Request &request, const QString &userId)>;
    // Which accounts a signed-in route serves: every one, or also those that
    // must still verify or change their password (only the routes that do so).
    enum class Serves { readyAccounts, accountsInSetUp };
    Handler signedIn(UserHandler handler, Serves serves = Serves::readyAccounts);
    // The refusal of an account that must still verify or change its
    // password, for a route that does neither.
    static std::optional<Reply> setUpRefusal(const User &user);
    // The reply of a successful sign-in: the user and a new session cookie.
    Reply loginReply(const User &user);
    void registerBuiltIns();
    void registerStoredFiles();
    // The sign-in and account endpoints with their account states.
    void registerAccountRoutes();
    void registerWorkgroups();
    // Sharing of books by name, group and access code, and the codes.
    void registerSharing();
    // The sharing record of an item as the owner sees it.
    Json sharingRecord(const SyncRepository::Item &item) const;
    // Points the repository's code look-up at this server's accounts.
    void linkHeldCodes();
    // Some account was issued this code or holds it.
    bool issuedCode(const QString &code) const;
    // Saving results, their summaries and their export.
    void registerResults();
    // The inbox, the sent box, sending and deleting from the sent box.
    void registerMessages();
    // "/gview": the page of a stored document behind one of this server's
    // storage URLs (the online document preview).
    void registerDocumentPreview();
    // A new message from `senderId` to the given user names and workgroup
    // ids, in its stored form; none with *refusal for an unknown receiver.
    std::optional<Json> composeMessage(const QString &senderId, const Json &body, QString *refusal);
    // The export's rows (a head row first) of one book's results saved
    // between two times (either may be invalid: no bound).
    QList<QList<QString>> resultRows(const QString &bookId, const QDateTime &from, const QDateTime &to,
                                     bool details) const;
    // The reply list of the workgroup listing for the user: the groups the
    // user owns, or (with "listJoined") those naming the user as a member;
    // members only with "listUsers", the shared books still in the
    // repository only with "listSharedBooks".
    Json workgroupListing(const QString &userId, const Json &body) const;
    Reply dispatch(const Request &request);
    // Runs `handle` (by default the request's handler) in a transaction of
    // its own, turning what it throws into the reply.
    Reply guardedDispatch(const Request &request, const Fault &fault, const std::function<Reply()> &handle = {});
    void persistUser(User &user);
    void persistItem(const QString &uuid);
    void rememberSession(const QByteArray &token, const QString &userId);
    static QByteArray sessionDigest(const QByteArray &token);
    // The digest of the request's login cookie, if it sends one.
    std::optional<QByteArray> requestSession(const Request &request) const;
    // Ends the sessions of a user but the one given.
    void endSessions(const QString &userId, const QByteArray &keep = QByteArray());
    void endSessionsWhere(const std::function<bool(const QByteArray &digest, const ServerStore::Session &)> &ends);
    User *userByName(const QString &userName);
    QString newUserId();
    // Password work, done off the serving thread: `given` checked against
    // `account`'s password (when there is an account), and a digest made at
    // the server's cost once the check passed (or when there is nothing to
    // check) of `fresh`, or of `given` when the account's digest has another
    // cost; none while passwords stay in memory (no state folder).
    struct PasswordWork {
        std::optional<User> account;
        QString given;
        QString fresh;
    };
    struct Derived {
        bool matches = false;
        QByteArray digest; // empty: none made
    };
    // The reply that does `work` on the worker pool, then `then` with what
    // it found back on the server's thread. An account whose password
    // changed meanwhile is checked again against the new one.
    Reply afterDeriving(PasswordWork work, std::function<Reply(const Derived &)> then);
    // A new password on an account: its digest when one was made, else the
    // password itself (kept in memory only).
    static void setPassword(User &user, const QString &password, const Derived &derived);
    // A new account of a sign-up (`body` gives its names), made ready by
    // `prepare` before it is kept; the account as kept.
    User &addAccount(const QString &userName, const QString &password, const Derived &derived, const Json &body,
                     const std::function<void(User &)> &prepare = {});
    // "/api/modifyUser"; a password change comes back here with `derived`
    // once the current password was checked off the serving thread.
    Reply modifyUser(const Request &request, const QString &userId, const std::optional<Derived> &derived);
    // Draws, keeps and mails a new code; the old one no longer verifies.
    QString mailVerifyCode(User &user);
    // The refusal when any key has used up its limit of attempts in the
    // window ({key, limit} pairs).
    std::optional<Reply> overLimit(std::initializer_list<std::pair<QString, int>> limits);
    void noteAttempt(std::initializer_list<QString> keys);
    // The refusal of a request that would keep more than an account may.
    static Reply overHolding(const QString &what);
    // The same for a size: "<what> too large".
    static Reply tooLarge(const QString &what);
    // The refusal of an upload of items whose metadata would pass the
    // caps of one item or of all an owner's items, or nothing.
    std::optional<Reply> metadataRefusal(const Json &body, const QString &userId) const;
    // Why a new account or password is refused, or nothing.
    std::optional<Reply> accountRuleRefusal(const QString &userName, const QString &password);
    // The refusal of account fields (names, profile picture, lists) past
    // what one account may hold, or nothing.
    std::optional<Reply> fieldRefusal(const Json &body) const;
    // The host a client's address counts as for the limits of attempts:
    // every loopback address is one.
    static QString hostOf(const QString &peer);
    // The pre-signed URLs an account holds now (those run out are dropped).
    int heldSignatures(const QString &userId);
    // What a request head alone decides: a refusal before the body is read.
    std::optional<Reply> refusalFromHead(const QByteArray &method, const QUrl &url, qint64 length);
    std::optional<Reply> storageRefusal(const QByteArray &method, const QUrl &url) const;
    // The refusal of an upload that would put the account its key belongs
    // to over its stored bytes, were the key's file `size` bytes.
    std::optional<Reply> storageQuotaRefusal(const QByteArray &method, const QUrl &url, qint64 size) const;
    // The account the item a storage key lies under belongs to: its owner,
    // or the account storing under an id still to come; empty when none.
    QString storageAccountOf(const QString &key) const;
    // Counts a stored file's new size (none: removed) for its account.
    void countStored(const QString &key, std::optional<qint64> size);
    // Counts every stored file again (a new state folder).
    void recountStored();
    // The bytes of a message's title and content, and the sum of those of
    // every message each account sent (by sender id), counted as they are
    // kept.
    static qint64 messageBytes(const Json &message);
    void countSentBytes();
    static QString storageKeyOf(const QUrl &url);
    void storeBlob(const QString &key, const QByteArray &bytes);
    std::optional<QByteArray> readBlob(const QString &key) const;
    // A stored file open on disk (a temporary copy when stored files are
    // kept in memory); none when there is none.
    std::shared_ptr<QFile> blobOnDisk(const QString &key) const;
    void removeBlob(const QString &key);
    QStringList blobKeys() const;
    QByteArray blobMd5(const QString &key) const;
    void storeBlobFile(const QString &key, SpooledBody &body);
    // What the ports ask: a request's head is in (admit its body or refuse
    // it), its body is whole (answer it).
    void judgeHead(const HttpPort::ExchangePtr &exchange);
    // The account a request acts for (empty: none); under _mutex.
    QString holderOf(const HttpPort::Exchange &exchange) const;
    void serveExchange(const HttpPort::ExchangePtr &exchange);
    // Serves a request as it came, with its faults; `respond` gets the
    // answer, now or later (a delay).
    void serve(const Request &request, const std::function<void(HttpPort::Answer)> &respond);
    // Hands a reply's off-thread work to the worker pool; `answer` gets the
    // reply its finishing gives, on this server's thread. A server destroyed
    // meanwhile answers nothing.
    void finishOffThread(Reply reply, const Request &request, const Fault &fault, std::function<void(Reply)> answer);
    Reply handleStorage(const Request &request, bool wrongEtag);
    std::optional<QString> sessionUser(const Request &request) const;
    std::optional<Fault> takeFault(const QString &path);
    // The answer as it goes out: encoded and cut as the fault asks.
    HttpPort::Answer answerOf(const Request &request, Reply reply, const Fault &fault);
    bool listenBoth();
    // "http://127.0.0.1:<port>" (https for the TLS variant).
    QString originOf(quint16 port) const;

    mutable std::recursive_mutex _mutex;
    quint16 _apiPort = 0;
    quint16 _storagePort = 0;
    bool _tls = false;
    QSslCertificate _certificate;
    QSslKey _key;
    std::unique_ptr<HttpPort> _api;
    std::unique_ptr<HttpPort> _storage;
    QMap<QString, Handler> _routes;
    QStringList _feedback;
    // Built-in routes that still have their own handler: their bodies must
    // be JSON when given.
    QSet<QString> _jsonRoutes;
    QMap<QString, Handler> _builtInRoutes;
    // The methods each built-in route answers (a route a test installs
    // answers any); another method is refused before the handler runs.
    QHash<QString, QList<QByteArray>> _methods;
    QMap<QString, User> _users; // by user id
    QHash<QByteArray, ServerStore::Session> _sessions; // by digest of the cookie value
    SyncRepository _ownRepo;
    SyncRepository *_repo = &_ownRepo;
    QMap<QString, Json> _workgroups; // by workgroup id
    QList<Json> _results; // saved question results, oldest first
    QList<Json> _messages; // in the order they were sent
    QHash<QString, qsizetype> _messageIndex; // position in _messages by message id
    QStringList _invitationCodes;
    QHash<QString, QByteArray> _blobs;
    StoredBytes _storedBytes;
    QHash<QString, qint64> _sentBytes; // by sender id
    std::unique_ptr<ServerStore> _store;
    bool _seeded = false;
    qint64 _maxApiBody = 16 * 1024 * 1024;
    qint64 _maxStorageBody = 1024LL * 1024 * 1024;
    struct Signature {
        QString key;
        QByteArray method;
        QString userId; // empty: made by the server itself
        QDateTime expires;
    };
    QHash<QString, Signature> _signatures; // by token
    Clock _clock;
    Limits _limits;
    AttemptLog _attempts;
    Mailer _mailer;
    QList<QPair<QString, Fault>> _faults;
    QByteArray _replyEncoding;
    QList<Request> _requests;
    bool _recordBodies = true;
    bool _recordRequests = true;
    int _nextUser = 1;
    QStringList _resetRequests;
    int _passwordIterations = kRecommendedPasswordIterations;
    // This server while it lives, for work finishing on the worker pool:
    // cleared (under its mutex) when the server goes.
    struct Liveness {
        std::mutex mutex;
        FolvanexServer *server = nullptr;
    };
    std::shared_ptr<Liveness> _liveness;
    // Where preview drawings run (at most previewDrawings at once); gone
    // first, once every drawing has seen the server go.
    QThreadPool _previewPool;
};

// Runs a FolvanexServer on a thread of its own, so a client on the calling
// thread is measured without the server's work (benchmarks, tools).
class ServerThread {
public:
    ServerThread();
    ~ServerThread();
    // Runs `setup` on the server's thread before it starts listening.
    bool start(const std::function<void(FolvanexServer &)> &setup = {});
    FolvanexServer &server() { return *_server; }
    // Runs `work` on the server's thread and waits for it.
    void run(const std::function<void(FolvanexServer &)> &work);

private:
    QThread _thread;
    FolvanexServer *_server = nullptr;
};
