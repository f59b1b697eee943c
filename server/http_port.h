#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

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

    struct Settings {
        std::chrono::seconds idleTimeout{60}; // a connection with nothing sent or taken
        std::chrono::seconds headTimeout{30}; // from a connection's start or last answer to the next whole head
        unsigned connections = 512;
        unsigned connectionsPerAddress = 128;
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
