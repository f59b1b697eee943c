// The folvanex-server program as the program meets it: started as a process
// with a state folder, signed in to through ApiService, synchronised with,
// killed and started again.

#include "support/http_test_env.h"
#include "support/raw_http.h"
#include "support/run_task.h"
#include "support/local_books.h"
#include "support/temp_home.h"
#include "support/transfer_idle.h"
#include "server/folvanex_server.h"

#include "net/records/book_request_bean.h"
#include "account/managed_user_group.h"
#include "account/user_bean.h"
#include "books/book_folder_tree.h"
#include "account/current_user.h"
#include "sqlite/db_batch.h"
#include "books/store/sqlite_service.h"
#include "net/api_service.h"
#include "net/download_layer.h"
#include "net/http_service.h"
#include "net/transfer_queue.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "account/record_context.h"
#include "books/sections.h"
#include "sync/synchronization_service.h"
#include "base/format_util.h"
#include "base/loading_manager.h"
#include "base/workers/md5_queue_manager.h"
#include "support/test_core.h"

#include <QCryptographicHash>
#include <QImage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace {

// One run of the server program over a state folder.
class ServerProcess {
public:
    explicit ServerProcess(const QString &folder) : _folder(folder) {}
    // Runs also when a failed ASSERT leaves a test early, so no server outlives its test. The
    // tests declare the state folder before the server, so the process has ended before the folder
    // is removed.
    ~ServerProcess() { kill(); }

    // Starts it and waits for its address; the printed text is kept.
    bool start(bool seed = true)
    {
        // One object is started more than once over the same folder. If the old text stayed, the
        // wait below would match the address line of the previous run at once, and password()
        // would search stale credentials.
        _output.clear();
        _url.clear();
        // Passwords at a test's cost: every sign-in here would otherwise
        // take a second.
        QStringList args{QStringLiteral("--data"), _folder, QStringLiteral("--password-iterations"), QStringLiteral("1000")};
        // A restart with the default argument passes the flag again over a folder that is already
        // filled. The first test relies on this adding no second set of demo books.
        if (seed)
            args << QStringLiteral("--seed");
        // Standard output and error output come through one channel, so readAll() gets both and a
        // failed start can show the complete text through output().
        _process.setProcessChannelMode(QProcess::MergedChannels);
        _process.start(QStringLiteral(FOLVANEX_SERVER_EXE), args);
        if (!_process.waitForStarted(10000))
            return false;
        // MultilineOption lets ^ and $ match at line breaks, so the address line is found amid
        // other output. The port may be any number and is taken from the text. Being static, the
        // expression is built once and the lambda needs no capture for it.
        static const QRegularExpression listening(QStringLiteral("^Listening on (http://127\\.0\\.0\\.1:\\d+)$"),
                                                  QRegularExpression::MultilineOption);
        // The wait also ends when the process has exited, so a server that fails at once does not
        // cost the full 60 seconds. That is why the address is tested again after the wait: an
        // early exit without an address gives false.
        return waitUntil(
            [this] {
                // Output arrives in pieces and a line may be split between two reads, so each
                // piece is appended and the match runs over the whole text. Nothing reads the
                // process after start() has returned, so output() and password() know only what
                // was printed up to then.
                _output += QString::fromUtf8(_process.readAll());
                const auto match = listening.match(_output);
                if (match.hasMatch())
                    _url = match.captured(1);
                return !_url.isEmpty() || _process.state() == QProcess::NotRunning;
            },
            60000) && !_url.isEmpty();
    }
    // Ends it as a crash would: no chance to write anything more.
    void kill()
    {
        // The check makes a second call harmless, as when the destructor follows an explicit
        // kill(). Waiting for the end matters for a restart: the old process must be gone before a
        // new one opens the same folder.
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(10000);
        }
    }
    bool running() const { return _process.state() == QProcess::Running; }
    const QString &url() const { return _url; }
    const QString &output() const { return _output; }
    // A demo password from the printed credentials.
    QString password(const QString &userName) const
    {
        const QRegularExpression line(QRegularExpression::escape(userName) + QStringLiteral("\\s+password (\\S+)"));
        return line.match(_output).captured(1);
    }

private:
    QString _folder;
    QProcess _process;
    QString _output;
    QString _url;
};

const QString kAnn = QStringLiteral("ann@demo.folvanex.test");

// A program signed in to the server process: its own home folder and books.db.
class ProgramSide {
public:
    ProgramSide() { reset(); }
    // Running transfers are waited for before the reset, while _core still exists: members are
    // destroyed only after this body has finished.
    ~ProgramSide()
    {
        settle();
        reset();
    }

    static void reset()
    {
        connectDirectly();
    }

    // Returns false when the login gives no user or a user without an id. Otherwise the user is
    // put into the test core and the local database before any synchronisation, so call this
    // before runSync(), userId() or newBookWithFile().
    bool signIn(const QString &base, const QString &userName, const QString &password)
    {
        UserBean::Args args;
        args.userName = userName;
        args.password = password;
        const auto user = runTask(ApiService::_getInstance().login(base, UserBean(args), false));
        if (!user || !user->userId)
            return false;
        _user = *user;
        _core.user = *user;
        _core.userId = *user->userId;
        runTask(SQLIteService::getInstance().insertUser(*user));
        // Both waits are shortened for the tests. They are set on the shared service instance, the
        // same one that runSync() uses, so they hold for the later runs.
        sync().chunkPause = std::chrono::milliseconds(0);
        sync().officeRetryDelay = std::chrono::milliseconds(20);
        return true;
    }

    SynchronizationService &sync() { return SynchronizationService::getInstance(); }
    QString userId() const { return _user.userId.value_or(QString()); }

    void settle() { settleTransfers(30000, 50); }
    // Waits for the transfers after the synchronisation task itself, so that a caller can look at
    // files on disk or kill the server straight afterwards.
    void runSync()
    {
        runTask(sync().synchronizeWithServer());
        settle();
    }

    std::vector<BookPtr> books() { return runTask(SQLIteService::getInstance().getBookBeans()); }

    // Every live book the server lists for the user, by uuid, with how often
    // it is listed (published question books are not books of the store).
    std::map<QString, int> serverListing()
    {
        // Counts are kept instead of a plain set, because a set would hide a book listed twice;
        // listed() checks them. A missing deleted flag counts as live and a missing metatype as 1,
        // so incomplete entries are kept. A failed request is reported and gives an empty map.
        std::map<QString, int> found;
        const auto items = runTask(ApiService::_getInstance().getAllBooksOptimized(BookRequestBean(), userId()));
        EXPECT_TRUE(items.has_value());
        if (items)
            for (const ResponseBookBean &item : *items)
                if (!item.deleted.value_or(false) && item.metatype.value_or(1) != 2)
                    found[item.uuid.value_or(QString())] += 1;
        return found;
    }

    void storeLocal(const BookPtr &book) { storeBookLocally(book); }

    // A new local book with one section holding one file, marked changed.
    BookPtr newBookWithFile(const QString &title, const QByteArray &content)
    {
        Book::Args args;
        args.title = title;
        args.userId = userId();
        BookPtr book = Book::create(args);
        // The signed-in user is both the user and the owner of the book, so signIn() must have
        // succeeded first.
        book->ownerId = userId();
        book->sections = std::vector<SectionsPtr>{};
        Sections::Args sectionArgs;
        // The objects are built from the outside in, because the section needs the id of the book,
        // and the path and the item need the ids of both.
        sectionArgs.bookId = book->id;
        sectionArgs.title = QStringLiteral("Section");
        sectionArgs.manualOrder = 0;
        SectionsPtr section = Sections::create(sectionArgs);
        section->status = 1;
        book->sections->push_back(section);
        // One id serves the attachment path, the file and its item. The three have to agree, or
        // the stored item would point at a folder other than the one written below.
        const QString id = FormatUtil::getUUID();
        const QString path = *BookFolderTree::attachmentPath(*book->id, *section->id, id);
        File::Args fileArgs;
        fileArgs.id = id;
        fileArgs.attachmentPath = path;
        fileArgs.originalFileName = QStringLiteral("note.txt");
        fileArgs.bookId = book->id;
        fileArgs.sectionId = section->id;
        fileArgs.title = QStringLiteral("note.txt");
        // Marks the content as not yet on the server. The first test later checks that a
        // synchronisation has stored it there.
        fileArgs.isUploaded = false;
        Attachments::Args itemArgs;
        itemArgs.id = id;
        itemArgs.bookId = book->id;
        itemArgs.sectionId = section->id;
        itemArgs.file = File::create(fileArgs);
        itemArgs.manualOrder = 0;
        AttachmentsPtr item = Attachments::create(itemArgs);
        item->status = 1;
        section->attachments.push_back(item);
        // The content is on disk before the book is stored, so the database never names a file
        // that does not exist yet. The folder is made first because QFile::open() does not create
        // missing folders.
        const QString local = *BookFolderTree::filePath(path, QStringLiteral("note.txt"));
        QDir().mkpath(QFileInfo(local).absolutePath());
        QFile f(local);
        // The written size is compared because write() may return fewer bytes than asked, or -1.
        // An exception is used since ASSERT macros cannot be used in a function that returns a
        // value.
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            throw std::runtime_error("cannot write the item file");
        f.close();
        storeLocal(book);
        return book;
    }

private:
    TestCore _core;
    UserBean _user;
};

// The local books by id, failing on an id seen twice.
std::map<QString, QString> byId(const std::vector<BookPtr> &books)
{
    // emplace() leaves an existing entry alone and returns false in second, which is how a
    // repeated id is noticed. The map is still returned, so the caller's own comparisons run as
    // well.
    std::map<QString, QString> out;
    for (const BookPtr &book : books)
        EXPECT_TRUE(out.emplace(*book->id, book->title()).second) << "book twice: " << book->title().toStdString();
    return out;
}

std::set<QString> keys(const std::map<QString, QString> &map)
{
    std::set<QString> out;
    for (const auto &[key, value] : map)
        out.insert(key);
    return out;
}

std::set<QString> listed(const std::map<QString, int> &listing)
{
    // A uuid counted twice fails the check but still enters the set, so the comparison of the sets
    // goes on and shows separately whether a book is missing or extra.
    std::set<QString> out;
    for (const auto &[uuid, count] : listing) {
        EXPECT_EQ(count, 1) << "listed " << count << " times: " << uuid.toStdString();
        out.insert(uuid);
    }
    return out;
}

} // namespace

// The first synchronisation fixes the set of ids that both sides must hold. One book is then added
// locally and sent, the server is killed and restarted, and after two more runs both sides must
// hold that set plus exactly the new id.
TEST(ServerProgram, ASynchronisationAcrossAKilledAndRestartedServerLosesAndDuplicatesNothing)
{
    TempHome home;
    QTemporaryDir state;
    ServerProcess server(state.path());
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    EXPECT_TRUE(server.output().contains(QStringLiteral("not a product server")));
    const QString password = server.password(kAnn);
    ASSERT_FALSE(password.isEmpty()) << server.output().toStdString();

    ProgramSide program;
    ASSERT_TRUE(program.signIn(server.url(), kAnn, password));
    program.runSync();

    // The demo books, the two shared ones included, arrived with their files.
    const auto first = byId(program.books());
    std::set<QString> titles;
    for (const auto &[id, title] : first)
        titles.insert(title);
    // Only the presence of these titles is asked here. The exact set is compared by id with the
    // listing of the server further down.
    for (const char *title : {"Product Guide", "Training", "Travel Journal", "Recipes", "Team Handbook (read only)",
                              "Shared Notes (editable)"})
        EXPECT_TRUE(titles.count(QString::fromUtf8(title))) << title;
    // One book has a picture of its own as cover; the rest show built-in ones.
    int ownPictures = 0;
    for (const BookPtr &book : program.books()) {
        if (book->coverUpdateTime)
            ++ownPictures;
        else
            EXPECT_TRUE(book->defaultCover && book->defaultCover->startsWith(QStringLiteral("DefaultCover")))
                << book->title().toStdString();
    }
    EXPECT_EQ(ownPictures, 1);
    // The travel journal is a map of the town: an area on each section, its
    // picture downloaded into the book folder.
    for (const BookPtr &book : program.books()) {
        // The title check above makes sure that this loop does meet the book; otherwise it would
        // pass without checking anything.
        if (book->title() != QStringLiteral("Travel Journal"))
            continue;
        ASSERT_TRUE(book->mapView.has_value());
        EXPECT_EQ(book->mapView->items.size(), book->sections->size());
        for (const MapViewItem &area : book->mapView->items)
            EXPECT_TRUE(std::any_of(book->sections->begin(), book->sections->end(),
                                    [&](const SectionsPtr &s) { return s->id == area.sectionId; }));
        const auto picture = BookFolderTree::mapViewPicturePath(*book->id, book->mapView->mapViewFileName);
        ASSERT_TRUE(picture);
        // A QImage that could not be loaded has width 0, so the condition stays false until the
        // picture can be read from disk.
        EXPECT_TRUE(waitUntil([&] { return QImage(*picture).width() == 1200; }, 10000));
    }
    // Workgroup tabs: Ann's own group with two of her books, and Bob's, which
    // she joined, with the two books he shares with her; the group she is
    // only invited to lists her as "inviting".
    const auto own = runTask(ApiService::_getInstance().getManagedUserGroups(false, false, true, false));
    ASSERT_TRUE(own && own->size() == 1u);
    EXPECT_EQ(own->front().sharedBooks.size(), 2);
    const auto joined = runTask(ApiService::_getInstance().getManagedUserGroups(true, true, true, false));
    ASSERT_TRUE(joined);
    // Maps Ann's state in a group to the books shared there. Two groups with the same state would
    // overwrite each other, so the size of 2 asserted below also shows that the states differ.
    std::map<QString, QStringList> sharedByState;
    for (const ManagedUserGroup &group : *joined)
        for (const ManagedUser &m : group.members)
            if (m.userName == kAnn)
                sharedByState[m.state.value_or(QString())] = group.sharedBooks;
    ASSERT_EQ(sharedByState.size(), 2u);
    QStringList sharedTitles;
    // If there is no accepted group, operator[] gives an empty list and the comparison below
    // fails. first.at() throws if a shared book did not arrive with the first synchronisation. The
    // titles are compared in order.
    for (const QString &id : sharedByState[QStringLiteral("accepted")])
        sharedTitles << first.at(id);
    EXPECT_EQ(sharedTitles, (QStringList{"Team Handbook (read only)", "Shared Notes (editable)"}));
    EXPECT_TRUE(sharedByState.count(QStringLiteral("inviting")));
    EXPECT_EQ(listed(program.serverListing()), keys(first));
    for (const BookPtr &book : program.books()) {
        if (book->title() != QStringLiteral("Product Guide"))
            continue;
        EXPECT_EQ(book->permission, 15);
        // The counts show that the checks inside the loops really ran: without any file or link,
        // those checks would be skipped unnoticed.
        int files = 0;
        int links = 0;
        for (const auto &section : *book->sections) {
            // The web link points at a page of this server.
            if (section->webUrl) {
                ++links;
                // The slash closes the port number. Without it an address ending in :808 would
                // also accept a link to :8080.
                EXPECT_TRUE(section->webUrl->startsWith(server.url() + QLatin1Char('/'))) << section->webUrl->toStdString();
            }
            for (const auto &item : section->attachments)
                if (item->file) {
                    ++files;
                    EXPECT_TRUE(QFileInfo::exists(*BookFolderTree::filePath(*item->file->attachmentPath,
                                                                            *item->file->originalFileName)))
                        << item->file->originalFileName->toStdString();
                }
        }
        EXPECT_EQ(files, 8);
        EXPECT_EQ(links, 1);
    }

    // A book made here goes up; the server is killed right after answering.
    const QByteArray note("written on the client before the crash\n");
    const BookPtr mine = program.newBookWithFile(QStringLiteral("Made here"), note);
    program.runSync();
    server.kill();

    // The new address is not handed to the program, so the calls below depend on the server coming
    // back at the address used for signIn().
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    // The same login still holds: sessions are part of the kept state.
    EXPECT_TRUE(runTask(ApiService::_getInstance().getUser()).has_value());
    // The second run starts from what the first one left. A book wrongly sent or fetched again
    // would show up as a duplicate or an extra id below.
    program.runSync();
    program.runSync();

    const auto after = byId(program.books());
    auto expected = keys(first);
    expected.insert(*mine->id);
    EXPECT_EQ(keys(after), expected);
    EXPECT_EQ(listed(program.serverListing()), expected);
    // The file of the new book is stored with the content sent.
    const auto stored = runTask(ApiService::_getInstance().getFileMap(BookFolderTree::bookFolderName(*mine->id)));
    ASSERT_EQ(stored.size(), 1);
    // The value kept for a stored file is its MD5 as 32 hex digits inside double quotes, so
    // equality here means equal content and not just an existing file.
    EXPECT_EQ(stored.first(),
              QStringLiteral("\"%1\"").arg(QString::fromLatin1(QCryptographicHash::hash(note, QCryptographicHash::Md5).toHex())));
}

TEST(ServerProgram, BadRequestsGetTheErrorEnvelopeAndTheServerGoesOn)
{
    TempHome home;
    QTemporaryDir state;
    ServerProcess server(state.path());
    ASSERT_TRUE(server.start()) << server.output().toStdString();
    const quint16 port = quint16(QUrl(server.url()).port());

    // A login cookie for the requests that need one.
    const QByteArray login = QByteArray::fromStdString(
        Json{{"userName", toStd(kAnn)}, {"password", toStd(server.password(kAnn))}}.dump());
    // This login is sent by hand because the cookie stands in the headers, while the other
    // requests here need only the status and the body of a RawReply.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(postHead(QStringLiteral("/api/login"), "", login.size()) + login);
    QByteArray answer;
    // The answer may come in several pieces, so reading goes on until the end of the head and a
    // closing brace have been seen. A timeout is not checked here; the missing cookie then fails
    // below with the received text.
    waitUntil([&] { answer += socket.readAll(); return answer.contains("\r\n\r\n") && answer.contains("}"); });
    // Header names ignore case, hence (?i). The capture stops at the first semicolon, so
    // "Set-Cookie: a=b; Path=/" gives "a=b", the form in which it is sent back.
    static const QRegularExpression setCookie(QStringLiteral("(?i)set-cookie:\\s*([^;\\r\\n]+)"));
    const QByteArray cookie = setCookie.match(QString::fromLatin1(answer)).captured(1).toLatin1();
    ASSERT_FALSE(cookie.isEmpty()) << answer.toStdString();
    // Neither the password nor the login cookie is kept in clear at rest.
    for (const QFileInfo &file : QDir(state.path()).entryInfoList(QDir::Files)) {
        if (file.fileName() == QLatin1String("demo-credentials.txt"))
            continue;
        QFile f(file.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains(server.password(kAnn).toUtf8())) << file.fileName().toStdString();
        // Only the part after the equals sign is searched for: of "a=b" just "b". The name of the
        // cookie may appear in a file without failing the test.
        EXPECT_FALSE(bytes.contains(cookie.mid(cookie.indexOf('=') + 1))) << file.fileName().toStdString();
    }
    // The user who must change the password is told so, and the change holds.
    const QString carol = QStringLiteral("carol@demo.folvanex.test");
    const QByteArray carolLogin = QByteArray::fromStdString(
        Json{{"userName", toStd(carol)}, {"password", toStd(server.password(carol))}}.dump());
    const RawReply first = rawRequest(port, postHead(QStringLiteral("/api/login"), "", carolLogin.size()), carolLogin);
    // value() gives 0 when the code is missing. The ASSERT stops the test before the next line
    // reaches into a response that a refused login might not have.
    ASSERT_EQ(first.body.value("code", 0), 200);
    EXPECT_EQ(first.body["response"][0]["pwNeedsChanged"], true);

    struct Case {
        const char *name;
        QString path;
        QByteArray body;
        int code; // the envelope's code
    };
    // Every case is sent with a valid cookie, so the expected code is the answer to the body or
    // route and not to a missing login.
    const Case cases[] = {
        {"malformed JSON", QStringLiteral("/api/uploadRepositoryItem"), "{\"items\": [", 400},
        {"items not a list", QStringLiteral("/api/uploadRepositoryItem"), R"({"items": "all"})", 400},
        {"uuid not a text", QStringLiteral("/api/uploadRepositoryItem"), R"({"items": [{"uuid": 5}]})", 400},
        {"revision not a number", QStringLiteral("/api/uploadRepositoryItem"),
         R"({"items": [{"uuid": "A", "baseRevision": "1", "metadata": "{}"}]})", 400},
        {"metadata not a document", QStringLiteral("/api/uploadRepositoryItem"),
         R"({"items": [{"uuid": "A", "metadata": "[1]"}]})", 400},
        {"since not a text", QStringLiteral("/api/downloadRepositoryItem"), R"({"since": 12})", 400},
        {"uuids not texts", QStringLiteral("/api/downloadRepositoryItem"), R"({"uuids": [1, 2]})", 400},
        {"body not an object", QStringLiteral("/api/downloadRepositoryItem"), "[]", 400},
        {"user name not a text", QStringLiteral("/api/login"), R"({"userName": ["x"], "password": {}})", 500},
        {"property not an object", QStringLiteral("/api/modifyProperty"), R"({"property": "x"})", 400},
        {"wallpaper not a text", QStringLiteral("/api/uploadWallpaper"), R"({"image": 5})", 400},
        {"content URL without a name", QStringLiteral("/api/getUploadRepositoryContentUrl"), "[]", 400},
        {"unknown route", QStringLiteral("/api/noSuchThing"), "{}", 404},
    };
    for (const Case &c : cases) {
        const RawReply reply = rawRequest(port, postHead(c.path, cookie, c.body.size()), c.body);
        // value() throws on JSON that is not an object, so this has to stop the test first.
        ASSERT_TRUE(reply.body.is_object()) << c.name;
        EXPECT_EQ(reply.body.value("code", 0), c.code) << c.name;
        EXPECT_TRUE(reply.body.contains("message") && reply.body.contains("date")) << c.name;
    }

    // A body over the cap is refused from its head, before it is sent.
    const RawReply huge = rawRequest(port, postHead(QStringLiteral("/api/uploadRepositoryItem"), cookie, 64LL << 20),
                                     QByteArray(1024, 'x'));
    // The head announces 64 << 20 = 67108864 bytes but only 1024 follow. An answer can come only
    // if the server does not wait for the rest.
    EXPECT_EQ(huge.status, 413);
    EXPECT_EQ(huge.body.value("code", 0), 413);
    // A body of unknown length is refused too.
    const RawReply chunked = rawRequest(
        port,
        "POST /api/uploadRepositoryItem HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\nCookie: " + cookie
            + "\r\n\r\n",
        "5\r\nhello\r\n0\r\n\r\n");
    // The chunked body is well formed, five bytes and a closing empty chunk, so the refusal is
    // about the missing length alone.
    EXPECT_EQ(chunked.status, 411);

    // The page of the demo web link is served.
    EXPECT_EQ(rawRequest(port, "GET /demo/welcome.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", {}).status, 200);

    // Nothing was changed by the refused uploads, and the server still answers.
    ASSERT_TRUE(server.running());
    // "A" is the uuid that two of the refused uploads carried. An empty response to an accepted
    // request shows that neither left an item behind.
    const QByteArray listing = R"({"uuids": ["A"]})";
    const RawReply after = rawRequest(port, postHead(QStringLiteral("/api/downloadRepositoryItem"), cookie, listing.size()), listing);
    EXPECT_EQ(after.body.value("code", 0), 200);
    EXPECT_EQ(after.body.value("response", Json::array()).size(), 0u);
}

// The server runs as an object inside the test here, so users, cookies, books and blobs can be set
// up and inspected directly. The same four requests are made by Bob before and after he gets a
// read share.
TEST(ServerProgram, StoredFilesOfAnItemAreForThoseWhoMayReadOrEditIt)
{
    FolvanexServer server;
    ASSERT_TRUE(server.start());
    const QString ann = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    const QString bob = server.addUser(QStringLiteral("bob@example.com"), QStringLiteral("pw"));
    const QByteArray annCookie = server.issueCookie(ann);
    const QByteArray bobCookie = server.issueCookie(bob);
    Json book{{"id", "BOOK"}, {"title", "Ann's"}};
    server.repository().putBook(ann, book);
    // The path starts with the id of the book, "BOOK". The share on that id made further down is
    // what changes the answers for this file.
    const QString key = FolvanexServer::storageKey(QStringLiteral("BOOK_book/S_section/F_file/"), QStringLiteral("a.txt"));
    server.putBlob(key, "content");

    const QByteArray file = R"({"filePath": "BOOK_book/S_section/F_file/", "fileName": "a.txt"})";
    const QByteArray folder = R"({"filePath": "BOOK_book"})";
    auto code = [&](const char *path, const QByteArray &cookie, const QByteArray &body) {
        return rawRequest(server.port(), postHead(QString::fromLatin1(path), cookie, body.size()), body).body.value("code", 0);
    };
    struct Case {
        const char *path;
        // A reference, so file and folder must outlive the table; both are locals declared before
        // it.
        const QByteArray &body;
        int stranger; // Bob with no share
        int reader; // Bob with a read share
    };
    // A read share opens the download address and the listing only. Getting an upload address and
    // deleting stay at 403.
    const Case cases[] = {
        {"/api/getDownloadRepositoryContentUrl", file, 403, 200},
        {"/api/getUploadRepositoryContentUrl", file, 403, 403},
        {"/api/listRepositoryContents", folder, 403, 200},
        {"/api/deleteRepositoryContent", file, 403, 403},
    };
    for (const Case &c : cases)
        EXPECT_EQ(code(c.path, bobCookie, c.body), c.stranger) << c.path;
    server.repository().share(QStringLiteral("BOOK"), bob, SyncRepository::kRead);
    for (const Case &c : cases)
        EXPECT_EQ(code(c.path, bobCookie, c.body), c.reader) << c.path;
    // A 403 alone would not prove that nothing happened, so the blob itself is checked after both
    // refused deletions. The owner then succeeds with the same request body, which shows that the
    // refusals came from the missing right and not from a malformed request.
    EXPECT_TRUE(server.blob(key).has_value());
    EXPECT_EQ(code("/api/deleteRepositoryContent", annCookie, file), 200);
    EXPECT_FALSE(server.blob(key).has_value());
}
