#include "server/http_port.h"
#include "server/random_bytes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <microhttpd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <cerrno>
#include <cstring>
#include <unistd.h>

SpooledBody::~SpooledBody()
{
    if (!path.isEmpty())
        QFile::remove(path);
}

bool SpooledBody::sync() const
{
    // The data of a file is synced through any descriptor of it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool HttpPort::HeldBodies::take(const QString &holder, qint64 bytes)
{
    if (bytes <= small)
        return true;
    std::lock_guard lock(_mutex);
    qint64 &own = _byHolder[holder];
    if (_held + bytes > limit || own + bytes > perHolder) {
        if (own == 0)
            _byHolder.remove(holder);
        return false;
    }
    _held += bytes;
    own += bytes;
    return true;
}

void HttpPort::HeldBodies::give(const QString &holder, qint64 bytes)
{
    if (bytes <= small)
        return;
    std::lock_guard lock(_mutex);
    _held -= bytes;
    if ((_byHolder[holder] -= bytes) <= 0)
        _byHolder.remove(holder);
}

qint64 HttpPort::HeldBodies::held() const
{
    std::lock_guard lock(_mutex);
    return _held;
}

using Clock = std::chrono::steady_clock;

// What a connection may take for its head (its buffer in libmicrohttpd).
constexpr qsizetype kHeadBytes = 64 * 1024;

// A connection as the deadlines see it: waiting for a head since when, or
// reading a body since when and how much of it came; its host and the
// account its request acts for, when room is made; and its socket, to be
// shut when it is late or must make room (the port's thread then sees the
// connection end and closes it itself).
struct ConnectionWatch {
    int fd = -1;
    QString host;
    Clock::time_point since;
    bool awaitingHead = true;
    bool reading = false;
    QString holder;
    qint64 length = 0;
    std::atomic<qint64> received{0};
    bool cut = false;

    void shut()
    {
        if (!cut && fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        cut = true;
    }
};

struct HttpPort::Shared : std::enable_shared_from_this<HttpPort::Shared> {
    Host host;
    Settings settings;
    MHD_Daemon *daemon = nullptr;
    quint16 port = 0;
    // Guards what both threads touch: the connections' watches, which
    // exchanges are set aside, and whether the port is stopping.
    std::mutex mutex;
    std::set<ConnectionWatch *> watches;
    std::set<Exchange::State *> suspended;
    bool stopping = false;

    void post(std::function<void()> work) const
    {
        QMetaObject::invokeMethod(host.home, std::move(work), Qt::QueuedConnection);
    }
};

struct HttpPort::Exchange::State {
    enum class Phase { fresh, headless, judging, reading, serving, answered, sent, aborted };
    std::shared_ptr<HttpPort::Shared> shared;
    MHD_Connection *connection = nullptr;
    Phase phase = Phase::fresh;
    Answer answer;
    // The body being read.
    int spoolFd = -1;
    QString spoolPath;
    QCryptographicHash md5{QCryptographicHash::Md5};
    qint64 received = 0;
    bool failed = false;
    // The connection's watch: read on the port's thread while the request
    // is being read, and under the mutex while the connection is set aside.
    ConnectionWatch *watch = nullptr;
    // What the body holds of the bytes held in memory, until answered.
    qint64 held = 0;
    QString heldBy;

    ~State()
    {
        if (spoolFd >= 0)
            ::close(spoolFd);
        if (!spoolPath.isEmpty())
            QFile::remove(spoolPath);
        release();
    }

    void release()
    {
        if (held > 0)
            shared->settings.heldBodies->give(heldBy, held);
        held = 0;
    }

    // Sets the connection aside (on the port's thread, in a callback of it);
    // false when the port is stopping.
    bool suspend()
    {
        std::lock_guard lock(shared->mutex);
        if (shared->stopping)
            return false;
        shared->suspended.insert(this);
        MHD_suspend_connection(connection);
        return true;
    }

    // Takes the connection up again after `change` (on `home`'s thread);
    // nothing when it is no longer set aside (the port stopped).
    void resume(const std::function<void()> &change)
    {
        std::lock_guard lock(shared->mutex);
        if (shared->suspended.erase(this) == 0)
            return;
        change();
        MHD_resume_connection(connection);
    }
};

HttpPort::Exchange::Exchange(std::unique_ptr<State> state) : _state(std::move(state)) {}
HttpPort::Exchange::~Exchange() = default;

void HttpPort::Exchange::admit(const QString &spoolFolder)
{
    State &s = *_state;
    if (length == 0) {
        // Nothing to read: served at once, still set aside.
        s.phase = State::Phase::serving;
        s.shared->host.request(shared_from_this());
        return;
    }
    int fd = -1;
    QString path;
    if (spoolFolder.isEmpty()) {
        // Held in memory until answered: within the bytes all bodies, and
        // this account's, may hold.
        if (!s.shared->settings.heldBodies->take(holder, length)) {
            answer(s.shared->host.refusal(503, QStringLiteral("Server busy")));
            return;
        }
        s.held = length;
        s.heldBy = holder;
    } else {
        // A name nobody can guess or hold already.
        path = QDir(spoolFolder).filePath(QStringLiteral(".upload-") + QString::fromLatin1(randomHex(16)));
        fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            answer(s.shared->host.refusal(500, QStringLiteral("The upload could not be stored")));
            return;
        }
    }
    s.resume([&] {
        s.spoolFd = fd;
        s.spoolPath = path;
        s.phase = State::Phase::reading;
        fd = -1;
        // The body's deadline runs from now.
        if (ConnectionWatch *watch = s.watch) {
            watch->reading = true;
            watch->since = Clock::now();
            watch->holder = holder;
            watch->length = length;
            watch->received = 0;
        }
    });
    if (fd >= 0) {
        ::close(fd);
        QFile::remove(path);
    }
}

void HttpPort::Exchange::answer(Answer answer)
{
    State &s = *_state;
    // The body is no longer held once the request is answered.
    s.release();
    s.resume([&] {
        s.answer = std::move(answer);
        s.phase = State::Phase::answered;
    });
}

namespace {

using Exchange = HttpPort::Exchange;
using ExchangePtr = HttpPort::ExchangePtr;
using State = HttpPort::Exchange::State;

// A body from memory, cut as its answer asks.
struct BodySource {
    QByteArray body;
    qint64 sendable = 0; // what goes out before the cut
    HttpPort::Answer::Cut cut = HttpPort::Answer::Cut::none;
    ExchangePtr exchange; // kept while its connection may be set aside
};

ssize_t readBody(void *cls, uint64_t pos, char *buf, size_t max)
{
    auto *source = static_cast<BodySource *>(cls);
    if (qint64(pos) < source->sendable) {
        const size_t n = std::min<size_t>(max, size_t(source->sendable - qint64(pos)));
        memcpy(buf, source->body.constData() + pos, n);
        return ssize_t(n);
    }
    switch (source->cut) {
    case HttpPort::Answer::Cut::none:
    case HttpPort::Answer::Cut::noLength: return MHD_CONTENT_READER_END_OF_STREAM;
    case HttpPort::Answer::Cut::half: return MHD_CONTENT_READER_END_WITH_ERROR;
    case HttpPort::Answer::Cut::stall: {
        // Sends nothing more and stays open: set aside for good (until the
        // port stops, which ends it).
        State &state = source->exchange->state();
        if (state.phase == State::Phase::aborted || !state.suspend()) {
            state.phase = State::Phase::aborted;
            return MHD_CONTENT_READER_END_WITH_ERROR;
        }
        return 0;
    }
    }
    return MHD_CONTENT_READER_END_WITH_ERROR;
}

void freeBody(void *cls) { delete static_cast<BodySource *>(cls); }

MHD_Response *responseOf(HttpPort::Answer &answer, const ExchangePtr &exchange)
{
    using Cut = HttpPort::Answer::Cut;
    MHD_Response *response = nullptr;
    if (answer.file && answer.cut == Cut::none) {
        const int fd = ::dup(answer.file->handle());
        if (fd < 0)
            return nullptr;
        response = MHD_create_response_from_fd(size_t(answer.file->size()), fd);
        if (!response)
            ::close(fd);
    } else {
        auto *source = new BodySource;
        source->body = answer.file ? answer.file->readAll() : answer.body;
        source->cut = answer.cut;
        source->sendable = answer.cut == Cut::half || answer.cut == Cut::stall ? source->body.size() / 2 : source->body.size();
        source->exchange = exchange;
        const uint64_t size = answer.cut == Cut::noLength ? MHD_SIZE_UNKNOWN : uint64_t(source->body.size());
        response = MHD_create_response_from_callback(size, 64 * 1024, &readBody, source, &freeBody);
        if (!response) {
            delete source;
            return nullptr;
        }
        // No length: no chunks either; the body ends with the connection.
        if (answer.cut == Cut::noLength)
            MHD_set_response_options(response, MHD_RF_HTTP_1_0_COMPATIBLE_STRICT, MHD_RO_END);
    }
    for (const auto &[name, value] : answer.headers)
        MHD_add_response_header(response, name.constData(), value.constData());
    return response;
}

MHD_Result queue(MHD_Connection *connection, HttpPort::Answer answer, const ExchangePtr &exchange)
{
    if (answer.drop)
        return MHD_NO;
    MHD_Response *response = responseOf(answer, exchange);
    if (!response)
        return MHD_NO;
    const MHD_Result queued = MHD_queue_response(connection, unsigned(answer.status), response);
    MHD_destroy_response(response);
    return queued;
}

ConnectionWatch *watchOf(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<ConnectionWatch *>(info->socket_context) : nullptr;
}

void noteHead(HttpPort::Shared &shared, MHD_Connection *connection, bool awaiting)
{
    std::lock_guard lock(shared.mutex);
    if (ConnectionWatch *watch = watchOf(connection)) {
        watch->awaitingHead = awaiting;
        watch->reading = false;
        watch->holder.clear();
        watch->since = Clock::now();
    }
}

MHD_Result collectHeader(void *cls, MHD_ValueKind, const char *key, const char *value)
{
    static_cast<HttpPort::Headers *>(cls)->append(qMakePair(QByteArray(key), QByteArray(value ? value : "")));
    return MHD_YES;
}

struct RawHeader {
    const char *key;
    size_t keySize;
    const char *value;
    size_t valueSize;
};

MHD_Result collectRaw(void *cls, MHD_ValueKind, const char *key, size_t keySize, const char *value, size_t valueSize)
{
    static_cast<std::vector<RawHeader> *>(cls)->push_back({key, keySize, value, valueSize});
    return MHD_YES;
}

// Whether a header line of the head was folded onto the next (a line that
// begins with a space or a tab). libmicrohttpd takes such a line in without
// saying so, and gives that header's name and value from places other than
// the line it read: its value then no longer follows its name on one line.
// Every other header's value follows its name, past the colon and blanks.
bool headHasFoldedLine(MHD_Connection *connection)
{
    std::vector<RawHeader> raw;
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, &collectRaw, &raw);
    for (const RawHeader &header : raw) {
        if (!header.key || !header.value)
            return true;
        const char *nameEnd = header.key + header.keySize;
        // Both lie in the connection's buffer (kHeadBytes) when on one line.
        if (header.value <= nameEnd || header.value - header.key > kHeadBytes)
            return true;
        for (const char *c = nameEnd; c < header.value; ++c) {
            if (*c != ':' && *c != '\0' && *c != ' ' && *c != '\t')
                return true;
        }
    }
    return false;
}

// Takes in another piece of a body; false when it cannot be kept.
bool take(Exchange &exchange, const char *data, size_t size)
{
    State &s = exchange.state();
    s.received += qint64(size);
    if (s.watch)
        s.watch->received = s.received;
    if (s.failed)
        return false;
    if (s.spoolFd < 0) {
        exchange.body.append(data, qsizetype(size));
        return true;
    }
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(s.spoolFd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            s.failed = true;
            return false;
        }
        done += size_t(n);
    }
    s.md5.addData(QByteArrayView(data, qsizetype(size)));
    return true;
}

// The spooled body, whole; false when it could not be kept.
bool closeSpool(Exchange &exchange)
{
    State &s = exchange.state();
    if (s.spoolFd < 0)
        return !s.failed;
    const bool closed = ::close(s.spoolFd) == 0;
    s.spoolFd = -1;
    if (s.failed || !closed)
        return false;
    auto body = std::make_shared<SpooledBody>();
    body->path = s.spoolPath;
    body->size = s.received;
    body->md5 = s.md5.result().toHex();
    s.spoolPath.clear();
    exchange.spooled = std::move(body);
    return true;
}

MHD_Result onRequest(void *cls, MHD_Connection *connection, const char *, const char *method, const char *,
                     const char *data, size_t *size, void **context)
{
    auto *shared = static_cast<HttpPort::Shared *>(cls);
    auto *box = static_cast<ExchangePtr *>(*context);
    if (!box)
        return MHD_NO;
    const ExchangePtr exchange = *box;
    State &s = exchange->state();
    switch (s.phase) {
    case State::Phase::fresh: {
        s.connection = connection;
        s.watch = watchOf(connection);
        noteHead(*shared, connection, false);
        exchange->method = method;
        MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &exchange->headers);
        if (const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
            exchange->peer = QHostAddress(info->client_addr).toString();
        exchange->port = shared->port;
        // A coded body (no length to judge from the head), a length given
        // twice and a folded line are refused here.
        int lengths = 0;
        for (const auto &[name, value] : exchange->headers) {
            if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0)
                return queue(connection, shared->host.refusal(411, QStringLiteral("Length required")), exchange);
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                ++lengths;
        }
        if (lengths > 1)
            return queue(connection, shared->host.refusal(400, QStringLiteral("Bad Content-Length")), exchange);
        if (headHasFoldedLine(connection))
            return queue(connection, shared->host.refusal(400, QStringLiteral("Folded header line")), exchange);
        // The body's length is the one libmicrohttpd reads the body by (it
        // refused the head already when that is not plain digits).
        const char *declared = nullptr;
        size_t declaredSize = 0;
        if (MHD_lookup_connection_value_n(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH,
                                          strlen(MHD_HTTP_HEADER_CONTENT_LENGTH), &declared, &declaredSize)
                == MHD_YES
            && declared) {
            bool ok = false;
            exchange->length = QByteArray(declared, qsizetype(declaredSize)).toLongLong(&ok);
            if (!ok || exchange->length < 0)
                return queue(connection, shared->host.refusal(400, QStringLiteral("Bad Content-Length")), exchange);
        }
        // A request with no body is judged and answered once it is whole:
        // an answer given from the head alone ends the connection.
        if (exchange->length == 0) {
            s.phase = State::Phase::headless;
            return MHD_YES;
        }
        [[fallthrough]];
    }
    case State::Phase::headless: {
        s.phase = State::Phase::judging;
        if (!s.suspend())
            return MHD_NO;
        shared->post([shared, exchange] { shared->host.head(exchange); });
        return MHD_YES;
    }
    case State::Phase::reading:
        if (*size > 0) {
            take(*exchange, data, *size);
            *size = 0;
            return MHD_YES;
        }
        if (s.received < exchange->length)
            return MHD_YES;
        {
            std::lock_guard lock(shared->mutex);
            if (s.watch)
                s.watch->reading = false;
        }
        if (!closeSpool(*exchange)) {
            s.phase = State::Phase::sent;
            return queue(connection, shared->host.refusal(500, QStringLiteral("The upload could not be stored")), exchange);
        }
        s.phase = State::Phase::serving;
        if (!s.suspend())
            return MHD_NO;
        shared->post([shared, exchange] { shared->host.request(exchange); });
        return MHD_YES;
    case State::Phase::answered:
        s.phase = State::Phase::sent;
        return queue(connection, std::move(s.answer), exchange);
    case State::Phase::aborted: return MHD_NO;
    case State::Phase::judging:
    case State::Phase::serving:
    case State::Phase::sent: return MHD_YES;
    }
    return MHD_NO;
}

void *onUri(void *cls, const char *uri, MHD_Connection *)
{
    auto *shared = static_cast<HttpPort::Shared *>(cls);
    auto state = std::make_unique<State>();
    // The exchange may outlive the port on `home`'s queue, and so keeps
    // what it refers to.
    state->shared = shared->shared_from_this();
    auto exchange = std::make_shared<Exchange>(std::move(state));
    exchange->target = uri;
    return new ExchangePtr(std::move(exchange));
}

void onCompleted(void *cls, MHD_Connection *connection, void **context, MHD_RequestTerminationCode)
{
    delete static_cast<ExchangePtr *>(*context);
    *context = nullptr;
    // The next head is awaited from now on.
    noteHead(*static_cast<HttpPort::Shared *>(cls), connection, true);
}

// The host a connection comes from: every address of the loopback is one.
QString hostOf(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return {};
    const QHostAddress address(info->client_addr);
    if (address.isLoopback())
        return QStringLiteral("loopback");
    return address.toString();
}

// Makes room for a new connection when its host, or the port, holds more
// than it may: the connection that has waited longest for a head, or for
// the body of a request that acts for no account (or for one that holds
// more than its share), is closed; the new one itself when there is none.
void makeRoom(HttpPort::Shared &shared, ConnectionWatch *fresh)
{
    const HttpPort::Settings &settings = shared.settings;
    unsigned all = 0;
    unsigned fromHost = 0;
    QHash<QString, unsigned> byHolder;
    for (const ConnectionWatch *watch : shared.watches) {
        if (watch->cut)
            continue;
        ++all;
        fromHost += watch->host == fresh->host ? 1 : 0;
        if (watch->reading && !watch->holder.isEmpty())
            ++byHolder[watch->holder];
    }
    const bool hostFull = fromHost > settings.connectionsPerAddress;
    if (!hostFull && all <= settings.connections)
        return;
    ConnectionWatch *victim = nullptr;
    for (ConnectionWatch *watch : shared.watches) {
        if (watch == fresh || watch->cut || (hostFull && watch->host != fresh->host))
            continue;
        const bool idle = watch->awaitingHead;
        const bool anonymousBody = watch->reading
            && (watch->holder.isEmpty() || byHolder.value(watch->holder) > settings.connectionsPerAccount);
        if ((idle || anonymousBody) && (!victim || watch->since < victim->since))
            victim = watch;
    }
    (victim ? victim : fresh)->shut();
}

void onConnection(void *cls, MHD_Connection *connection, void **socketContext, MHD_ConnectionNotificationCode code)
{
    auto *shared = static_cast<HttpPort::Shared *>(cls);
    std::lock_guard lock(shared->mutex);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto *watch = new ConnectionWatch;
        if (const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
            watch->fd = info->connect_fd;
        watch->host = hostOf(connection);
        watch->since = Clock::now();
        shared->watches.insert(watch);
        *socketContext = watch;
        makeRoom(*shared, watch);
    } else {
        auto *watch = static_cast<ConnectionWatch *>(*socketContext);
        shared->watches.erase(watch);
        delete watch;
        *socketContext = nullptr;
    }
}

} // namespace

HttpPort::HttpPort(Host host, Settings settings) : _shared(std::make_shared<Shared>())
{
    _shared->host = std::move(host);
    _shared->settings = std::move(settings);
}

HttpPort::~HttpPort()
{
    if (!_shared->daemon)
        return;
    delete _watch;
    {
        // Every connection set aside is taken up again to end: the port
        // cannot stop while one is.
        std::lock_guard lock(_shared->mutex);
        _shared->stopping = true;
        for (State *state : _shared->suspended) {
            state->phase = State::Phase::aborted;
            MHD_resume_connection(state->connection);
        }
        _shared->suspended.clear();
    }
    MHD_stop_daemon(_shared->daemon);
    _shared->daemon = nullptr;
}

bool HttpPort::listen(quint16 port)
{
    const Settings &settings = _shared->settings;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool tls = !settings.certificate.isEmpty() && !settings.key.isEmpty();
    std::vector<MHD_OptionItem> options{
        {MHD_OPTION_SOCK_ADDR, 0, &address},
        {MHD_OPTION_URI_LOG_CALLBACK, intptr_t(&onUri), _shared.get()},
        {MHD_OPTION_NOTIFY_COMPLETED, intptr_t(&onCompleted), _shared.get()},
        {MHD_OPTION_NOTIFY_CONNECTION, intptr_t(&onConnection), _shared.get()},
        {MHD_OPTION_CONNECTION_TIMEOUT, intptr_t(settings.idleTimeout.count()), nullptr},
        // The limits in all and per host are kept by making room (above);
        // libmicrohttpd's own, a little higher, bounds the connections being
        // closed meanwhile.
        {MHD_OPTION_CONNECTION_LIMIT, intptr_t(settings.connections + settings.connections / 4 + 8), nullptr},
        // A head may take this much (a read buffer of the connection's).
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, intptr_t(kHeadBytes), nullptr},
        // Heads that could be read two ways (a folded line, a request with
        // no host) are refused rather than guessed at.
        {MHD_OPTION_STRICT_FOR_CLIENT, intptr_t(1), nullptr},
    };
    if (tls) {
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char *>(settings.certificate.constData())});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char *>(settings.key.constData())});
        // TLS 1.2 and later only: 1.0 and 1.1 have no cipher left that
        // stands.
        static const char priorities[] = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";
        options.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char *>(priorities)});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | (tls ? MHD_USE_TLS : 0);
    _shared->daemon = MHD_start_daemon(flags, port, nullptr, nullptr, &onRequest, _shared.get(), MHD_OPTION_ARRAY,
                                       options.data(), MHD_OPTION_END);
    if (!_shared->daemon)
        return false;
    const MHD_DaemonInfo *info = MHD_get_daemon_info(_shared->daemon, MHD_DAEMON_INFO_BIND_PORT);
    _port = info ? info->port : 0;
    _shared->port = _port;
    // A head or a body that does not come in time ends its connection: it
    // would otherwise be held a byte at a time, each byte starting the idle
    // timeout again.
    _watch = new QTimer(_shared->host.home);
    const auto shortest = std::min(settings.headTimeout, settings.bodyTimeout);
    _watch->setInterval(std::clamp<int>(int(shortest.count() * 1000 / 4), 100, 1000));
    QObject::connect(_watch, &QTimer::timeout, _watch, [shared = _shared.get()] {
        const Settings &settings = shared->settings;
        const auto now = Clock::now();
        std::lock_guard lock(shared->mutex);
        for (ConnectionWatch *watch : shared->watches) {
            if (watch->cut || watch->fd < 0)
                continue;
            if (watch->awaitingHead && watch->since <= now - settings.headTimeout) {
                watch->shut();
            } else if (watch->reading) {
                // What must have come by now: the whole of it, or as much as
                // the rate asks since the grace ran out.
                const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(now - watch->since - settings.bodyTimeout);
                const qint64 due = late.count() < 0 ? 0 : std::min(watch->length, qint64(late.count()) * settings.bodyRate / 1000 + 1);
                // A client that went while the request was set aside is seen
                // only at the next event on its socket, which may never come.
                char byte = 0;
                const ssize_t peeked = ::recv(watch->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
                const bool gone = watch->received < watch->length
                    && (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR));
                if (gone || watch->received < due)
                    watch->shut();
            }
        }
    });
    _watch->start();
    return _port != 0;
}
