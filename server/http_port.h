#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QHash>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

class QFile;
class QObject;
class QTimer;

// A request body written to a file while it arrived. The file goes with
// the last copy of this, unless whoever keeps it moved it away and cleared
// `path`.
struct SpooledBody {
    QString path;
    qint64 size = 0;
    QByteArray md5; // hex
    SpooledBody() = default;
    SpooledBody(const SpooledBody &) = delete;
    SpooledBody &operator=(const SpooledBody &) = delete;
    ~SpooledBody();
    // Puts what was written on disk; false when it cannot be.
    bool sync() const;
};

// One listening port of the local server, served by libmicrohttpd: it does
// every connection's reading and writing on a thread of its own (timeouts,
// connection limits in all and per address, TLS), while whatever decides a
// request runs on the thread of `home`, the object that owns the port. A
// request goes there twice: once its head is in (`Host::head`: admit its body
// or answer at once, so a refused body is never read), and once its body is
// whole (`Host::request`: answer). Until it is answered the connection is set
// aside, neither read nor written, and the next request on it is read only
// once the answer has gone out; neither thread ever waits for the other.
class HttpPort {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct Answer {
        bool drop = false; // the connection closes without an answer
        int status = 200;
        Headers headers; // the content type among them
        QByteArray body;
        // Sent instead of `body`, read from its descriptor as the connection
        // takes it.
        std::shared_ptr<QFile> file;
        // How the body goes out: whole; half of it and the connection closed
        // (the full length announced); half of it and then nothing more, the
        // connection kept open; or with no length, ending with the connection.
        enum class Cut { none, half, stall, noLength } cut = Cut::none;
    };

    // One request, from its head to its answer. The fields are filled on
    // the port's thread before `home` sees the request and only read there.
    class Exchange : public std::enable_shared_from_this<Exchange> {
    public:
        QByteArray method;
        QByteArray target; // as sent
        Headers headers; // as sent, in order
        QString peer; // the client's address
        quint16 port = 0; // the port it came to
        qint64 length = 0; // the declared body length
        QUrl url; // what `home` made of the target (kept for it)
        // The account the request acts for (its session's, or its signed
        // URL's), set by `home` before it admits the body; empty: none. Its
        // connection is kept when others make room, and its body counts
        // against that account's share of what is held in memory.
        QString holder;
        // The body once whole: in memory, or (admitted with a spool folder)
        // in a file.
        QByteArray body;
        std::shared_ptr<SpooledBody> spooled;

        // From `home`'s thread, each at most once: reads the body (into a new
        // file in `spoolFolder` as it arrives, or into memory when that is
        // empty), then calls Host::request; or answers (at once, from the
        // head: the body is never read and the connection closes after).
        void admit(const QString &spoolFolder);
        void answer(Answer answer);

        struct State;
        explicit Exchange(std::unique_ptr<State> state);
        ~Exchange();
        State &state() { return *_state; }

    private:
        std::unique_ptr<State> _state;
    };
    using ExchangePtr = std::shared_ptr<Exchange>;

    struct Host {
        QObject *home = nullptr;
        std::function<void(const ExchangePtr &)> head;
        std::function<void(const ExchangePtr &)> request;
        // The answer to a request whose head the port refuses itself.
        std::function<Answer(int status, const QString &message)> refusal;
    };

    // The bytes of bodies held in memory while they arrive and until they
    // are answered, shared by the ports of one server. A body of at most
    // `small` is always taken (the connection count bounds those); a larger
    // one only while all of them stay within `limit` and those of its
    // account (or of every request without one, together) within
    // `perHolder`; past that it is refused from its head.
    class HeldBodies {
    public:
        qint64 small = 64 * 1024;
        qint64 limit = 256LL * 1024 * 1024;
        qint64 perHolder = 64LL * 1024 * 1024;
        bool take(const QString &holder, qint64 bytes);
        void give(const QString &holder, qint64 bytes);
        qint64 held() const;

    private:
        mutable std::mutex _mutex;
        qint64 _held = 0;
        QHash<QString, qint64> _byHolder;
    };

    struct Settings {
        std::chrono::seconds idleTimeout{60}; // a connection with nothing sent or taken
        std::chrono::seconds headTimeout{30}; // from a connection's start or last answer to the next whole head
        // A body must come at `bodyRate` bytes a second on average once
        // `bodyTimeout` has passed since its head (a small one: whole by
        // then), however slowly it trickles in.
        std::chrono::seconds bodyTimeout{30};
        qint64 bodyRate = 64 * 1024;
        // In all, and from one host (every address of the loopback is one
        // host: any local process may take any of them). Past either, the
        // connection that waited longest for a head, or for a body of a
        // request without an account, is closed to make room; the
        // connections of an account are kept, up to `connectionsPerAccount`.
        unsigned connections = 512;
        unsigned connectionsPerAddress = 128;
        unsigned connectionsPerAccount = 16;
        std::shared_ptr<HeldBodies> heldBodies = std::make_shared<HeldBodies>();
        // PEM; both set: TLS.
        QByteArray certificate;
        QByteArray key;
    };

    HttpPort(Host host, Settings settings);
    ~HttpPort();
    HttpPort(const HttpPort &) = delete;
    HttpPort &operator=(const HttpPort &) = delete;

    // Listens on 127.0.0.1 (port 0: any free one); false when it cannot.
    bool listen(quint16 port);
    quint16 port() const { return _port; }

    struct Shared;

private:
    std::shared_ptr<Shared> _shared;
    quint16 _port = 0;
    QTimer *_watch = nullptr;
};
