// The local server fair to every account: a crafted document's preview
// holds no other request and ends without its pictures once its time is up;
// sign-ups and failed sign-ins are limited per name, per host (every
// loopback address is one) and in all, whatever address each comes from;
// and every field an account keeps has a cap, refused as the other limits
// are.

#include "support/crafted_pdf.h"
#include "support/raw_http.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "support/test_core.h"
#include "server/folvanex_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace server_fairness_test {

// ---------------------------------------------------------------- sockets

// A request from a chosen loopback address, answered in full (or not, in
// 15 s: status 0).
RawReply requestFrom(const QString &address, quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.bind(QHostAddress(address));
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(request);
    QByteArray data;
    RawReply reply;
    if (!waitUntil([&] {
            data += socket.readAll();
            const qsizetype end = data.indexOf("\r\n\r\n");
            if (end < 0)
                return false;
            static const QRegularExpression length(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
            const auto match = length.match(QString::fromLatin1(data.left(end)));
            return match.hasMatch() && data.size() - end - 4 >= match.captured(1).toLongLong();
        }, 15000))
        return reply;
    const qsizetype end = data.indexOf("\r\n\r\n");
    reply.status = data.left(data.indexOf("\r\n")).split(' ').value(1).toInt();
    reply.head = data.left(end);
    reply.bytes = data.mid(end + 4);
    reply.body = Json::parse(reply.bytes.toStdString(), nullptr, false);
    return reply;
}

QByteArray jsonPost(const QString &path, const QByteArray &cookie, const Json &body)
{
    const QByteArray bytes = QByteArray::fromStdString(body.dump());
    return postHead(path, cookie, bytes.size()) + bytes;
}

// ---------------------------------------------------------------- fixture

class ServerFairness : public ::testing::Test {
protected:
    inline static const QString kAnn = QStringLiteral("ann@example.com");
    inline static const QString kBob = QStringLiteral("bob@example.com");
    inline static const QString kPassword = QStringLiteral("password1");
    inline static const QString kTooMany = QStringLiteral("Too many attempts. Please try again later.");
    inline static const QString kBook = QStringLiteral("0B5C3D2E-1F4A-4B6C-8D7E-9F0A1B2C3D4E");

    void SetUp() override
    {
        server.setPasswordIterations(1000);
        ASSERT_TRUE(server.openStore(state.path()));
        server.setClock([this] { return now; });
        ASSERT_TRUE(server.start());
    }

    Json call(const QString &path, const QByteArray &cookie, const Json &body = Json::object())
    {
        return requestFrom(QStringLiteral("127.0.0.1"), server.port(), jsonPost(path, cookie, body)).body;
    }

    QByteArray previewRequest(const QString &key)
    {
        return "GET /gview?embedded=true&url=" + QUrl::toPercentEncoding(server.presign(key, "GET"))
            + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }

    // A limit of what one account keeps: `allowed` additions pass, the next
    // is refused with `refusal`.
    struct CapCase {
        const char *name;
        int allowed;
        std::function<Json(int)> add; // the i-th addition
        QString refusal;
    };
    static void expectRefusedPastCaps(const std::vector<CapCase> &cases)
    {
        for (const CapCase &c : cases) {
            for (int i = 0; i < c.allowed; ++i) {
                const Json added = c.add(i);
                EXPECT_EQ(replyCode(added), 200) << c.name << " " << i << ": " << added.dump().substr(0, 300);
            }
            const Json over = c.add(c.allowed);
            EXPECT_NE(replyCode(over), 200) << c.name << ": " << over.dump().substr(0, 300);
            EXPECT_EQ(replyMessage(over), c.refusal) << c.name;
        }
    }

    TempHome home;
    TestCore core;
    QTemporaryDir state;
    FolvanexServer server;
    QDateTime now = QDateTime(QDate(2030, 1, 7), QTime(9, 0), Qt::UTC);
};

} // namespace server_fairness_test

using namespace server_fairness_test;
using namespace CraftedPdf;

// A crafted PDF's preview is drawn off the serving thread: while it draws,
// another account's getUser is answered; once the preview's time is up the
// drawing is ended and the page comes without its pictures, saying so. The
// same for each crafted form of slow page, one after another.
TEST_F(ServerFairness, ACraftedPreviewHoldsNoOtherRequestAndEndsWithoutItsPictures)
{
    FolvanexServer::Limits limits;
    limits.previewTime = std::chrono::seconds(5);
    server.setLimits(limits);
    const QString bob = server.addUser(kBob, kPassword);
    const QByteArray bobCookie = server.issueCookie(bob);
    const QByteArray getUser = "GET /api/getUser HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + bobCookie + "\r\n\r\n";

    const struct {
        const char *name;
        QByteArray pdf;
    } crafted[] = {{"stroked lines", strokedLines()}, {"nested forms", nestedForms()}};
    for (const auto &c : crafted) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.pdf.size(), 64 * 1024);
        const QString key = kBook + QStringLiteral("_book/") + QString::fromLatin1(c.name).replace(' ', '-') + ".pdf";
        server.putBlob(key, c.pdf);
        server.clearRequests();

        QTcpSocket preview;
        preview.connectToHost(QHostAddress::LocalHost, server.port());
        preview.write(previewRequest(key));
        QByteArray page;
        ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/gview")) == 1; }, 15000));
        // The drawing is under way: Bob is answered before the preview is.
        const RawReply other = requestFrom(QStringLiteral("127.0.0.1"), server.port(), getUser);
        EXPECT_EQ(other.status, 200);
        EXPECT_EQ(replyCode(other.body), 200);
        page += preview.readAll();
        EXPECT_TRUE(page.isEmpty()) << page.left(200).toStdString();

        ASSERT_TRUE(waitUntil([&] {
            page += preview.readAll();
            return page.endsWith("</html>");
        }, 60000));
        EXPECT_TRUE(page.startsWith("HTTP/1.1 200"));
        EXPECT_FALSE(page.contains("<img")) << c.name;
        EXPECT_TRUE(page.contains("The pages of this document took too long to draw."));
    }

    // An ordinary PDF is still drawn, in the time it has by default.
    server.setLimits(FolvanexServer::Limits());
    const QString plain = kBook + QStringLiteral("_book/plain.pdf");
    server.putBlob(plain, fivePages("0 0 m 612 792 l S\n", ""));
    const RawReply shown = requestFrom(QStringLiteral("127.0.0.1"), server.port(), previewRequest(plain));
    EXPECT_EQ(shown.status, 200);
    EXPECT_EQ(shown.bytes.count("<img alt=\"\" src=\"data:image/png;base64,"), 5);
    EXPECT_FALSE(shown.bytes.contains("took too long"));
}

// Sign-ups are limited per host and in all, counted from when they are
// asked: sign-ups sent together make no more accounts than the limit, from
// any loopback address (all of them one host). One the rules refuse costs
// nothing of the allowance; the window's end gives it back.
TEST_F(ServerFairness, SignUpsAreLimitedPerHostAndInAll)
{
    struct LimitCase {
        const char *name;
        int perAddress;
        int inAll;
    };
    int names = 0;
    for (const LimitCase c : {LimitCase{"per host", 3, 100}, LimitCase{"in all", 100, 3}}) {
        SCOPED_TRACE(c.name);
        FolvanexServer::Limits limits;
        limits.signUpsPerAddress = c.perAddress;
        limits.signUpsInAll = c.inAll;
        server.setLimits(limits);
        const qsizetype before = server.users().size();

        // A name the rules refuse is no sign-up.
        EXPECT_EQ(replyMessage(call(QStringLiteral("/api/signup"), "",
                                    {{"userName", "not an address"}, {"password", toStd(kPassword)}})),
                  QStringLiteral("Invalid email address"));

        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        std::vector<QByteArray> answers(8);
        for (int i = 0; i < 8; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i)));
            socket->connectToHost(QHostAddress::LocalHost, server.port());
            socket->write(jsonPost(QStringLiteral("/api/signup"), "",
                                   {{"userName", toStd(QStringLiteral("new%1@example.com").arg(++names))},
                                    {"password", toStd(kPassword)}}));
            sockets.push_back(std::move(socket));
        }
        ASSERT_TRUE(waitUntil([&] {
            bool all = true;
            for (size_t i = 0; i < sockets.size(); ++i) {
                answers[i] += sockets[i]->readAll();
                all = all && answers[i].endsWith('}');
            }
            return all;
        }, 30000));
        int made = 0;
        int tooMany = 0;
        for (const QByteArray &answer : answers) {
            const Json body = Json::parse(answer.mid(answer.indexOf("\r\n\r\n") + 4).toStdString(), nullptr, false);
            made += replyCode(body) == 200 ? 1 : 0;
            tooMany += replyMessage(body) == kTooMany ? 1 : 0;
        }
        EXPECT_EQ(made, 3);
        EXPECT_EQ(tooMany, 5);
        EXPECT_EQ(server.users().size(), before + 3);
        EXPECT_EQ(replyMessage(call(QStringLiteral("/api/signup"), "",
                                    {{"userName", toStd(QStringLiteral("new%1@example.com").arg(++names))},
                                     {"password", toStd(kPassword)}})),
                  kTooMany);

        now = now.addSecs(limits.window.count() + 1);
        EXPECT_EQ(replyCode(call(QStringLiteral("/api/signup"), "",
                                 {{"userName", toStd(QStringLiteral("new%1@example.com").arg(++names))},
                                  {"password", toStd(kPassword)}})),
                  200);
        now = now.addSecs(limits.window.count() + 1);
    }
}

// Failed sign-ins for made-up names count per host (every loopback address
// is one) and in all: guesses from many addresses are derived only up to
// either limit, then answered at once. The rightful user's right password
// still signs in meanwhile, and a wrong one hears only "too many".
TEST_F(ServerFairness, FailedSignInsCountPerHostAndInAllFromAnyAddress)
{
    server.addUser(kAnn, kPassword);
    struct LimitCase {
        const char *name;
        int perAddress;
        int inAll;
    };
    int names = 0;
    for (const LimitCase c : {LimitCase{"per host", 3, 1000}, LimitCase{"in all", 1000, 3}}) {
        SCOPED_TRACE(c.name);
        FolvanexServer::Limits limits;
        limits.loginFailuresPerAddress = c.perAddress;
        limits.loginFailuresInAll = c.inAll;
        server.setLimits(limits);
        QStringList answers;
        for (int i = 0; i < 9; ++i) {
            const Json body{{"userName", toStd(QStringLiteral("made-up%1@example.com").arg(++names))},
                            {"password", "wrong-one"}};
            answers << replyMessage(
                requestFrom(QStringLiteral("127.0.0.%1").arg(2 + i), server.port(), jsonPost(QStringLiteral("/api/login"), "", body))
                    .body);
        }
        EXPECT_EQ(answers.count(QStringLiteral("Incorrect user name or password")), 3) << answers.join(", ").toStdString();
        EXPECT_EQ(answers.count(kTooMany), 6);

        EXPECT_FALSE(rawLogin(server.port(), kAnn, kPassword).isEmpty());
        EXPECT_EQ(replyMessage(call(QStringLiteral("/api/login"), "", {{"userName", toStd(kAnn)}, {"password", "wrong-one"}})),
                  kTooMany);
        EXPECT_FALSE(rawLogin(server.port(), kAnn, kPassword).isEmpty());
        now = now.addSecs(limits.window.count() + 1);
    }
}

// Every field an account keeps has a cap: its names and user name, its
// profile picture, the books it leaves out and the codes it holds, the
// names of the files it asks URLs for and how many URLs it holds, its
// items' metadata (each and in all) and its workgroups' names. Each is taken
// up to its cap and refused past it with "... too large" or "Too many ...".
TEST_F(ServerFairness, EveryFieldAnAccountKeepsIsCapped)
{
    FolvanexServer::Limits limits;
    limits.signedUrlsPerAccount = 3;
    limits.allMetadataBytes = 3 * 1024 * 1024;
    server.setLimits(limits);
    const QString ann = server.addUser(kAnn, kPassword);
    const QByteArray cookie = server.issueCookie(ann);
    server.repository().putBook(ann, Json{{"id", toStd(kBook)}});
    const std::string folder = toStd(kBook + QStringLiteral("_book"));
    // An address of exactly n characters.
    auto address = [](int n) { return std::string(size_t(n - 12), 'a') + "@example.com"; };
    // Metadata of exactly n bytes.
    auto metadata = [](qint64 n) { return R"({"title":")" + std::string(size_t(n - 12), 'm') + R"("})"; };
    auto item = [](int i) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toStdString(); };
    int signUps = 0;
    const std::vector<CapCase> cases{
        {"first name", 1,
         [&](int i) {
             return call(QStringLiteral("/api/signup"), "",
                         {{"userName", toStd(QStringLiteral("first%1@example.com").arg(++signUps))},
                          {"password", toStd(kPassword)},
                          {"firstName", std::string(size_t(limits.nameCharacters + i), 'f')}});
         },
         QStringLiteral("First name too large")},
        {"last name", 1,
         [&](int i) {
             return call(QStringLiteral("/api/modifyUser"), cookie, {{"lastName", std::string(size_t(limits.nameCharacters + i), 'l')}});
         },
         QStringLiteral("Last name too large")},
        {"user name", 1,
         [&](int i) {
             return call(QStringLiteral("/api/signup"), "",
                         {{"userName", address(limits.userNameCharacters + i)}, {"password", toStd(kPassword)}});
         },
         QStringLiteral("User name too large")},
        {"profile picture", 1,
         [&](int i) {
             return call(QStringLiteral("/api/modifyUser"), cookie,
                         {{"profileImage", std::string(size_t(limits.profileImageBytes + i), 'p')}});
         },
         QStringLiteral("Profile image too large")},
        {"books left out", 1,
         [&](int i) {
             return call(QStringLiteral("/api/modifyUser"), cookie,
                         {{"excludedDefaultBooks", Json(std::vector<std::string>(size_t(limits.excludedDefaultBooks + i), "b"))}});
         },
         QStringLiteral("Too many excluded books")},
        {"book id left out", 1,
         [&](int i) {
             return call(QStringLiteral("/api/modifyUser"), cookie,
                         {{"excludedDefaultBooks", Json::array({std::string(size_t(limits.idCharacters + i), 'b')})}});
         },
         QStringLiteral("Book id too large")},
        {"access code", 1,
         [&](int i) {
             return call(QStringLiteral("/api/modifyUser"), cookie,
                         {{"accessCodes", Json::array({std::string(size_t(limits.accessCodeCharacters + i), 'c')})}});
         },
         QStringLiteral("Access code too large")},
        {"file name", 1,
         [&](int i) {
             const size_t name = size_t(limits.storageKeyBytes) - folder.size() - 1 + size_t(i);
             return call(QStringLiteral("/api/getUploadRepositoryContentUrl"), cookie,
                         {{"filePath", folder}, {"fileName", std::string(name, 'n')}});
         },
         QStringLiteral("File name too large")},
        // One of the three signed URLs is the file name's above.
        {"signed URLs", 2,
         [&](int) {
             return call(QStringLiteral("/api/getDownloadRepositoryContentUrl"), cookie,
                         {{"filePath", folder}, {"fileName", "notes.txt"}});
         },
         QStringLiteral("Too many signed URLs")},
        {"item metadata", 1,
         [&](int i) {
             return call(QStringLiteral("/api/uploadRepositoryItem"), cookie,
                         {{"items", Json::array({Json{{"uuid", item(1)}, {"baseRevision", i == 0 ? 0 : 1},
                                                      {"metadata", metadata(limits.metadataBytes + i)}}})}});
         },
         QStringLiteral("Metadata too large")},
        // The first item keeps 2 MB (of 3 in all): a second of 512 KB fits,
        // a third of 600 KB does not.
        {"all items' metadata", 1,
         [&](int i) {
             return call(QStringLiteral("/api/uploadRepositoryItem"), cookie,
                         {{"items", Json::array({Json{{"uuid", item(2 + i)}, {"baseRevision", 0},
                                                      {"metadata", metadata((i == 0 ? 512 : 600) * 1024)}}})}});
         },
         QStringLiteral("All metadata too large")},
        {"workgroup name", 1,
         [&](int i) {
             return call(QStringLiteral("/api/createWorkgroupEx"), cookie,
                         {{"name", std::string(size_t(limits.nameCharacters + i), 'w')}});
         },
         QStringLiteral("Workgroup name too large")},
    };
    expectRefusedPastCaps(cases);
    // Signed URLs come back as theirs run out.
    now = now.addSecs(limits.signedUrlLifetime.count() + 1);
    EXPECT_EQ(replyCode(call(QStringLiteral("/api/getDownloadRepositoryContentUrl"), cookie,
                             {{"filePath", folder}, {"fileName", "notes.txt"}})),
              200);
    // What was refused was not kept.
    const FolvanexServer::User kept = *server.user(ann);
    EXPECT_EQ(kept.lastName.size(), limits.nameCharacters);
    EXPECT_EQ(kept.profileImage.value_or(QString()).size(), limits.profileImageBytes);
    EXPECT_EQ(server.repository().item(QString::fromStdString(item(1)))->metadata.size(), size_t(limits.metadataBytes));
    EXPECT_EQ(server.workgroups().size(), 1);
}
