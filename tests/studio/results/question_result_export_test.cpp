// The result download: the range sent as whole local days, a file name that
// is never hidden, and the three outcomes (saved, refused by the server, a
// failure) each told to the user, with the real server call against the
// loopback server writing the file.

#include "studio/studio_fixture.h"

#include "app/studio/results/question_reslut_export_dialog.h"
#include "app/studio/results/question_result_export_logic.h"
#include "net/api_service.h"
#include "net/http_service.h"
#include "server/folvanex_server.h"
#include "support/signed_in_client.h"

#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

using Outcome = QuestionResultExportLogic::Outcome;

// Adds an export folder inside the fixture's temporary home and a way to answer the folder
// question from code, so the tests reach the download without a file dialog on screen.
class QuestionResultExportTest : public StudioFixture {
protected:
    QString folder;

    void SetUp() override
    {
        // The base goes first: it starts the loopback server, prepares the question folders and
        // signs the account in, all of which the dialog test builds on.
        StudioFixture::SetUp();
        folder = home.path() + QStringLiteral("/exports");
        QDir().mkpath(folder);
    }
    // Stands in for the folder picker; nullopt plays the user cancelling. The coroutine reads path
    // from the lambda's capture, so the lambda stored in the logic has to live until the call has
    // ended.
    static void answerFolder(QuestionResultExportLogic &logic, std::optional<QString> path)
    {
        logic.chooseFolder = [path]() -> QCoro::Task<std::optional<QString>> { co_return path; };
    }
};

TEST_F(QuestionResultExportTest, TheRangeIsWholeLocalDaysAndTheNameIsNeverHidden)
{
    QuestionResultExportLogic logic(QStringLiteral("book:3"), QStringLiteral("Fire drill"));
    logic.startDate = QDate(2026, 3, 9);
    logic.endDate = QDate(2026, 3, 9);
    // The date and time with milliseconds take 23 characters ("2026-03-09T12:00:00.000"), so what
    // follows is the UTC offset. Taking it from the same formatter lets the expected texts hold in
    // whatever time zone the test runs.
    const QString offset = FormatUtil::toLocalIso8601String(QDateTime(QDate(2026, 3, 9), QTime(12, 0))).mid(23);
    EXPECT_EQ(logic.fromText(), QStringLiteral("2026-03-09T00:00:00.000") + offset);
    EXPECT_EQ(logic.toText(), QStringLiteral("2026-03-09T23:59:59.999999") + offset);

    // Characters a file name may not hold are removed, not replaced: "a/b:c" gives "abc". A name
    // with nothing left, or empty from the start, falls back to "Question Result".
    const struct {
        const char *name;
        const char *file;
    } names[] = {
        {"Fire drill", "Fire drill.csv"},
        {"a/b:c", "abc.csv"},
        {"\\/:*?\"<>|", "Question Result.csv"},
        {"", "Question Result.csv"},
    };
    for (const auto &n : names)
        EXPECT_EQ(QuestionResultExportLogic(QStringLiteral("x"), QString::fromUtf8(n.name)).fileName(QStringLiteral(".csv")),
                  QString::fromUtf8(n.file));

    // The path as this platform writes it: a Linux path keeps its slashes.
    EXPECT_EQ(QuestionResultExportLogic::savedText(QStringLiteral("/home/ann/x.csv")),
              QStringLiteral("Saved to ") + QDir::toNativeSeparators(QStringLiteral("/home/ann/x.csv")));
#ifndef Q_OS_WIN
    // Outside Windows toNativeSeparators changes nothing, so the literal text can be expected
    // here; on Windows the slashes become backslashes.
    EXPECT_EQ(QuestionResultExportLogic::savedText(QStringLiteral("/home/ann/x.csv")), QStringLiteral("Saved to /home/ann/x.csv"));
#endif
    // The last date is 360 days after now: 1 January is day 1 of 2026, and day 361 is 27 December.
    // The first date is fixed and takes no clock.
    const QDateTime now(QDate(2026, 1, 1), QTime(10, 0));
    EXPECT_EQ(QuestionResultExportLogic::lastDate(now), QDate(2026, 12, 27));
    EXPECT_EQ(QuestionResultExportLogic::firstDate(), QDate(2016, 1, 1));
}

TEST_F(QuestionResultExportTest, EachOutcomeIsToldAndOnlyASavedFileIsCalledSaved)
{
    // Each toast carries its text as argument 0 and its duration in milliseconds as argument 1.
    QSignalSpy errors(LoadingManager::instance(), &LoadingManager::errorToast);
    QuestionResultExportLogic logic(QStringLiteral("book:3"), QStringLiteral("Fire drill"));
    std::vector<std::pair<QString, int>> saved;
    logic.showSuccess = [&](QString text, int ms) { saved.emplace_back(text, ms); };
    std::pair<bool, QString> answer;
    bool fail = false;
    int calls = 0;
    // Captures by reference, so changing answer or fail between the steps below is enough to
    // change the next outcome. The throw happens inside the coroutine and reaches the logic when
    // it awaits the task.
    logic.download = [&](QString, QString, QString, QString, QString, bool) -> QCoro::Task<std::pair<bool, QString>> {
        ++calls;
        if (fail)
            throw std::runtime_error("connection reset");
        co_return answer;
    };

    // No folder chosen ends the run before the download is called.
    answerFolder(logic, std::nullopt);
    EXPECT_EQ(runTask(logic.downloadResult(true, QStringLiteral(".csv"))), Outcome::Cancelled);
    EXPECT_EQ(calls, 0);

    // A false first value is a refusal: the text that came with it is shown as it is, for 3000 ms.
    answerFolder(logic, folder);
    answer = {false, QStringLiteral("Permission denied")};
    EXPECT_EQ(runTask(logic.downloadResult(true, QStringLiteral(".csv"))), Outcome::Refused);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.back().at(0).toString(), QStringLiteral("Permission denied"));
    EXPECT_EQ(errors.back().at(1).toInt(), 3000);

    // An exception gives a fixed message; its own text, "connection reset", is not shown to the
    // user.
    fail = true;
    EXPECT_EQ(runTask(logic.downloadResult(false, QStringLiteral(".xlsx"))), Outcome::Failed);
    EXPECT_EQ(errors.back().at(0).toString(), QStringLiteral("Failed to download"));

    // On success the second value is the path of the written file, and that path is what the
    // message names.
    fail = false;
    answer = {true, folder + QStringLiteral("/Fire drill.csv")};
    EXPECT_EQ(runTask(logic.downloadResult(true, QStringLiteral(".csv"))), Outcome::Saved);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved.back().first,
              QStringLiteral("Saved to ") + QDir::toNativeSeparators(folder + QStringLiteral("/Fire drill.csv")));
    EXPECT_EQ(saved.back().second, 5000);
    // The two errors are the refusal and the exception; neither the cancel nor the save added one.
    // The loading count is back at 0 after all four runs, so the thrown error released it too.
    EXPECT_EQ(errors.size(), 2);
    EXPECT_EQ(LoadingManager::count(), 0);
}

TEST_F(QuestionResultExportTest, TheDialogSavesThroughTheServerAndClosesOnlyWhenSaved)
{
    // The account and its cookie come from the loopback server itself, so the dialog's own
    // download call travels over HTTP instead of being replaced by a lambda.
    const QString userId = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
    connectClient(server.issueCookie(userId), server.baseUrl());

    server.route("/api/downloadQAResultCSV", [](const FolvanexServer::Request &, const std::optional<QString> &) {
        FolvanexServer::Reply reply;
        reply.contentType = "text/csv";
        reply.body = "Name,Score\nAnn,90\n";
        return reply;
    });
    QuestionReslutExportDialog dialog(QStringLiteral("book:2"), QStringLiteral("Drill: day/1"));
    answerFolder(dialog.logic(), folder);
    // Connected before the click, since a spy records only what is emitted after it was made.
    QSignalSpy finished(&dialog, &QDialog::finished);
    dialog.show();
    // Untouched, both dates are today.
    auto *from = dialog.findChild<QPushButton *>(QStringLiteral("fromButton"));
    auto *to = dialog.findChild<QPushButton *>(QStringLiteral("toButton"));
    // findChild gives null for a name it does not find, so the test has to stop here before the
    // buttons are used.
    ASSERT_TRUE(from && to);
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    EXPECT_EQ(from->text(), today);
    EXPECT_EQ(to->text(), today);
    auto *csv = dialog.findChild<QPushButton *>(QStringLiteral("csvButton"));
    ASSERT_TRUE(csv);
    // The click only starts the download. The check after it keeps the event loop running until
    // the dialog has finished, and the file is read only then.
    QTest::mouseClick(csv, Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 1);
    // Only the 23 characters of local date and time are compared; the offset after them depends on
    // the machine's zone.
    EXPECT_EQ(server.lastRequest("/api/downloadQAResultCSV")->json()["from"].get<std::string>().substr(0, 23),
              (today + QStringLiteral("T00:00:00.000")).toStdString());
    // "Drill: day/1" loses its colon and slash, both on disk and in the filename sent to the
    // server.
    const QString file = folder + QStringLiteral("/Drill day1.csv");
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("Name,Score\nAnn,90\n"));
    const Json sent = server.lastRequest("/api/downloadQAResultCSV")->json();
    EXPECT_EQ(sent["bookId"], "book:2");
    EXPECT_EQ(sent["filename"], "Drill day1.csv");

    // A refusal leaves the dialog open and writes nothing.
    server.setReply("/api/downloadQAResultXLSX", Json{{"code", 403}, {"message", "Permission denied"}});
    QuestionReslutExportDialog again(QStringLiteral("book:2"), QStringLiteral("Drill: day/1"));
    answerFolder(again.logic(), folder);
    QSignalSpy stillOpen(&again, &QDialog::finished);
    // Called directly and run to its end, so a dialog that had closed would already have been
    // counted below; after a click the check could come too early.
    runTask(again.downloadResult(false, QStringLiteral(".xlsx")));
    EXPECT_EQ(stillOpen.size(), 0);
    EXPECT_EQ(again.logic().lastMessage(), QStringLiteral("Permission denied"));
    EXPECT_EQ(filesIn(folder), QStringList{QStringLiteral("Drill day1.csv")});
}

} // namespace
