// Password derivations against the local server's other clients: sign-ins,
// sign-ups and password changes derive on a small worker pool, so a flood of
// failed sign-ins never holds up another client's request; guesses sent
// together meet the same limits as guesses sent one by one; past the
// address's limit a made-up name costs no derivation; and a server that goes
// while a derivation runs is left safely.

#include "support/raw_http.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "server/folvanex_server.h"

#include "support/test_core.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A request on a connection of its own, its answer read as it arrives.
class InFlight {
public:
    InFlight(quint16 port, const QByteArray &request)
    {
        _socket.connectToHost(QHostAddress::LocalHost, port);
        _socket.waitForConnected(5000);
        _socket.write(request);
    }

    // The whole answer is in: a head and a complete JSON envelope.
    bool answered()
    {
        // Whatever the server has already written is taken first.
        if (_socket.bytesAvailable() == 0)
            _socket.waitForReadyRead(10);
        _data += _socket.readAll();
        const qsizetype end = _data.indexOf("\r\n\r\n");
        return end >= 0 && Json::accept(_data.mid(end + 4).toStdString());
    }

    Json body() const { return Json::parse(_data.mid(_data.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false); }

private:
    QTcpSocket _socket;
    QByteArray _data;
};

using Flights = std::vector<std::unique_ptr<InFlight>>;

int answeredCount(Flights &flights)
{
    return int(std::count_if(flights.begin(), flights.end(), [](const auto &flight) { return flight->answered(); }));
}

class PasswordDerivation : public ::testing::Test {
protected:
    inline static const QString kAnn = QStringLiteral("ann@example.com");
    inline static const QString kPassword = QStringLiteral("password1");
    inline static const QString kWrong = QStringLiteral("Incorrect user name or password");
    inline static const QString kTooMany = QStringLiteral("Too many attempts. Please try again later.");

    void SetUp() override
    {
        server.setPasswordIterations(1000);
        ASSERT_TRUE(server.openStore(state.path()));
        ASSERT_TRUE(server.start());
    }

    static QByteArray request(const QString &path, const QByteArray &cookie, const Json &body)
    {
        const QByteArray text = QByteArray::fromStdString(body.dump());
        return postHead(path, cookie, text.size()) + text;
    }

    static QByteArray loginRequest(const QString &userName, const QString &password)
    {
        return request(QStringLiteral("/api/login"), "", Json{{"userName", toStd(userName)}, {"password", toStd(password)}});
    }

    // Sends every request at once, each on its own connection.
    Flights sendAll(const QList<QByteArray> &requests)
    {
        Flights flights;
        for (const QByteArray &each : requests)
            flights.push_back(std::make_unique<InFlight>(server.port(), each));
        return flights;
    }

    // Sign-ins with made-up names and wrong passwords.
    QList<QByteArray> guesses(int count)
    {
        QList<QByteArray> list;
        for (int i = 0; i < count; ++i)
            list << loginRequest(QStringLiteral("made-up%1@example.com").arg(++_names), QStringLiteral("wrong-one"));
        return list;
    }

    // Waits until the server has taken `count` requests to `path`.
    bool taken(const QString &path, int count)
    {
        return waitUntil([&] { return server.requestCount(path) >= count; }, 30000);
    }

    TempHome home;
    TestCore core;
    QTemporaryDir state;
    FolvanexServer server;

private:
    int _names = 0;
};

} // namespace

// Failed sign-ins with new names on several connections wait their turn on
// the worker pool: another client's request sent after all of them is
// answered while they are still being derived, and each is still answered
// as a wrong password.
TEST_F(PasswordDerivation, AFloodOfFailedSignInsHoldsUpNoOtherRequest)
{
    const QByteArray cookie = server.issueCookie(server.addUser(kAnn, kPassword));
    server.setPasswordIterations(300000);
    const int floods = 12;
    Flights flood = sendAll(guesses(floods));
    ASSERT_TRUE(taken(QStringLiteral("/api/login"), floods));

    InFlight getUser(server.port(), request(QStringLiteral("/api/getUser"), cookie, Json::object()));
    ASSERT_TRUE(waitUntil([&] { return getUser.answered(); }, 60000));
    EXPECT_EQ(replyCode(getUser.body()), 200);
    EXPECT_LT(answeredCount(flood), floods);

    ASSERT_TRUE(waitUntil([&] { return answeredCount(flood) == floods; }, 120000));
    for (const auto &flight : flood)
        EXPECT_EQ(replyMessage(flight->body()), kWrong);
}

// Once the address has used up its failed sign-ins, a made-up name is
// refused at once: its answer does not wait behind the derivations that
// fill the pool (two sign-ins to an account whose digest is costly).
TEST_F(PasswordDerivation, PastTheAddressLimitAMadeUpNameIsRefusedWithoutDeriving)
{
    FolvanexServer::Limits limits;
    limits.loginFailuresPerAddress = 3;
    server.setLimits(limits);
    FolvanexServer::User costly;
    costly.userId = QStringLiteral("00000000-0000-4000-8000-000000000077");
    costly.userName = QStringLiteral("costly@example.com");
    costly.passwordHash = "pbkdf2-sha256$3000000$00112233445566778899aabbccddeeff$" + QByteArray(64, 'a');
    server.putUser(costly);
    for (const QByteArray &guess : guesses(limits.loginFailuresPerAddress)) {
        InFlight failed(server.port(), guess);
        ASSERT_TRUE(waitUntil([&] { return failed.answered(); }, 30000));
        EXPECT_EQ(replyMessage(failed.body()), kWrong);
    }

    Flights slow = sendAll({loginRequest(costly.userName, kPassword), loginRequest(costly.userName, kPassword)});
    ASSERT_TRUE(taken(QStringLiteral("/api/login"), limits.loginFailuresPerAddress + 2));
    InFlight refused(server.port(), guesses(1).first());
    ASSERT_TRUE(waitUntil([&] { return refused.answered(); }, 60000));
    EXPECT_EQ(replyMessage(refused.body()), kTooMany);
    EXPECT_EQ(answeredCount(slow), 0);
    ASSERT_TRUE(waitUntil([&] { return answeredCount(slow) == 2; }, 120000));
}

// Guesses sent together count as they are asked, not as they finish: of
// ten wrong passwords for one account at once, five are checked and the
// rest hear "too many", and then so does the right one. Two sign-ups for
// one name at once make one account.
TEST_F(PasswordDerivation, RequestsSentTogetherMeetTheLimitsAndRulesOfRequestsSentInTurn)
{
    server.addUser(kAnn, kPassword);
    QList<QByteArray> wrong;
    for (int i = 0; i < 10; ++i)
        wrong << loginRequest(kAnn, QStringLiteral("wrong-%1").arg(i));
    Flights guessed = sendAll(wrong);
    ASSERT_TRUE(waitUntil([&] { return answeredCount(guessed) == 10; }, 60000));
    QStringList messages;
    for (const auto &flight : guessed)
        messages << replyMessage(flight->body());
    EXPECT_EQ(messages.count(kWrong), server.limits().loginFailuresPerAccount) << messages.join(u'|').toStdString();
    EXPECT_EQ(messages.count(kTooMany), 10 - server.limits().loginFailuresPerAccount);
    InFlight right(server.port(), loginRequest(kAnn, kPassword));
    ASSERT_TRUE(waitUntil([&] { return right.answered(); }, 30000));
    EXPECT_EQ(replyMessage(right.body()), kTooMany);

    const Json signUp{{"userName", "new@example.com"}, {"password", toStd(kPassword)}};
    Flights signUps = sendAll({request(QStringLiteral("/api/signup"), "", signUp), request(QStringLiteral("/api/signup"), "", signUp)});
    ASSERT_TRUE(waitUntil([&] { return answeredCount(signUps) == 2; }, 60000));
    QList<int> codes{replyCode(signUps[0]->body()), replyCode(signUps[1]->body())};
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (QList<int>{200, 500}));
    const QList<FolvanexServer::User> users = server.users();
    EXPECT_EQ(std::count_if(users.begin(), users.end(),
                            [](const FolvanexServer::User &user) { return user.userName == QStringLiteral("new@example.com"); }),
              1);
}

// A server that goes while a sign-in is derived for it leaves the work to
// finish on its own: nothing of the gone server is touched, and the pool
// serves the next server.
TEST_F(PasswordDerivation, AServerGoneWhileDerivingIsLeftSafely)
{
    const int cost = 300000;
    QTemporaryDir otherState;
    auto gone = std::make_unique<FolvanexServer>();
    gone->setPasswordIterations(cost);
    ASSERT_TRUE(gone->openStore(otherState.path()));
    ASSERT_TRUE(gone->start());
    InFlight pending(gone->port(), loginRequest(QStringLiteral("made-up@example.com"), QStringLiteral("wrong-one")));
    ASSERT_TRUE(waitUntil([&] { return gone->requestCount(QStringLiteral("/api/login")) == 1; }, 30000));
    gone.reset();
    // A derivation of the same cost made here meanwhile, and as long again:
    // by then the gone server's has finished too.
    QElapsedTimer derivation;
    derivation.start();
    FolvanexServer::hashPassword(kPassword, cost);
    waitUntil([] { return false; }, int(derivation.elapsed()) + 200);

    server.addUser(kAnn, kPassword);
    InFlight next(server.port(), loginRequest(kAnn, kPassword));
    ASSERT_TRUE(waitUntil([&] { return next.answered(); }, 60000));
    EXPECT_EQ(replyCode(next.body()), 200);
    EXPECT_FALSE(pending.answered());
}
