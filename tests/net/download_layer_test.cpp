/*
 * Drives the download code against a local test server and checks three things together: what the
 * callback reports, which files are on disk, and what DownloadLayer's lists hold. Most tests store
 * a blob, add a server fault such as a delay or an error status, start the transfer, and turn the
 * event loop until a Report shows one call. The delays matter: they keep transfers running long
 * enough for the lists to be read, or for a duplicate, a clear, a cancel or a restart to arrive in
 * the middle. Content is chosen so that a mixed-up, appended or overwritten file differs from the
 * expected bytes.
 */
#include "transfer_fixture.h"

#include "net/cancel_token.h"

#include <QPointer>

#include <algorithm>

#include <vector>

using DownloadLayerTest = TransferFixture;

TEST_F(DownloadLayerTest, TwelveDownloadsRunTenAtOnceAndEachEndStartsAWaitingOne)
{
    FolvanexServer::Fault slow;
    // The delay holds the first ten transfers open until the list sizes below are read. Without it
    // some could end early, and the counts of 10 and 2 would depend on timing.
    slow.delayMs = 150;
    slow.times = 12;
    server.addFault(QStringLiteral("/storage/"), slow);

    const QString folder = appPath(QStringLiteral("many/"));
    std::vector<Report> reports(12);
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("f%1.bin").arg(i);
        // Length and letter both depend on i, so a body written to the wrong target is noticed:
        // f0.bin holds 1000 times 'a', f11.bin holds 1011 times 'l'.
        DownloadLayer::httpDownload(storedUrl(QStringLiteral("many/") + name, QByteArray(1000 + i, char('a' + i))),
                                    folder, name, recorder(reports[i]));
    }
    // Read before the wait below: of twelve accepted downloads ten run and 12 - 10 = 2 wait. The
    // two can finish later only if the end of a running one starts them, since nothing else here
    // calls the layer again.
    EXPECT_EQ(DownloadLayer::instance()->runningDownloadQueue.size(), 10);
    EXPECT_EQ(DownloadLayer::instance()->waitingDownloadQueue.size(), 2);

    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(reports.begin(), reports.end(), [](const Report &r) { return r.calls == 1; });
    }));
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(reports[i].received, 1);
        EXPECT_EQ(readFile(folder + QStringLiteral("f%1.bin").arg(i)), QByteArray(1000 + i, char('a' + i)));
    }
    // The four containers describe the same downloads from different sides, so they must empty
    // together. An entry left in filePathMap or callbackMap would outlive its transfer.
    EXPECT_TRUE(DownloadLayer::instance()->runningDownloadQueue.isEmpty());
    EXPECT_TRUE(DownloadLayer::instance()->waitingDownloadQueue.isEmpty());
    EXPECT_TRUE(DownloadLayer::instance()->filePathMap.isEmpty());
    EXPECT_TRUE(DownloadLayer::instance()->callbackMap.isEmpty());
    EXPECT_TRUE(leftovers(folder).isEmpty());
}

TEST_F(DownloadLayerTest, DuplicatesAndExistingFilesAreIgnoredWithoutCallback)
{
    FolvanexServer::Fault slow;
    slow.delayMs = 100;
    // Keeps the first a.txt running while the next calls are made, so the two repeats meet a
    // transfer in progress and not a finished file.
    server.addFault(QStringLiteral("/storage/"), slow);

    const QString folder = appPath(QStringLiteral("dup/"));
    // The text differs from the server's copy, so an overwrite would show in the final comparison.
    writeFile(folder + QStringLiteral("present.txt"), "old copy");
    Report first, sameUrl, otherUrlSameTarget, present;

    const QString url = storedUrl(QStringLiteral("dup/a.txt"), "new content");
    DownloadLayer::httpDownload(url, folder, QStringLiteral("a.txt"), recorder(first));
    DownloadLayer::httpDownload(url, folder, QStringLiteral("a.txt"), recorder(sameUrl));
    // A fresh pre-signed URL for the same file: must not write the target too.
    DownloadLayer::httpDownload(server.presign(QStringLiteral("dup/a.txt"), "GET"), folder, QStringLiteral("a.txt"),
                                recorder(otherUrlSameTarget));
    DownloadLayer::httpDownload(storedUrl(QStringLiteral("dup/present.txt"), "server copy"), folder,
                                QStringLiteral("present.txt"), recorder(present));

    ASSERT_TRUE(waitUntil([&] { return first.calls == 1; }));
    // Turns the event loop once more, so that a callback queued for one of the ignored calls would
    // be counted before the checks for zero.
    QCoreApplication::processEvents();
    EXPECT_EQ(first.received, 1);
    EXPECT_EQ(sameUrl.calls, 0);
    EXPECT_EQ(otherUrlSameTarget.calls, 0);
    EXPECT_EQ(present.calls, 0);
    // One request for three calls: the repeats are dropped before they reach the network, both the
    // one with the same URL and the one with a newly signed URL. For present.txt the file on disk
    // is enough to prevent a request.
    EXPECT_EQ(server.requestCount(QStringLiteral("/storage/dup/a.txt")), 1);
    EXPECT_EQ(server.requestCount(QStringLiteral("/storage/dup/present.txt")), 0);
    EXPECT_EQ(readFile(folder + QStringLiteral("a.txt")), QByteArray("new content"));
    EXPECT_EQ(readFile(folder + QStringLiteral("present.txt")), QByteArray("old copy"));

    // Once it has finished, the same target may be queued again (it exists
    // now, so that is ignored as well).
    DownloadLayer::httpDownload(url, folder, QStringLiteral("a.txt"), recorder(sameUrl));
    EXPECT_TRUE(DownloadLayer::instance()->waitingDownloadQueue.isEmpty());
}

TEST_F(DownloadLayerTest, AFailedDownloadIsReportedAsFailureAndLeavesNoFile)
{
    struct Case {
        const char *name;
        FolvanexServer::Fault fault;
        // False means that the URL is signed for a key under which nothing was stored, so the 404
        // comes from the server's normal handling and no fault is added.
        bool storeBlob;
    };
    std::vector<Case> cases;
    {
        FolvanexServer::Fault f;
        f.status = 500; // the server keeps the real body: it must not become the file
        cases.push_back({"status 500", f, true});
    }
    {
        FolvanexServer::Fault f;
        f.status = 403;
        cases.push_back({"status 403", f, true});
    }
    cases.push_back({"missing object (404)", FolvanexServer::Fault{}, false});
    {
        FolvanexServer::Fault f;
        f.drop = true;
        f.times = 5; // the client may send a GET again on a fresh connection
        cases.push_back({"dropped connection", f, true});
    }
    {
        FolvanexServer::Fault f;
        f.truncate = true;
        f.times = 5;
        cases.push_back({"body cut short", f, true});
    }

    const QString folder = appPath(QStringLiteral("fail/"));
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own name and therefore its own storage path. Uses left over from a
        // fault with times = 5 then stay with that path and cannot disturb the next case.
        const QString name = QStringLiteral("file%1.bin").arg(index++);
        const QString key = QStringLiteral("fail/") + name;
        const QByteArray content(4096, 'z');
        QString url;
        if (c.storeBlob)
            url = storedUrl(key, content);
        else
            url = server.presign(key, "GET");
        if (c.storeBlob)
            server.addFault(QStringLiteral("/storage/") + key, c.fault);

        Report report;
        // Starts as the opposite of the expected result, so a downloadFinished signal that never
        // comes fails the check just as a wrong value would.
        bool finishedOk = true;
        QString finishedPath;
        auto connection = QObject::connect(DownloadLayer::instance(), &DownloadLayer::downloadFinished,
                                           [&](const QString &path, bool ok) {
                                               finishedPath = path;
                                               finishedOk = ok;
                                           });
        DownloadLayer::httpDownload(url, folder, name, recorder(report));
        ASSERT_TRUE(waitUntil([&] { return report.calls == 1; }));
        // The lambda refers to locals of this loop pass, so the connection has to end before they
        // go out of scope and the next case emits again.
        QObject::disconnect(connection);

        // A report counts files, not bytes: a single download that fails gives 0 of 1, while a
        // success gives received 1.
        EXPECT_EQ(report.received, 0);
        EXPECT_EQ(report.total, 1);
        EXPECT_FALSE(finishedOk);
        EXPECT_EQ(finishedPath, folder + name);
        EXPECT_FALSE(QFileInfo::exists(folder + name));
        EXPECT_TRUE(leftovers(folder).isEmpty());
        EXPECT_TRUE(DownloadLayer::instance()->runningDownloadQueue.isEmpty());
    }
}

TEST_F(DownloadLayerTest, TheTargetAppearsOnlyWhenCompleteAndAStaleTemporaryFileIsReplaced)
{
    const QString folder = appPath(QStringLiteral("temp/"));
    const QString target = folder + QStringLiteral("movie.mp4");
    // Left by an interrupted program.
    writeFile(target + QStringLiteral(".download"), QByteArray(50000, 'x'));

    // Larger than the stale file and made of another letter. Appending to the old 50000 bytes
    // would give 350000 bytes starting with 'x', which the comparison with the content would
    // reject.
    const QByteArray content(300000, 'm');
    bool targetSeenEarly = false;
    int progressCalls = 0;
    auto connection = QObject::connect(DownloadLayer::instance(), &DownloadLayer::downloadProgress,
                                       [&](const QString &path, qint64, qint64 total) {
                                           ++progressCalls;
                                           EXPECT_EQ(path, target);
                                           EXPECT_EQ(total, content.size());
                                           // Sticky: one sighting of the target during any
                                           // progress call keeps the flag true until the end.
                                           targetSeenEarly = targetSeenEarly || QFileInfo::exists(target);
                                       });
    Report report;
    DownloadLayer::httpDownload(storedUrl(QStringLiteral("temp/movie.mp4"), content), folder,
                                QStringLiteral("movie.mp4"), recorder(report));
    ASSERT_TRUE(waitUntil([&] { return report.calls == 1; }));
    QObject::disconnect(connection);

    EXPECT_EQ(report.received, 1);
    // Guards the next check. With no progress call the target would never have been looked for,
    // and a false flag would prove nothing.
    EXPECT_GT(progressCalls, 0);
    EXPECT_FALSE(targetSeenEarly);
    EXPECT_EQ(readFile(target), content);
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral(".download")));
}

TEST_F(DownloadLayerTest, UnsafeFileNameFailsWithoutWriting)
{
    Report report;
    const QString folder = appPath(QStringLiteral("safe/inner/"));
    DownloadLayer::httpDownload(storedUrl(QStringLiteral("x"), "evil"), folder, QStringLiteral("../escape.txt"),
                                recorder(report));
    // There is no wait before this check, so the refusal must reach the callback within the
    // httpDownload call itself. A bad name is reported as a failure, unlike a duplicate, which
    // gets no callback.
    EXPECT_EQ(report.calls, 1);
    EXPECT_EQ(report.received, 0);
    EXPECT_TRUE(DownloadLayer::instance()->waitingDownloadQueue.isEmpty());
    // This is where "../escape.txt" leads from safe/inner/: one level up, into safe/.
    EXPECT_FALSE(QFileInfo::exists(appPath(QStringLiteral("safe/escape.txt"))));
}

TEST_F(DownloadLayerTest, StreamedDownloadReportsProgressAndCancellationRemovesThePartialFile)
{
    const QString path = appPath(QStringLiteral("viewer/doc.pdf"));
    const QByteArray content(200000, 'p');
    qint64 lastReceived = -1, lastTotal = -1;
    EXPECT_TRUE(runTask(DownloadLayer::downloadFile(storedUrl(QStringLiteral("doc.pdf"), content), path, {},
                                                    [&](qint64 received, qint64 total) {
                                                        lastReceived = received;
                                                        lastTotal = total;
                                                    })));
    EXPECT_EQ(readFile(path), content);
    // The last progress call must carry the full size, 200000 of 200000. The starting value of -1
    // tells a missing call from a report of zero.
    EXPECT_EQ(lastReceived, content.size());
    EXPECT_EQ(lastTotal, content.size());

    // A body the storage compressed is saved as the content itself.
    FolvanexServer::Fault gzip;
    gzip.encoding = "gzip";
    server.addFault(QStringLiteral("/storage/packed.pdf"), gzip);
    const QString packed = appPath(QStringLiteral("viewer/packed.pdf"));
    EXPECT_TRUE(runTask(DownloadLayer::downloadFile(storedUrl(QStringLiteral("packed.pdf"), content), packed)));
    EXPECT_EQ(readFile(packed), content);
    ASSERT_TRUE(server.lastRequest(QStringLiteral("/storage/packed.pdf")));
    EXPECT_TRUE(server.lastRequest(QStringLiteral("/storage/packed.pdf"))->header("accept-encoding").contains("gzip"));

    // The viewer closes while the server is still thinking.
    FolvanexServer::Fault slow;
    // Much longer than the 100 ms after which the token is cancelled, so the cancel arrives before
    // the server has answered.
    slow.delayMs = 2000;
    server.addFault(QStringLiteral("/storage/other.pdf"), slow);
    const QString other = appPath(QStringLiteral("viewer/other.pdf"));
    writeFile(other, "partial"); // whatever is there is not the file
    CancelToken token;
    // The token is also the timer's context object, so the lambda cannot run once the token is
    // destroyed. The download gets a QPointer, which becomes null in that case.
    QTimer::singleShot(100, &token, [&] { token.cancel(CancelToken::viewerCloseReason); });
    EXPECT_FALSE(runTask(DownloadLayer::downloadFile(storedUrl(QStringLiteral("other.pdf"), content), other,
                                                     QPointer<CancelToken>(&token))));
    EXPECT_FALSE(QFileInfo::exists(other));

    // An error status never becomes the file, for the viewer either.
    FolvanexServer::Fault broken;
    broken.status = 500;
    server.addFault(QStringLiteral("/storage/third.pdf"), broken);
    const QString third = appPath(QStringLiteral("viewer/third.pdf"));
    EXPECT_FALSE(runTask(DownloadLayer::downloadFile(storedUrl(QStringLiteral("third.pdf"), content), third)));
    EXPECT_FALSE(QFileInfo::exists(third));
}

TEST_F(DownloadLayerTest, ClearingEmptiesTheListsButARunningDownloadStillFinishesAlone)
{
    FolvanexServer::Fault slow;
    slow.delayMs = 200;
    slow.times = 12; // the eleven queued downloads and one single-shot
    server.addFault(QStringLiteral("/storage/"), slow);
    const QString folder = appPath(QStringLiteral("clear/"));
    std::vector<Report> reports(11);
    for (int i = 0; i < 11; ++i) {
        const QString name = QStringLiteral("c%1").arg(i);
        DownloadLayer::httpDownload(storedUrl(QStringLiteral("clear/") + name, "data"), folder, name,
                                    recorder(reports[i]));
    }
    const QString single = storedUrl(QStringLiteral("clear/single"), "one");
    // A QCoro task starts running when it is created and goes on to its first suspension, which is
    // why the URL is already listed on the next line. The task is kept so that its result can be
    // awaited at the end.
    QCoro::Task<bool> singleShot = HttpService::download(single, folder, QStringLiteral("single"));
    EXPECT_TRUE(HttpService::downloadingUrls().contains(single));
    DownloadLayer::clearHttpDownloadQueues();
    EXPECT_TRUE(HttpService::downloadingUrls().isEmpty());
    EXPECT_TRUE(DownloadLayer::instance()->waitingDownloadQueue.isEmpty());
    EXPECT_TRUE(DownloadLayer::instance()->runningDownloadQueue.isEmpty());
    EXPECT_TRUE(DownloadLayer::instance()->filePathMap.isEmpty());
    EXPECT_TRUE(DownloadLayer::instance()->callbackMap.isEmpty());

    // The same target queued again for the next user while the first
    // download still writes it is not written twice.
    Report again;
    // The lists were just found empty, so the refusal cannot rest on them: the layer must still
    // know by other means that c0 is being written. The new signature makes the URL differ,
    // leaving the target path as the common point.
    DownloadLayer::httpDownload(server.presign(QStringLiteral("clear/c0"), "GET"), folder, QStringLiteral("c0"),
                                recorder(again));
    EXPECT_TRUE(DownloadLayer::instance()->waitingDownloadQueue.isEmpty());

    ASSERT_TRUE(waitUntil([&] {
        // Stops before reports[10]. That download was still waiting when the lists were cleared,
        // so its callback never comes and including it would run into the timeout. The ten running
        // ones still report although callbackMap is empty.
        return std::all_of(reports.begin(), reports.begin() + 10, [](const Report &r) { return r.calls == 1; });
    }));
    QTest::qWait(50);
    EXPECT_EQ(reports[10].calls, 0); // it was waiting: gone with the list
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("c10")));
    EXPECT_EQ(again.calls, 0);
    EXPECT_EQ(readFile(folder + QStringLiteral("c0")), QByteArray("data"));
    // The single-shot download runs on to its file, and leaves the list it
    // joined, not the new one.
    EXPECT_TRUE(runTask(std::move(singleShot)));
    EXPECT_EQ(readFile(folder + QStringLiteral("single")), QByteArray("one"));
    EXPECT_TRUE(HttpService::downloadingUrls().isEmpty());
}

// The program stops while downloads run: each ends alone, its file whole or
// not there at all (never a partial one), hearing nobody and touching no
// list; the next core's layer starts empty and downloads.
TEST_F(DownloadLayerTest, DownloadsRunningWhenTheCoreGoesEndAloneAndTheNextLayerStartsEmpty)
{
    FolvanexServer::Fault slow;
    slow.delayMs = 200;
    slow.times = 3;
    server.addFault(QStringLiteral("/storage/"), slow);
    const QString folder = appPath(QStringLiteral("stop/"));
    std::vector<Report> reports(3);
    for (int i = 0; i < 3; ++i) {
        const QString name = QStringLiteral("s%1").arg(i);
        DownloadLayer::httpDownload(storedUrl(QStringLiteral("stop/") + name, QByteArray(5000, char('a' + i))),
                                    folder, name, recorder(reports[i]));
    }
    // A precondition for the rest: if a transfer had already ended, the restart would not
    // interrupt anything.
    ASSERT_EQ(DownloadLayer::instance()->runningDownloadQueue.size(), 3);

    // Replaces the core and with it the layer, so instance() is called afresh after this point and
    // no earlier pointer is kept.
    core.restart();
    EXPECT_TRUE(DownloadLayer::instance()->runningDownloadQueue.isEmpty());
    // Waits for the files because the callbacks are expected to stay silent. Existence is enough
    // to wait for, as a target appears under its final name only when complete.
    ASSERT_TRUE(waitUntil([&] {
        for (int i = 0; i < 3; ++i)
            if (!QFileInfo::exists(folder + QStringLiteral("s%1").arg(i)))
                return false;
        return true;
    }));
    // Leaves time for a late callback or list change from the old transfers to show before the
    // checks that nothing of the kind happened.
    QTest::qWait(50);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(readFile(folder + QStringLiteral("s%1").arg(i)), QByteArray(5000, char('a' + i)));
        EXPECT_EQ(reports[i].calls, 0);
    }
    EXPECT_TRUE(leftovers(folder).isEmpty());
    EXPECT_TRUE(DownloadLayer::instance()->runningDownloadQueue.isEmpty());

    Report next;
    DownloadLayer::httpDownload(storedUrl(QStringLiteral("stop/n"), "next"), folder, QStringLiteral("n"),
                                recorder(next));
    ASSERT_TRUE(waitUntil([&] { return next.calls == 1; }));
    EXPECT_EQ(next.received, 1);
    EXPECT_EQ(readFile(folder + QStringLiteral("n")), QByteArray("next"));
}
