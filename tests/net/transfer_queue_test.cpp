/*
 * Drives the transfer queue against a loopback server and checks what reaches the server, the
 * disk, the database and the callbacks. A transfer has two stages: the queue asks the API for a
 * URL, then the content moves to or from a path under /storage/, and the tests put faults on one
 * stage or the other to see how each failure is handled. Uploads, file downloads and cover
 * downloads have separate waiting and running lists, while file callbacks are kept in one map by
 * attachment path. Limits are checked straight after queuing, before replies are handled; results
 * are checked after waiting for a callback, a signal or a request count.
 */
#include <QCryptographicHash>
#include "transfer_fixture.h"

#include "sqlite/sqlite_database.h"
#include "books/book.h"
#include "books/file.h"

#include <QSignalSpy>

#include <algorithm>
#include <vector>

namespace {

// Faults and request counts are set on these paths to act on the URL stage alone, apart from the
// content stage under /storage/.
const QString uploadUrlPath = QStringLiteral("/api/getUploadRepositoryContentUrl");
const QString downloadUrlPath = QStringLiteral("/api/getDownloadRepositoryContentUrl");

} // namespace

// Adds helpers that keep the three places a file lives in step: the item on the server, the
// content in the folder tree and the row in the database. A test sets up just the places it needs.
class TransferQueueTest : public TransferFixture {
protected:
    TransferQueue &queue() { return *TransferQueue::_getInstance(); }

    // The server holds a book's item before its files: stored files are
    // reached through the item they belong to.
    void putServerBook(const QString &bookId) { server.repository().putBook(userId, Json{{"id", toStd(bookId)}}); }

    // A file item of a new book (on the server too) with its content in the
    // folder tree.
    FilePtr makeFile(const QString &name, const QByteArray &content, bool writeContent = true)
    {
        // Every file gets a new book, section and id, so no two files in a test share an
        // attachment path, which is the key for callbacks. The path ends in a slash because
        // localPath joins the file name to it without a separator.
        File::Args args;
        args.bookId = FormatUtil::getUUID();
        putServerBook(*args.bookId);
        args.sectionId = FormatUtil::getUUID();
        args.id = FormatUtil::getUUID();
        args.originalFileName = name;
        args.attachmentPath = *args.bookId + QStringLiteral("_book/") + *args.sectionId + QStringLiteral("_section/")
            + *args.id + QStringLiteral("_file/");
        args.isUploaded = false;
        FilePtr file = File::create(args);
        // Tests of downloads and of a missing file pass false, so that nothing is on disk
        // beforehand.
        if (writeContent)
            writeFile(localPath(*file), content);
        return file;
    }

    QString localPath(const File &file) const
    {
        return appPath(file.attachmentPath.value_or(QString()) + file.originalFileName.value_or(QString()));
    }

    static QString keyOf(const File &file)
    {
        // Both optionals are dereferenced, so this is only for files that have a path and a name,
        // as those from makeFile do.
        return FolvanexServer::storageKey(*file.attachmentPath, *file.originalFileName);
    }

    static FileDownloadRequest requestFor(const File &file)
    {
        return FileDownloadRequest(file.attachmentPath, file.originalFileName);
    }

    BookPtr makeBook()
    {
        Book::Args args;
        args.title = QStringLiteral("A book");
        BookPtr book = Book::create(args);
        // Held by the signed-in account, as every stored copy is.
        book->userId = userId;
        putServerBook(*book->id);
        return book;
    }

    // Both lists must be looked at: a file whose URL request failed goes from running back to
    // waiting, so an empty running list alone does not mean the work is over.
    bool uploadsIdle() { return queue().waitingUploads.isEmpty() && queue().runningUploads.isEmpty(); }

    SqliteDatabase &db() { return *runTask(SQLIteService::getInstance().database()); }

    // Stores the file's row (with its book and section rows).
    void storeRow(const FilePtr &file)
    {
        // The book goes in first, then the section that names it, then the file. Call this once
        // per file: it inserts the book and section rows each time.
        db().execute(QStringLiteral("INSERT INTO Book (id) VALUES (?)"), {*file->bookId});
        db().execute(QStringLiteral("INSERT INTO Section (id, bookId) VALUES (?, ?)"), {*file->sectionId, *file->bookId});
        runTask(SQLIteService::getInstance().insertFile(file));
    }

    DbRow row(const FilePtr &file)
    {
        // Reads the database afresh instead of trusting the file object. A row that is not there
        // comes back as an empty DbRow.
        return db().queryFirst(QStringLiteral("SELECT * FROM File WHERE id = ?"), {*file->id}).value_or(DbRow());
    }

    // Someone renames the item while its content is on the way.
    void renameMeanwhile(const FilePtr &file)
    {
        // Only the row changes; the file object in memory keeps its old title. Writing the whole
        // object back after a transfer would therefore undo the rename, which is what the tests
        // using this look for.
        db().execute(QStringLiteral("UPDATE File SET title = 'renamed', previewTitle = 'renamed' WHERE id = ?"),
                     {*file->id});
    }
};

// ---------------------------------------------------------------- uploads

TEST_F(TransferQueueTest, AnUploadIsStoredVerifiedAndLogged)
{
    const QByteArray content("the content of a page");
    FilePtr file = makeFile(QStringLiteral("page.txt"), content);
    Report done;
    QSignalSpy finished(&queue(), &TransferQueue::uploadFinished);
    queue().uploadFile(file, userId, recorder(done));
    ASSERT_TRUE(waitUntil([&] { return done.calls == 1; }));

    // The callback gets a result here rather than a byte count: 1 of 1 for success, 0 of 1 for
    // failure.
    EXPECT_EQ(done.received, 1);
    EXPECT_EQ(done.total, 1);
    EXPECT_EQ(server.blob(keyOf(*file)), content);
    const auto urlRequest = server.lastRequest(uploadUrlPath);
    ASSERT_TRUE(urlRequest);
    const Json body = urlRequest->json();
    EXPECT_EQ(body["filePath"], toStd(*file->attachmentPath));
    EXPECT_EQ(body["fileName"], "page.txt");
    EXPECT_EQ(body["mimeType"], "text/plain");
    EXPECT_EQ(body["repoItemUUID"], toStd(*file->bookId));
    const auto put = server.lastRequest(QStringLiteral("/storage/") + keyOf(*file));
    ASSERT_TRUE(put);
    // The real type, text/plain, is named in the URL request only; the content itself goes out as
    // a plain byte stream and without the login cookie.
    EXPECT_EQ(put->header("content-type"), QByteArray("application/octet-stream"));
    EXPECT_FALSE(put->hasHeader("cookie"));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(finished.at(0).at(1).toBool());
    EXPECT_TRUE(queue().transferCallbacks.isEmpty());

    const QString log = logText();
    const QString path = *file->attachmentPath;
    // indexOf gives -1 for a line that is not found. The first position must be at least 0 and
    // each later one greater than the one before, so this proves that all three lines exist and
    // are in order.
    const qsizetype waiting = log.indexOf(QStringLiteral("\t\t") + path + QStringLiteral(" Added to WaitingQueue\n"));
    const qsizetype running = log.indexOf(QStringLiteral("\t\t") + path + QStringLiteral(" Added to RunningQueue\n"));
    const qsizetype uploaded = log.indexOf(QStringLiteral("\t\t") + path + QStringLiteral(" Uploaded  Success  \n"));
    EXPECT_GE(waiting, 0);
    EXPECT_GT(running, waiting);
    EXPECT_GT(uploaded, running);
}

TEST_F(TransferQueueTest, AWrongETagMakesTheUploadFail)
{
    // A fault with no times set hits one request. The content does arrive here; only the ETag in
    // the reply is wrong, and that alone must turn the result into a failure.
    FolvanexServer::Fault wrong;
    wrong.wrongEtag = true;
    server.addFault(QStringLiteral("/storage/"), wrong);
    FilePtr file = makeFile(QStringLiteral("photo.png"), QByteArray(5000, 'q'));
    Report done;
    queue().uploadFile(file, userId, recorder(done));
    ASSERT_TRUE(waitUntil([&] { return done.calls == 1; }));
    EXPECT_EQ(done.received, 0);
    EXPECT_EQ(done.total, 1);
    EXPECT_TRUE(logText().contains(*file->attachmentPath + QStringLiteral(" Uploaded  Failed  ")));
    // Nothing is retried by the queue: the next merge queues it again.
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(uploadUrlPath), 1);
    EXPECT_TRUE(uploadsIdle());
}

TEST_F(TransferQueueTest, AMissingFileIsNotQueued)
{
    FilePtr file = makeFile(QStringLiteral("gone.pdf"), {}, false);
    Report done;
    queue().uploadFile(file, userId, recorder(done));
    // Checked with no wait in between: the file is turned away inside uploadFile, before it or its
    // callback is stored.
    EXPECT_TRUE(uploadsIdle());
    EXPECT_TRUE(queue().transferCallbacks.isEmpty());
    QTest::qWait(20);
    EXPECT_EQ(done.calls, 0);
    EXPECT_EQ(server.requestCount(uploadUrlPath), 0);
}

TEST_F(TransferQueueTest, AFileWhosePathLeavesTheTreeIsNotQueued)
{
    // The file outside the tree really exists, so the upload cannot be turned away merely because
    // its content is missing; the path itself must be the reason.
    writeFile(appPath(QStringLiteral("../secret.txt")), "secret");
    File::Args args;
    args.attachmentPath = QStringLiteral("../");
    args.originalFileName = QStringLiteral("secret.txt");
    Report done;
    queue().uploadFile(File::create(args), userId, recorder(done));
    EXPECT_TRUE(uploadsIdle());
    EXPECT_EQ(done.calls, 0);
}

TEST_F(TransferQueueTest, AFailingUrlRequestIsTriedElevenTimesThenDroppedSilently)
{
    FolvanexServer::Fault refused;
    refused.status = 500;
    // Far more refusals than attempts, so the queue's own limit ends the work: one first try and
    // ten retries make 11 requests.
    refused.times = 100;
    server.addFault(uploadUrlPath, refused);
    FilePtr file = makeFile(QStringLiteral("a.txt"), "a");
    Report done;
    queue().uploadFile(file, userId, recorder(done));
    ASSERT_TRUE(waitUntil([&] { return uploadsIdle(); }));
    // Gives a twelfth request time to show up before the count is read.
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(uploadUrlPath), 11);
    // Giving up on the URL does not call the callback, unlike a failed content stage. The retry
    // count and the callback are still removed, so nothing is left for that path.
    EXPECT_EQ(done.calls, 0);
    EXPECT_TRUE(queue().uploadRetries.isEmpty());
    EXPECT_TRUE(queue().transferCallbacks.isEmpty());
}

TEST_F(TransferQueueTest, TenUploadsRunAtOnceAndAFailedUrlRequestGoesToTheEnd)
{
    // The first URL request is refused; the others answer late, so the
    // two files beyond the limit still wait when the refusal comes back.
    FolvanexServer::Fault refused;
    refused.status = 500;
    server.addFault(uploadUrlPath, refused);
    FolvanexServer::Fault slow;
    slow.delayMs = 150;
    // Twelve slow replies are needed: one for each of the eleven other files and one for the
    // second request of the refused file.
    slow.times = 12;
    server.addFault(uploadUrlPath, slow);
    std::vector<FilePtr> files;
    // Sized in advance because each recorder keeps a reference to its element; a vector that grew
    // could move the elements and leave those references dangling.
    std::vector<Report> reports(12);
    for (int i = 0; i < 12; ++i) {
        files.push_back(makeFile(QStringLiteral("u%1.txt").arg(i), QByteArray::number(i)));
        queue().uploadFile(files.back(), userId, recorder(reports[i]));
    }
    // No reply has been handled yet, so the lists show the limit directly: 10 of the 12 files run
    // and 2 wait.
    EXPECT_EQ(queue().runningUploads.size(), 10);
    EXPECT_EQ(queue().waitingUploads.size(), 2);
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(reports.begin(), reports.end(), [](const Report &r) { return r.calls == 1; });
    }));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(server.blob(keyOf(*files[i])), QByteArray::number(i));
    // The refused file was asked for again only after the two that waited.
    QStringList asked;
    for (const auto &request : server.requests(uploadUrlPath))
        asked << fromStd(request.json()["fileName"].get<std::string>());
    // Twelve files and one repeat make 13 requests. The last request for u0.txt must come after
    // those for u10.txt and u11.txt, which shows that a refused file joins the end of the line.
    ASSERT_EQ(asked.size(), 13);
    EXPECT_EQ(asked.front(), QStringLiteral("u0.txt"));
    EXPECT_EQ(asked.count(QStringLiteral("u0.txt")), 2);
    EXPECT_GT(asked.lastIndexOf(QStringLiteral("u0.txt")), asked.indexOf(QStringLiteral("u10.txt")));
    EXPECT_GT(asked.lastIndexOf(QStringLiteral("u0.txt")), asked.indexOf(QStringLiteral("u11.txt")));
}

TEST_F(TransferQueueTest, ACoverUploadIsRetriedAfterGrowingDelaysThenGivenUp)
{
    FolvanexServer::Fault refused;
    refused.status = 503;
    refused.times = 100;
    server.addFault(uploadUrlPath, refused);
    BookPtr book = makeBook();
    writeFile(book->cover(), "png bytes");

    std::vector<qint64> delays;
    // Replaces the timer so that the delays are noted and not sat through; together they come to
    // 550 seconds. The action still runs from the event loop, not inside the call that schedules
    // it.
    queue().scheduleRetry = [&](std::chrono::milliseconds delay, std::function<void()> action) {
        delays.push_back(delay.count());
        QTimer::singleShot(0, std::move(action));
    };
    const FileUploadRequest request(book->id, QStringLiteral("Cover.png"), QStringLiteral("image/png"));
    // The false result does not tell whether the retries are over, so the request count is waited
    // for as well.
    EXPECT_FALSE(runTask(queue().uploadCover(book, request, userId)));
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(uploadUrlPath) == 11; }));
    QTest::qWait(50);
    EXPECT_EQ(server.requestCount(uploadUrlPath), 11);
    // Retry n waits n times 10000 milliseconds, and ten delays lie between eleven requests. The
    // retry count for a cover is kept under the book's id, not under an attachment path, and is
    // gone at the end.
    const std::vector<qint64> expected{10000, 20000, 30000, 40000, 50000, 60000, 70000, 80000, 90000, 100000};
    EXPECT_EQ(delays, expected);
    EXPECT_FALSE(queue().uploadRetries.contains(*book->id));
}

TEST_F(TransferQueueTest, ACoverUploadReportsTheNewCover)
{
    BookPtr book = makeBook();
    writeFile(book->cover(), "cover picture");
    const FileUploadRequest request(book->id, QStringLiteral("Cover.png"), QStringLiteral("image/png"));
    EXPECT_TRUE(runTask(queue().uploadCover(book, request, userId)));
    // A cover is stored under the book's id followed by its file name, which is why the report
    // below names the book's id as both bookId and path.
    EXPECT_EQ(server.blob(*book->id + QStringLiteral("/Cover.png")), QByteArray("cover picture"));
    // The report is a request of its own and need not have reached the server when uploadCover
    // returns.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount(QStringLiteral("/api/updateBookCoverImageCache")) == 1; }));
    const Json report = server.lastRequest(QStringLiteral("/api/updateBookCoverImageCache"))->json();
    EXPECT_EQ(report["bookId"], toStd(*book->id));
    EXPECT_EQ(report["path"], toStd(*book->id));
    EXPECT_EQ(report["name"], "Cover.png");

    // A wrong ETag: no cover report. (A newer cover: the same one is sent
    // only once.)
    book->coverUpdateTime = QStringLiteral("2026-01-02T00:00:00.000000Z");
    FolvanexServer::Fault wrong;
    wrong.wrongEtag = true;
    server.addFault(QStringLiteral("/storage/"), wrong);
    EXPECT_FALSE(runTask(queue().uploadCover(book, request, userId)));
    QTest::qWait(50);
    // The count is still 1 from the first half of the test, so the failed upload added no report.
    EXPECT_EQ(server.requestCount(QStringLiteral("/api/updateBookCoverImageCache")), 1);
}

TEST_F(TransferQueueTest, AVerifiedUploadWritesBackOnlyItsFlag)
{
    FilePtr file = makeFile(QStringLiteral("sheet.xlsx"), "cells");
    file->title = QStringLiteral("original");
    storeRow(file);
    renameMeanwhile(file);
    Report done;
    bool flagSeenByCallback = false;
    queue().uploadFile(file, userId, [&](int received, int total) {
        recorder(done)(received, total);
        // The row is read inside the callback, which proves that the flag is in the database
        // before the caller is told. A screen that reloads on the callback would otherwise show
        // the file as not uploaded.
        flagSeenByCallback = row(file).value(QStringLiteral("isUploaded")).toInt() == 1;
    });
    ASSERT_TRUE(waitUntil([&] { return done.calls == 1; }));
    EXPECT_EQ(done.received, 1);
    EXPECT_TRUE(flagSeenByCallback);
    // The object in memory is updated along with the row, while the row keeps the title given to
    // it during the upload.
    EXPECT_EQ(file->isUploaded, true);
    const DbRow stored = row(file);
    EXPECT_EQ(stored.value(QStringLiteral("isUploaded")).toInt(), 1);
    EXPECT_EQ(stored.value(QStringLiteral("title")).toString(), QStringLiteral("renamed"));
    EXPECT_EQ(stored.value(QStringLiteral("previewTitle")).toString(), QStringLiteral("renamed"));
    // The digest the server confirmed is kept, so a later check can trust the local copy.
    const QString digest = QString::fromLatin1(QCryptographicHash::hash("cells", QCryptographicHash::Md5).toHex());
    EXPECT_EQ(file->md5, digest);
    EXPECT_EQ(stored.value(QStringLiteral("md5")).toString(), digest);

    // A wrong ETag leaves the file not uploaded.
    FolvanexServer::Fault wrong;
    wrong.wrongEtag = true;
    server.addFault(QStringLiteral("/storage/"), wrong);
    FilePtr other = makeFile(QStringLiteral("other.xlsx"), "cells");
    storeRow(other);
    Report failed;
    queue().uploadFile(other, userId, recorder(failed));
    ASSERT_TRUE(waitUntil([&] { return failed.calls == 1; }));
    EXPECT_EQ(failed.received, 0);
    // A failure leaves both copies as they were: the flag is not set, and no digest is kept for
    // content that the server did not confirm.
    EXPECT_NE(other->isUploaded, true);
    EXPECT_EQ(row(other).value(QStringLiteral("isUploaded")).toInt(), 0);
    EXPECT_FALSE(other->md5.has_value());
    EXPECT_TRUE(row(other).value(QStringLiteral("md5")).isNull());
}

TEST_F(TransferQueueTest, ADownloadedFileGetsOnlyItsDigestWrittenBack)
{
    FilePtr file = makeFile(QStringLiteral("clip.mp4"), {}, false);
    storeRow(file);
    renameMeanwhile(file);
    // Not there yet: nothing to digest.
    EXPECT_FALSE(runTask(TransferQueue::storeDownloadedMd5(file)));

    server.putBlob(keyOf(*file), "");
    Report done;
    // The request carries just the path and the name, not the file object, so the download cannot
    // fill in the digest. The caller does that afterwards with storeDownloadedMd5, which returns
    // the digest and sets it on the object and in the row.
    queue().downloadFile(requestFor(*file), userId, recorder(done));
    ASSERT_TRUE(waitUntil([&] { return done.calls == 1; }));
    ASSERT_EQ(done.received, 1);
    const auto md5 = runTask(TransferQueue::storeDownloadedMd5(file));
    EXPECT_EQ(md5, QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(file->md5, md5);
    const DbRow stored = row(file);
    EXPECT_EQ(stored.value(QStringLiteral("md5")).toString(), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(stored.value(QStringLiteral("title")).toString(), QStringLiteral("renamed"));

    // A record that has its digest already is left alone.
    EXPECT_FALSE(runTask(TransferQueue::storeDownloadedMd5(file)));
}

// ---------------------------------------------------------------- downloads

TEST_F(TransferQueueTest, AFileDownloadGetsItsUrlAndLandsInTheFileFolder)
{
    FilePtr file = makeFile(QStringLiteral("notes.pdf"), {}, false);
    server.putBlob(keyOf(*file), "pdf bytes");
    Report done;
    queue().downloadFile(requestFor(*file), userId, recorder(done));
    ASSERT_TRUE(waitUntil([&] { return done.calls == 1; }));
    EXPECT_EQ(done.received, 1);
    EXPECT_EQ(readFile(localPath(*file)), QByteArray("pdf bytes"));
    // By the time the callback runs, the request has left the running list and the callback its
    // map, so the same path can be queued again.
    EXPECT_TRUE(queue().runningDownloads.isEmpty());
    EXPECT_TRUE(queue().transferCallbacks.isEmpty());

    // Content the server does not have: a failure, and no file.
    FilePtr missing = makeFile(QStringLiteral("missing.pdf"), {}, false);
    Report failed;
    queue().downloadFile(requestFor(*missing), userId, recorder(failed));
    ASSERT_TRUE(waitUntil([&] { return failed.calls == 1; }));
    // The callback hears about this failure, whereas a refused URL request leaves it silent and
    // waiting.
    EXPECT_EQ(failed.received, 0);
    EXPECT_FALSE(QFileInfo::exists(localPath(*missing)));
}

TEST_F(TransferQueueTest, FiveUrlRequestsRunAtOnce)
{
    FolvanexServer::Fault slow;
    slow.delayMs = 150;
    slow.times = 7;
    server.addFault(downloadUrlPath, slow);
    // Sized in advance, as the recorders keep references to the elements.
    std::vector<Report> reports(7);
    std::vector<FilePtr> files;
    for (int i = 0; i < 7; ++i) {
        files.push_back(makeFile(QStringLiteral("d%1").arg(i), {}, false));
        server.putBlob(keyOf(*files.back()), QByteArray::number(i));
        queue().downloadFile(requestFor(*files.back()), userId, recorder(reports[i]));
    }
    // The slow URL replies keep the first five requests in flight while the lists are read; the
    // other two of the seven wait for a place.
    EXPECT_EQ(queue().runningDownloads.size(), 5);
    EXPECT_EQ(queue().waitingDownloads.size(), 2);
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(reports.begin(), reports.end(), [](const Report &r) { return r.calls == 1; });
    }));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(readFile(localPath(*files[i])), QByteArray::number(i));
}

TEST_F(TransferQueueTest, AFailedUrlRequestDropsTheRequestButKeepsItsCallbackForTheNext)
{
    FolvanexServer::Fault refused;
    refused.status = 500;
    server.addFault(downloadUrlPath, refused);
    FilePtr file = makeFile(QStringLiteral("retry.txt"), {}, false);
    server.putBlob(keyOf(*file), "second time lucky");
    Report first;
    queue().downloadFile(requestFor(*file), userId, recorder(first));
    ASSERT_TRUE(waitUntil([&] { return queue().runningDownloads.isEmpty() && queue().waitingDownloads.isEmpty(); }));
    EXPECT_EQ(first.calls, 0);
    // Callbacks are stored by attachment path and not with the request, so this one outlives the
    // request that brought it.
    EXPECT_TRUE(queue().transferCallbacks.contains(*file->attachmentPath));

    // No callback is passed here, so the call that first hears must come from the one stored
    // earlier. Unlike uploads, a refused download is not retried by the queue, so a new request
    // like this is needed.
    queue().downloadFile(requestFor(*file), userId);
    ASSERT_TRUE(waitUntil([&] { return first.calls == 1; }));
    EXPECT_EQ(first.received, 1);
    EXPECT_EQ(readFile(localPath(*file)), QByteArray("second time lucky"));
}

TEST_F(TransferQueueTest, CancellingAPathWithdrawsItsRequestsButNotATransferUnderWay)
{
    FolvanexServer::Fault slowUrl;
    slowUrl.delayMs = 150;
    slowUrl.times = 2;
    server.addFault(downloadUrlPath, slowUrl);
    FilePtr file = makeFile(QStringLiteral("c.txt"), {}, false);
    server.putBlob(keyOf(*file), "cancelled?");
    Report report;
    queue().downloadFile(requestFor(*file), userId, recorder(report));
    // A second request for the same path, so that the cancel has to withdraw more than one.
    queue().downloadFile(requestFor(*file), userId);
    queue().cancelDownload(*file->attachmentPath);
    EXPECT_TRUE(queue().runningDownloads.isEmpty());
    EXPECT_TRUE(queue().waitingDownloads.isEmpty());
    EXPECT_TRUE(queue().transferCallbacks.isEmpty());
    // Longer than the 150 ms delay, so the URL reply for a cancelled request has time to come
    // back. It must be ignored: no content is fetched and no callback runs.
    QTest::qWait(400);
    EXPECT_EQ(server.requestCount(QStringLiteral("/storage/")), 0);
    EXPECT_FALSE(QFileInfo::exists(localPath(*file)));
    EXPECT_EQ(report.calls, 0);

    // Once handed to the download layer it completes.
    FolvanexServer::Fault slowStorage;
    slowStorage.delayMs = 200;
    server.addFault(QStringLiteral("/storage/"), slowStorage);
    Report layer;
    queue().downloadFile(requestFor(*file), userId, recorder(layer));
    // The moment matters: before the download layer holds the transfer, the cancel would still
    // withdraw it, as in the first half. After that point the file is written and its callback is
    // called in spite of the cancel.
    ASSERT_TRUE(waitUntil([&] { return !DownloadLayer::instance()->runningDownloadQueue.isEmpty(); }));
    queue().cancelDownload(*file->attachmentPath);
    ASSERT_TRUE(waitUntil([&] { return layer.calls == 1; }));
    EXPECT_EQ(readFile(localPath(*file)), QByteArray("cancelled?"));
}

TEST_F(TransferQueueTest, ADownloadAddressLeavingTheTreeFailsWithoutWriting)
{
    // A server that grants a URL for any address: the client's own check
    // must hold (the local server refuses such a request itself).
    server.setReply(downloadUrlPath, Json{{"code", 200},
                                          {"response", Json::array({Json{{"url", toStd(server.presign(QStringLiteral("x.txt"), "GET"))}}})}});
    Report report;
    queue().downloadFile(FileDownloadRequest(QStringLiteral("../../outside/"), QStringLiteral("x.txt")), userId,
                         recorder(report));
    ASSERT_TRUE(waitUntil([&] { return report.calls == 1; }));
    EXPECT_EQ(report.received, 0);
    EXPECT_EQ(server.requestCount(QStringLiteral("/storage/")), 0);
}

TEST_F(TransferQueueTest, CoversDownloadThreeAtATimeAndSurviveClearing)
{
    FolvanexServer::Fault slow;
    slow.delayMs = 150;
    slow.times = 4;
    server.addFault(downloadUrlPath, slow);
    QSignalSpy saved(&queue(), &TransferQueue::coverDownloaded);
    std::vector<BookPtr> books;
    for (int i = 0; i < 4; ++i) {
        books.push_back(makeBook());
        server.putBlob(*books.back()->id + QStringLiteral("/Cover.png"), "cover " + QByteArray::number(i));
        queue().downloadCover(books.back(), FileDownloadRequest(books.back()->id, QStringLiteral("Cover.png")), userId);
    }
    // Covers have their own limit and lists: 3 of the 4 run and 1 waits.
    EXPECT_EQ(queue().runningCoverDownloads.size(), 3);
    EXPECT_EQ(queue().waitingCoverDownloads.size(), 1);

    // A change of user leaves cover downloads alone.
    queue().clearApiQueues();
    // All four arrive, including the one that was still waiting when the queues were cleared.
    ASSERT_TRUE(waitUntil([&] { return saved.size() == 4; }));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(readFile(books[i]->cover()), "cover " + QByteArray::number(i));
    // Covers may finish in any order, so the ids are gathered first and then looked up, not
    // compared by position.
    QStringList ids;
    for (const auto &signal : saved)
        ids << signal.at(0).toString();
    for (const BookPtr &book : books)
        EXPECT_TRUE(ids.contains(*book->id));
}

TEST_F(TransferQueueTest, ClearingEmptiesFileDownloadsUploadsCallbacksAndRetries)
{
    FolvanexServer::Fault slow;
    slow.delayMs = 200;
    // The path /api/ covers both URL requests, and 30 is more than the 12 uploads and 7 downloads
    // could use up in first requests.
    slow.times = 30;
    server.addFault(QStringLiteral("/api/"), slow);
    Report upload, download;
    // Ten uploads run at once, so the last of the twelve, the one with a recorder, is still
    // waiting when the queues are cleared. The last of the seven downloads is in the same position
    // beyond its limit of five.
    for (int i = 0; i < 12; ++i)
        queue().uploadFile(makeFile(QStringLiteral("up%1").arg(i), "x"), userId, i == 11 ? recorder(upload) : TransferCallback{});
    for (int i = 0; i < 7; ++i)
        queue().downloadFile(requestFor(*makeFile(QStringLiteral("down%1").arg(i), {}, false)), userId,
                             i == 6 ? recorder(download) : TransferCallback{});
    // Put in by hand, since no upload has failed yet and the map would otherwise be empty before
    // the clearing.
    queue().uploadRetries.insert(QStringLiteral("some/path/"), 3);

    queue().clearApiQueues();
    EXPECT_TRUE(queue().waitingUploads.isEmpty());
    EXPECT_TRUE(queue().runningUploads.isEmpty());
    EXPECT_TRUE(queue().waitingDownloads.isEmpty());
    EXPECT_TRUE(queue().runningDownloads.isEmpty());
    EXPECT_TRUE(queue().transferCallbacks.isEmpty());
    EXPECT_TRUE(queue().uploadRetries.isEmpty());

    // The requests already under way get their replies; nothing waiting
    // starts.
    EXPECT_TRUE(waitUntil([&] {
        return server.requestCount(uploadUrlPath) == 10 && server.requestCount(downloadUrlPath) == 5;
    }));
    // Outlasts the 200 ms delay, so the replies have come back. If one of them started a waiting
    // transfer, the counts would rise above 10 and 5.
    QTest::qWait(500);
    EXPECT_EQ(server.requestCount(uploadUrlPath), 10);
    EXPECT_EQ(server.requestCount(downloadUrlPath), 5);
    EXPECT_EQ(upload.calls, 0);
    EXPECT_EQ(download.calls, 0);
}
