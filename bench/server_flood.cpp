// Another client's requests to the local server while others flood it: four
// connections signing in with wrong passwords for new names one after
// another, 500 connections that send nothing, and four connections sending
// requests for a stored megabyte without ever reading the answers; the
// floods come from other loopback addresses (127.0.0.2-4), the client from
// 127.0.0.1. The server runs on a thread of its own with its state in a
// folder and passwords at their real cost. The figure is the median time of
// the client's 20 requests (a signed-in getUser on a fresh connection each);
// the slowest is printed beside it.
// Then the preview stall: four connections keep asking the preview of a PDF
// of a few kilobytes whose pages take minutes to draw (each answered without
// its pictures once the preview's time, 10 s, is up), while the client's
// getUser is timed again the same way.
//
// Then bodies that trickle: 512 connections (128 from 127.0.0.1, the rest
// from 127.0.0.2-4) each send a sign-in head and one byte of its body, then
// a byte every 20 s, and open again when closed, for 40 s; meanwhile the
// client's signed-in getUser goes out twice a second, each on a fresh
// connection from 127.0.0.1. Its median and slowest time are the figures.
//   bench_server_flood

#include "report.h"
#include "server/folvanex_server.h"
#include "support/crafted_pdf.h"
#include "support/run_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<QTcpSocket> connectFrom(const QString &address, quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->bind(QHostAddress(address));
    socket->connectToHost(QHostAddress::LocalHost, port);
    return socket;
}

QByteArray post(const QByteArray &path, const QByteArray &cookie, const QByteArray &body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nCookie: " + cookie
        + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// One connection signing in with a wrong password for a new name each time,
// the next as soon as the last is answered.
class WrongSignIns {
public:
    WrongSignIns(quint16 port, int index) : _port(port), _index(index) { next(); }
    int answered() const { return _answered; }

private:
    void next()
    {
        _socket = connectFrom(QStringLiteral("127.0.0.2"), _port);
        QObject::connect(_socket.get(), &QTcpSocket::readyRead, _socket.get(), [this] {
            _reply += _socket->readAll();
            if (!_reply.endsWith('}'))
                return;
            ++_answered;
            _reply.clear();
            _socket->write(request());
        });
        QObject::connect(_socket.get(), &QTcpSocket::disconnected, _socket.get(), [this] {
            QTimer::singleShot(0, &_context, [this] { next(); });
        });
        _socket->write(request());
    }

    QByteArray request()
    {
        const QByteArray name = "guess-" + QByteArray::number(_index) + "-" + QByteArray::number(++_sent) + "@example.com";
        return post("/api/login", "", R"({"userName":")" + name + R"(","password":"wrong-one"})");
    }

    quint16 _port;
    int _index;
    int _sent = 0;
    int _answered = 0;
    QByteArray _reply;
    // The next connection is made in its context: a flood that is gone
    // makes none (the socket goes first, and may say it disconnected).
    QObject _context;
    std::unique_ptr<QTcpSocket> _socket;
};

// One request on a fresh connection: its time until the whole answer, or a
// negative time when it was not answered.
double timedRequest(quint16 port, const QByteArray &request)
{
    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(request);
    QByteArray answer;
    static const QRegularExpression length(QStringLiteral("Content-Length: (\\d+)"));
    const bool done = waitUntil([&] {
        answer += socket.readAll();
        const qsizetype end = answer.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        const auto match = length.match(QString::fromLatin1(answer.left(end)));
        return match.hasMatch() && answer.size() - end - 4 >= match.captured(1).toLongLong();
    }, 60000);
    return done && answer.startsWith("HTTP/1.1 200") ? double(clock.nsecsElapsed()) / 1e6 : -1;
}

// The median and slowest of 20 timed requests, 100 ms apart, and how many
// went unanswered.
struct Timings {
    double median = 60000;
    double slowest = 0;
    int failed = 0;
};

Timings timeRequests(quint16 port, const QByteArray &request)
{
    std::vector<double> times;
    Timings timings;
    for (int i = 0; i < 20; ++i) {
        const double ms = timedRequest(port, request);
        if (ms < 0)
            ++timings.failed;
        else
            times.push_back(ms);
        waitUntil([] { return false; }, 100);
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        timings.median = times[times.size() / 2];
        timings.slowest = times.back();
    }
    return timings;
}

// One connection asking the preview of a document again as soon as the
// last page came.
class StalledPreviews {
public:
    StalledPreviews(quint16 port, QByteArray request) : _port(port), _request(std::move(request)) { next(); }
    int answered() const { return _answered; }

private:
    void next()
    {
        _socket = std::make_unique<QTcpSocket>();
        _socket->connectToHost(QHostAddress::LocalHost, _port);
        QObject::connect(_socket.get(), &QTcpSocket::readyRead, _socket.get(), [this] {
            _reply += _socket->readAll();
            if (!_reply.endsWith("</html>"))
                return;
            ++_answered;
            _reply.clear();
            _socket->write(_request);
        });
        QObject::connect(_socket.get(), &QTcpSocket::disconnected, _socket.get(), [this] {
            QTimer::singleShot(0, &_context, [this] { next(); });
        });
        _socket->write(_request);
    }

    quint16 _port;
    QByteArray _request;
    int _answered = 0;
    QByteArray _reply;
    // The next connection is made in its context: a flood that is gone
    // makes none (the socket goes first, and may say it disconnected).
    QObject _context;
    std::unique_ptr<QTcpSocket> _socket;
};

// Another session's getUser while previews of a crafted PDF stall.
bool previewStall(ServerThread &thread, quint16 port, const QByteArray &getUser)
{
    QByteArray preview;
    thread.run([&](FolvanexServer &server) {
        const QString owner = server.addUser(QStringLiteral("mallory@example.com"), QStringLiteral("password1"));
        const QString book = QStringLiteral("1C6D4E3F-2A5B-4C7D-9E8F-0A1B2C3D4E5F");
        server.repository().putBook(owner, Json{{"id", toStd(book)}});
        const QString key = book + QStringLiteral("_book/lines.pdf");
        server.putBlob(key, CraftedPdf::strokedLines());
        preview = "GET /gview?embedded=true&url=" + QUrl::toPercentEncoding(server.presign(key, "GET", owner))
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    });
    std::vector<std::unique_ptr<StalledPreviews>> previews;
    for (int i = 0; i < 4; ++i)
        previews.push_back(std::make_unique<StalledPreviews>(port, preview));
    // The drawings under way.
    waitUntil([] { return false; }, 1000);
    const Timings timings = timeRequests(port, getUser);
    int pages = 0;
    for (const auto &p : previews)
        pages += p->answered();
    std::printf("getUser during the preview stall: median %.1f ms, slowest %.1f ms, %d of 20 unanswered; "
                "preview pages answered meanwhile: %d\n",
                timings.median, timings.slowest, timings.failed, pages);
    benchreport::report(QStringLiteral("another client's getUser while previews of a crafted PDF stall (median of 20)"),
                        timings.median, QStringLiteral("ms"), benchreport::atMost(100), std::nullopt, timings.failed == 0);
    return timings.failed == 0;
}

// A connection that sends a sign-in head and one byte of its body, then a
// byte every 20 s; opened again whenever the server closes it.
class TricklingBody {
public:
    TricklingBody(quint16 port, const QString &address) : _port(port), _address(address) { open(); }
    int opened() const { return _opened; }

private:
    void open()
    {
        ++_opened;
        _socket = connectFrom(_address, _port);
        QObject::connect(_socket.get(), &QTcpSocket::disconnected, _socket.get(), [this] {
            QTimer::singleShot(0, &_context, [this] { open(); });
        });
        static const QByteArray body = R"({"userName":"ann@example.com","password":"password1"})";
        _socket->write(post("/api/login", "", body).chopped(body.size() - 1));
        _sent = 1;
        auto *drip = new QTimer(_socket.get());
        QObject::connect(drip, &QTimer::timeout, _socket.get(), [this] {
            if (_sent < body.size())
                _socket->write(body.mid(_sent++, 1));
        });
        drip->start(20000);
    }

    QObject _context;
    quint16 _port;
    QString _address;
    int _opened = 0;
    qsizetype _sent = 0;
    std::unique_ptr<QTcpSocket> _socket;
};

// The client's getUser while 512 connections trickle bodies for 40 s; the
// trickles run on a thread of their own, as another process would.
void trickledBodies(quint16 port, const QByteArray &getUser)
{
    QThread other;
    other.start();
    QObject home;
    home.moveToThread(&other);
    std::vector<std::unique_ptr<TricklingBody>> trickles;
    QMetaObject::invokeMethod(&home, [&] {
        for (int i = 0; i < 512; ++i)
            trickles.push_back(std::make_unique<TricklingBody>(port, QStringLiteral("127.0.0.%1").arg(i < 128 ? 1 : 2 + i % 3)));
    }, Qt::BlockingQueuedConnection);
    waitUntil([] { return false; }, 1000);
    std::vector<double> times;
    int failed = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 40000) {
        const double ms = timedRequest(port, getUser);
        if (ms < 0)
            ++failed;
        else
            times.push_back(ms);
        waitUntil([] { return false; }, 500);
    }
    int opened = 0;
    QMetaObject::invokeMethod(&home, [&] {
        for (const auto &t : trickles)
            opened += t->opened();
        trickles.clear();
    }, Qt::BlockingQueuedConnection);
    other.quit();
    other.wait();
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 60000 : times[times.size() / 2];
    std::printf("getUser while 512 connections trickle sign-in bodies for 40 s: median %.1f ms, slowest %.1f ms, "
                "%d of %zu unanswered; trickling connections opened: %d\n",
                median, times.empty() ? 0.0 : times.back(), failed, times.size() + size_t(failed), opened);
    benchreport::report(QStringLiteral("another client's getUser while 512 connections trickle bodies (median over 40 s)"),
                        median, QStringLiteral("ms"), benchreport::atMost(100), std::nullopt, failed == 0);
    benchreport::report(QStringLiteral("another client's slowest getUser while 512 connections trickle bodies"),
                        times.empty() ? 60000 : times.back(), QStringLiteral("ms"), benchreport::atMost(100), std::nullopt,
                        failed == 0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir state;
    ServerThread thread;
    bool opened = false;
    if (!thread.start([&](FolvanexServer &server) {
            opened = server.openStore(state.path());
            server.setRecordRequests(false);
        })
        || !opened) {
        std::fputs("the server did not start\n", stderr);
        return 1;
    }
    quint16 port = 0;
    QByteArray cookie;
    QByteArray pipelined;
    thread.run([&](FolvanexServer &server) {
        const QString ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("password1"));
        cookie = server.issueCookie(ann);
        const QString key = QStringLiteral("0B5C3D2E-1F4A-4B6C-8D7E-9F0A1B2C3D4E_book/large.bin");
        server.repository().putBook(ann, Json{{"id", "0B5C3D2E-1F4A-4B6C-8D7E-9F0A1B2C3D4E"}});
        server.putBlob(key, QByteArray(1024 * 1024, 'l'));
        const QUrl url(server.presign(key, "GET", ann));
        pipelined = "GET " + url.path(QUrl::FullyEncoded).toLatin1() + '?' + url.query(QUrl::FullyEncoded).toLatin1()
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        port = server.port();
    });
    const QByteArray getUser = "GET /api/getUser HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie + "\r\n\r\n";
    const double quiet = timedRequest(port, getUser);

    std::vector<std::unique_ptr<WrongSignIns>> signIns;
    for (int i = 0; i < 4; ++i)
        signIns.push_back(std::make_unique<WrongSignIns>(port, i));
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 500; ++i)
        idle.push_back(connectFrom(QStringLiteral("127.0.0.3"), port));
    std::vector<std::unique_ptr<QTcpSocket>> unread;
    for (int i = 0; i < 4; ++i) {
        unread.push_back(connectFrom(QStringLiteral("127.0.0.4"), port));
        unread.back()->setReadBufferSize(64 * 1024);
        unread.back()->write(pipelined.repeated(int(4 * 1024 * 1024 / pipelined.size())));
    }
    // The floods under way.
    waitUntil([] { return false; }, 2000);

    const Timings timings = timeRequests(port, getUser);
    const double median = timings.median;
    const int failed = timings.failed;
    int signInsAnswered = 0;
    for (const auto &s : signIns)
        signInsAnswered += s->answered();
    int idleOpen = 0;
    for (const auto &socket : idle)
        idleOpen += socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    std::printf("getUser alone: %.1f ms; during the floods: median %.1f ms, slowest %.1f ms, %d of 20 unanswered\n",
                quiet, median, timings.slowest, failed);
    std::printf("wrong sign-ins answered meanwhile: %d; idle connections still open: %d of 500\n", signInsAnswered,
                idleOpen);
    benchreport::report(QStringLiteral("another client's getUser during sign-in, idle and pipelined floods (median of 20)"),
                        median, QStringLiteral("ms"), benchreport::atMost(100), std::nullopt, failed == 0);
    signIns.clear();
    idle.clear();
    unread.clear();

    previewStall(thread, port, getUser);
    // What the floods left closes first.
    waitUntil([] { return false; }, 1000);

    trickledBodies(port, getUser);
    return 0;
}
