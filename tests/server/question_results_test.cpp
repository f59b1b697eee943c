// The server's question results as the program uses them: saving a result
// (once per result, once per user for a book answered only once), the
// summaries of the owner's books, and the owner's CSV and XLSX exports,
// saved by the program under a free, safe name.

#include "sync/question_sync_env.h"
#include "support/raw_http.h"

#include "base/records/record_json.h"
#include "server/demo_seed.h"
#include "server/xlsx_sheet.h"
#include "archives/zip_util.h"

#include <QDir>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <limits>

namespace {

// Builds the body of a save request. The result is a JSON document of its own, sent inside the
// body as Base64 text, and its id is repeated outside as resultId. Its single answer carries the
// same score as the total, which is why an export of a result saved with 7 shows 7 both as the
// score and in the Q1 column. Raw posts send the bytes as they are, while calls through ApiService
// parse them back into Json first.
QByteArray request(const QString &bookId, const QString &resultId, int score, bool overwritable = true)
{
    Json result{{"id", resultId.toStdString()}, {"score", score}, {"perfectScore", 10},
                {"answers", Json::array({Json{{"questionId", "1b1b1b1b-1111-4222-8333-444455556666"}, {"score", score}}})}};
    Json body{{"bookId", bookId.toStdString()}, {"revisionId", 1}, {"date", "2026-03-02T10:00:00.000Z"},
              {"overwritable", overwritable}, {"resultId", resultId.toStdString()},
              {"result", QByteArray::fromStdString(result.dump()).toBase64().toStdString()}};
    return QByteArray::fromStdString(body.dump());
}

// Gives 0 when the reply has no JSON object or no code in it, so a broken reply fails the
// comparison with its expected code instead of throwing out of the test.
int code(const RawReply &reply) { return reply.body.is_object() ? reply.body.value("code", 0) : 0; }

// Bob posts raw requests with his cookie while the book's owner goes through ApiService, so both
// the server's replies and the program's reading of them are checked. Later expectations count the
// results saved earlier, so the order of the saves matters.
TEST(QuestionResultsServer, SavingSummariesAndWhoMaySeeThem)
{
    QuestionSyncEnv env;
    env.serverPutBook(env.makeBook(env.userId, env.t(10)), QStringLiteral("v1"), 1, {{env.otherId, 1}});
    const QByteArray bob = env.server.issueCookie(env.otherId);
    const quint16 port = env.server.port();

    EXPECT_EQ(code(rawPost(port, "/api/saveQAEXResult", bob, request(env.bookId, "r1", 6))), 200);
    // The same body sent again repeats the result id r1. It is refused even though the request
    // says overwritable, so a save that is sent twice cannot count twice.
    const RawReply again = rawPost(port, "/api/saveQAEXResult", bob, request(env.bookId, "r1", 6));
    EXPECT_EQ(code(again), 500);
    EXPECT_EQ(again.body.value("message", ""), "result already exists");
    // Bob answers again: the book may be answered again, so his latest counts.
    EXPECT_EQ(code(rawPost(port, "/api/saveQAEXResult", bob, request(env.bookId, "r2", 8))), 200);
    const ResponseBean mine = runTask(ApiService::_getInstance().sendQuestionResult(
        Json::parse(request(env.bookId, "r3", 4, false).toStdString())));
    EXPECT_EQ(mine.code, 200);
    // A new result id does not help here: r3 already stands for this user and book, and
    // overwritable is false. If r4 with its 9 had replaced the 4, the average below would be 8.5.
    const ResponseBean once = runTask(ApiService::_getInstance().sendQuestionResult(
        Json::parse(request(env.bookId, "r4", 9, false).toStdString())));
    EXPECT_EQ(once.code, 500) << "answered only once";
    // No book with this id was put on the server, and the save is answered with 403 rather than
    // the 500 used for a repeated result.
    EXPECT_EQ(code(rawPost(port, "/api/saveQAEXResult", bob,
                           request(QStringLiteral("9f9f9f9f-1111-4222-8333-444455556666"), "r5", 1))),
              403);

    const std::vector<ExamResult> exams = runTask(ApiService::_getInstance().getLastExaminationResult());
    ASSERT_EQ(exams.size(), 1u);
    // The id in a summary is the book's id with the revision appended after a colon, so it cannot
    // be compared directly with env.bookId.
    EXPECT_EQ(exams[0].bookId, env.bookId + QStringLiteral(":1"));
    EXPECT_EQ(exams[0].revision, QStringLiteral("1"));
    EXPECT_EQ(exams[0].questionBookName, QStringLiteral("Fire drill"));
    // Two people, not three results. This count matters beside the average: Bob's latest 8 and the
    // owner's 4 give 6.0, but so would 6, 8 and 4 taken together. Counting Bob's first result
    // instead of his latest would give 5.0.
    EXPECT_EQ(exams[0].examineeNumber, 2);
    EXPECT_EQ(exams[0].averagePoint, QStringLiteral("6.0"));
    EXPECT_EQ(exams[0].coverBytes, QByteArray("server content of v1-cover.png"));
    EXPECT_TRUE(runTask(ApiService::_getInstance().getLastQuestionnaireResult()).empty());

    // Only the owner sees the summaries and the exports.
    const RawReply bobs = rawPost(port, "/api/getLastExaminationResult", bob, R"({"number": 32})");
    // Asking for summaries is not refused to Bob; he gets an empty list because the book is not
    // his. The export names one book, so there he is refused with 403.
    EXPECT_TRUE(bobs.body["response"].empty());
    const RawReply bobsExport = rawPost(port, "/api/downloadQAResultCSV", bob,
                                        QByteArray(R"({"bookId": ")") + env.bookId.toUtf8() + R"("})");
    EXPECT_EQ(code(bobsExport), 403);

    // A malformed summary list is reported, not half read.
    env.server.setReply(QStringLiteral("/api/getLastExaminationResult"),
                        Json{{"code", 200}, {"message", "success"}, {"response", Json::array({Json{{"examineeNumber", "two"}}})}});
    // The canned envelope itself reports success, so the error must come from reading the list,
    // where examineeNumber is a text instead of a number.
    EXPECT_THROW(runTask(ApiService::_getInstance().getLastExaminationResult()), RecordReadError);
}

// Downloads into one shared folder throughout, so files saved by earlier steps decide which names
// are still free later on.
TEST(QuestionResultsServer, ExportsAreSavedUnderAFreeSafeName)
{
    QuestionSyncEnv env;
    env.serverPutBook(env.makeBook(env.userId, env.t(10)), QStringLiteral("v1"), 1);
    runTask(ApiService::_getInstance().sendQuestionResult(Json::parse(request(env.bookId, "r1", 7).toStdString())));
    QTemporaryDir folder;
    // Returns whether the file was saved and, in second, its path. The range takes in the date
    // that request() sends: 10:00 UTC on 2 March is 19:00 at +09:00, between the start of 1 March
    // and the end of 3 March.
    auto download = [&](const QString &name, bool csv) {
        return runTask(ApiService::_getInstance().downloadQuestionBookResult(
            QStringLiteral("2026-03-01T00:00:00.000+09:00"), QStringLiteral("2026-03-03T23:59:59.999999+09:00"),
            env.bookId, name, folder.path(), csv));
    };

    // The colon and the slash are dropped rather than replaced, so "Fire: drill/1" becomes "Fire
    // drill1" before the extension is added.
    const auto first = download(ApiService::resultFileName(QStringLiteral("Fire: drill/1"), ".csv"), true);
    ASSERT_TRUE(first.first) << first.second.toStdString();
    EXPECT_EQ(QFileInfo(first.second).fileName(), QStringLiteral("Fire drill1.csv"));
    const QByteArray csv = QuestionSyncEnv::read(first.second);
    EXPECT_TRUE(csv.startsWith("Name,User,Date,Revision,Score,Perfect score,Q1\n"));
    EXPECT_TRUE(csv.contains(",7,10,7\n"));
    // The first export already holds this name, so the number goes in before the extension and the
    // earlier file is not overwritten.
    const auto second = download(QStringLiteral("Fire drill1.csv"), true);
    EXPECT_EQ(QFileInfo(second.second).fileName(), QStringLiteral("Fire drill1(1).csv"));

    // A name of forbidden characters alone is no hidden ".csv".
    EXPECT_EQ(ApiService::resultFileName(QStringLiteral("/:*?\"<>|\\"), ".csv"), QStringLiteral("Question Result.csv"));
    EXPECT_EQ(ApiService::resultFileName(QStringLiteral(" . "), ".xlsx"), QStringLiteral("Question Result.xlsx"));
    // This name skips resultFileName, which shows that the download cleans the name it is given
    // too. With the question marks gone only the extension would remain, so the default name takes
    // their place.
    const auto hidden = download(QStringLiteral("???.xlsx"), false);
    ASSERT_TRUE(hidden.first);
    EXPECT_EQ(QFileInfo(hidden.second).fileName(), QStringLiteral("Question Result.xlsx"));
    const QByteArray xlsx = QuestionSyncEnv::read(hidden.second);
    // An XLSX workbook is a ZIP package, and these four bytes are the signature that opens its
    // first entry.
    EXPECT_TRUE(xlsx.startsWith("PK\x03\x04"));

    // Outside the range: only the head row.
    const auto early = runTask(ApiService::_getInstance().downloadQuestionBookResult(
        QStringLiteral("2025-01-01T00:00:00.000+09:00"), QStringLiteral("2025-01-02T00:00:00.000+09:00"), env.bookId,
        QStringLiteral("early.csv"), folder.path(), true));
    // One line break means the header line alone: an empty range still saves a valid file instead
    // of failing.
    EXPECT_EQ(QuestionSyncEnv::read(early.second).count('\n'), 1);

    // A refusal and a dropped reply are never reported as saved, and leave
    // no file behind.
    const QStringList before = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    FolvanexServer::Fault refuse;
    refuse.status = 500;
    env.server.addFault(QStringLiteral("/api/downloadQAResultCSV"), refuse);
    EXPECT_FALSE(download(QStringLiteral("refused.csv"), true).first);
    FolvanexServer::Fault drop;
    drop.truncate = true;
    drop.times = 5;
    env.server.addFault(QStringLiteral("/api/downloadQAResultCSV"), drop);
    bool saved = false;
    // The cut-off reply may surface as a false result or as an exception; either counts as not
    // saved. Catching it here lets the folder still be compared afterwards.
    try {
        saved = download(QStringLiteral("dropped.csv"), true).first;
    } catch (const std::exception &) {
        saved = false;
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), before);
}

} // namespace

namespace {

// Fills a fresh server with the demo data and then reads it back in two ways: directly from the
// server's items and blobs, and through the requests a signed-in user would make.
TEST(QuestionResultsServer, TheDemoSeedPublishesAnsweredQuestionBooks)
{
    TempHome home;
    FolvanexServer server;
    ASSERT_TRUE(server.start());
    DemoSeed::fill(server, server.baseUrl(), home.path() + QStringLiteral("/credentials.txt"));
    QString annId, bobId;
    // The ids are looked up by user name because ownership, permissions and cookies go by user id.
    for (const FolvanexServer::User &user : server.users()) {
        if (user.userName == QLatin1String("ann@demo.folvanex.test"))
            annId = user.userId;
        if (user.userName == QLatin1String("bob@demo.folvanex.test"))
            bobId = user.userId;
    }
    int annsQuestionBooks = 0, sharedWithAnn = 0;
    QStringList skillTypes;
    for (const FolvanexServer::Item &item : server.items()) {
        if (item.metatype != 2)
            continue;
        if (item.ownerId == annId)
            ++annsQuestionBooks;
        else if (item.permissions.contains(annId))
            ++sharedWithAnn;
        const Json form = Json::parse(item.metadata.toStdString());
        if (form["title"] != "Workshop Skills Exam")
            continue;
        for (const Json &question : form["questions"]) {
            // Types are gathered in the order of the questions, and the comparison below depends
            // on that order. A second book with the same title would lengthen the list and fail it
            // too.
            skillTypes.append(QString::fromStdString(question["type"].get<std::string>()));
            // The map of the Point question is stored with the book.
            if (question.contains("imageFileName"))
                EXPECT_TRUE(server
                                .blob(FolvanexServer::storageKey(QString::fromStdString(form["id"].get<std::string>()),
                                                                 QString::fromStdString(question["imageFileName"].get<std::string>())))
                                .value_or(QByteArray())
                                .startsWith("\x89PNG"));
        }
    }
    EXPECT_EQ(annsQuestionBooks, 3);
    EXPECT_EQ(skillTypes, (QStringList{QStringLiteral("Order"), QStringLiteral("Connect"), QStringLiteral("FillBlank"),
                                       QStringLiteral("Point")}));
    EXPECT_EQ(sharedWithAnn, 1);

    const QByteArray ann = server.issueCookie(annId);
    const RawReply exams = rawPost(server.port(), "/api/getLastExaminationResult", ann,
                                   R"({"includeBookCoverImage": true, "refresh": true, "number": 32})");
    ASSERT_EQ(exams.body["response"].size(), 1u);
    const ExamResult exam = ExamResult::fromJson(exams.body["response"][0]);
    EXPECT_EQ(exam.questionBookName, QStringLiteral("Workshop Safety Check"));
    EXPECT_EQ(exam.examineeNumber, 2);
    EXPECT_TRUE(exam.coverBytes && exam.coverBytes->startsWith("\x89PNG"));
    const RawReply feedback = rawPost(server.port(), "/api/getLastQuestionnaireResult", ann, R"({"number": 32})");
    EXPECT_EQ(feedback.body["response"].size(), 1u);
    // Bob sees none: the books are Ann's.
    const RawReply bobs = rawPost(server.port(), "/api/getLastExaminationResult", server.issueCookie(bobId), "{}");
    EXPECT_TRUE(bobs.body["response"].empty());

    // The questionnaire's exports hold what was answered, the workbook as
    // the text: the scale's value, the option picked, the text typed.
    const std::string feedbackId = feedback.body["response"][0]["bookId"].get<std::string>();
    const QByteArray ask = QByteArray::fromStdString(Json{{"bookId", feedbackId}, {"includeDetails", true}}.dump());
    const RawReply csv = rawPost(server.port(), "/api/downloadQAResultCSV", ann, ask);
    ASSERT_EQ(csv.status, 200);
    // The two zeros are the score and the perfect score, followed by the three answers. The last
    // answer is quoted because it contains a comma, which would otherwise split it into two cells.
    EXPECT_TRUE(csv.bytes.contains(",0,0,4,Morning,\"More hands-on practice, please.\"\n")) << csv.bytes.toStdString();
    const RawReply xlsx = rawPost(server.port(), "/api/downloadQAResultXLSX", ann, ask);
    ASSERT_EQ(xlsx.status, 200);
    QTemporaryDir unpacked;
    const QString workbook = unpacked.filePath(QStringLiteral("results.xlsx"));
    QFile file(workbook);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xlsx.bytes);
    // Closing writes out what is still buffered; without it the unpacking below could read an
    // incomplete archive.
    file.close();
    // The workbook itself already lies in the temporary folder, so it is unpacked into a new,
    // empty folder beneath it.
    const QString sheetFolder = unpacked.filePath(QStringLiteral("sheet"));
    ASSERT_TRUE(QDir().mkpath(sheetFolder));
    runTask(ZipUtil::unZipFileInEmptyDirectory(workbook, sheetFolder));
    const QByteArray sheet = QuestionSyncEnv::read(sheetFolder + QStringLiteral("/xl/worksheets/sheet1.xml"));
    // Two people's answers are looked for. The scale values must stand in v elements as numbers,
    // while the texts are matched only between tags, whatever element holds them.
    for (const char *answered : {"<v>4</v>", "<v>3</v>", ">Morning<", ">Afternoon<", ">More hands-on practice, please.<",
                                 ">Shorter sessions in the afternoon.<"})
        EXPECT_TRUE(sheet.contains(answered)) << answered << "\n" << sheet.toStdString();
}

// The answer literal is split after \x01 on purpose: a hex escape takes in every hex digit that
// follows, so "\x01bell" would swallow the b and the e. The 007 and 1e5 cells look like numbers
// but would change if stored as such, to 7 and 100000.
TEST(QuestionResultsServer, AWorkbookKeepsEveryTypedText)
{
    // Control characters a text answer may hold cannot stand in XML: they
    // are left out, markup is escaped, spaces kept, and numbers are numbers.
    const QByteArray workbook = XlsxSheet::write({{QStringLiteral("Score"), QStringLiteral("Answer")},
                                                  {QStringLiteral("7"), QString::fromLatin1(" <b>&\x01" "bell\x07 ")},
                                                  {QStringLiteral("007"), QStringLiteral("1e5")}});
    QTemporaryDir unpacked;
    QFile file(unpacked.filePath(QStringLiteral("w.xlsx")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(workbook);
    file.close();
    const QString folder = unpacked.filePath(QStringLiteral("x"));
    ASSERT_TRUE(QDir().mkpath(folder));
    runTask(ZipUtil::unZipFileInEmptyDirectory(file.fileName(), folder));
    const QByteArray sheet = QuestionSyncEnv::read(folder + QStringLiteral("/xl/worksheets/sheet1.xml"));
    EXPECT_TRUE(sheet.contains(R"(<c r="A2"><v>7</v></c>)")) << sheet.toStdString();
    // Both control characters are gone, yet the space before the text and the one after the bell
    // character remain. The preserve attribute tells readers of the XML to keep them.
    EXPECT_TRUE(sheet.contains(R"(<t xml:space="preserve"> &lt;b&gt;&amp;bell </t>)")) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(R"(<c r="A3" t="inlineStr"><is><t xml:space="preserve">007</t>)")) << sheet.toStdString();
    EXPECT_FALSE(sheet.contains('\x01'));
    // The stream reader finds errors only as it reads, so the sheet is read through to the end.
    // The loop also stops at an error, because atEnd() is then true, and hasError() tells the two
    // cases apart.
    QXmlStreamReader xml(sheet);
    while (!xml.atEnd())
        xml.readNext();
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
}

// The CSV export keeps a cell a spreadsheet would take for a formula as
// text (plain numbers stay numbers); summaries add scores of any size; one
// account keeps a bounded number of results.
TEST(QuestionResultsServer, ExportCellsStayTextSummariesAddAnyScoreAndResultsAreBounded)
{
    QuestionSyncEnv env;
    env.serverPutBook(env.makeBook(env.userId, env.t(10)), QStringLiteral("v1"), 1, {{env.otherId, 1}});
    const QByteArray ann = env.server.issueCookie(env.userId);
    const QByteArray bob = env.server.issueCookie(env.otherId);
    const quint16 port = env.server.port();
    // With the last name cleared, the name cell starts with the @ of the first name, which is what
    // a spreadsheet would take for a formula.
    env.server.editUser(QStringLiteral("bob@example.com"), [](FolvanexServer::User &user) {
        user.firstName = QStringLiteral("@SUM(1+1)");
        user.lastName.clear();
    });
    // Unlike request(), this takes a free text as the date and a 64-bit score, and sends no
    // answers, so the exported rows end after the perfect score.
    auto saved = [&](const QByteArray &cookie, const QString &bookId, const char *resultId, const char *date, qint64 score) {
        const Json result{{"id", resultId}, {"score", score}, {"perfectScore", 10}, {"answers", Json::array()}};
        const Json body{{"bookId", bookId.toStdString()}, {"revisionId", 1}, {"date", date}, {"resultId", resultId},
                        {"result", QByteArray::fromStdString(result.dump()).toBase64().toStdString()}};
        return code(rawPost(port, "/api/saveQAEXResult", cookie, QByteArray::fromStdString(body.dump())));
    };
    // Two scores of this size do not fit a signed 64-bit sum: wrapped around, they would add up to
    // -2 and average -1.
    const qint64 most = std::numeric_limits<qint64>::max();
    ASSERT_EQ(saved(bob, env.bookId, "r1", "=HYPERLINK(\"http://x\")", most), 200);
    ASSERT_EQ(saved(ann, env.bookId, "r2", "-2+3", most), 200);

    const RawReply csv = rawPost(port, "/api/downloadQAResultCSV", ann,
                                 QByteArray(R"({"bookId": ")") + env.bookId.toUtf8() + R"("})");
    // The name and the date each get a leading apostrophe. The date also contains quotes, so the
    // cell is quoted and its inner quotes doubled. The mail address has its @ further in and stays
    // as it is, as does the score, a plain number.
    EXPECT_TRUE(csv.bytes.contains("\n'@SUM(1+1),bob@example.com,\"'=HYPERLINK(\"\"http://x\"\")\",1,9223372036854775807,10\n"))
        << csv.bytes.toStdString();
    // A leading minus alone does not decide it: -2+3 is not a plain number, so it is marked as
    // text.
    EXPECT_TRUE(csv.bytes.contains(",'-2+3,1,9223372036854775807,10\n")) << csv.bytes.toStdString();

    const RawReply summary = rawPost(port, "/api/getLastExaminationResult", ann, R"({"number": 32})");
    ASSERT_EQ(summary.body["response"].size(), 1u) << summary.bytes.toStdString();
    // The average is worked out in floating point. A double cannot hold 9223372036854775807
    // exactly, and the nearest value it can hold is one higher.
    EXPECT_EQ(summary.body["response"][0]["averagePoint"], "9223372036854775808.0");

    // A second published book: Bob may keep one result only.
    SyncRepository::Item second = *env.repo.item(env.bookId);
    second.uuid = QStringLiteral("2b2b2b2b-1111-4222-8333-444455556666");
    env.repo.putItem(second);
    FolvanexServer::Limits limits;
    // Bob already keeps r1 for the first book, so a limit of one is used up before he answers the
    // second.
    limits.savedResults = 1;
    env.server.setLimits(limits);
    const RawReply over = rawPost(port, "/api/saveQAEXResult", bob,
                                  request(second.uuid, QStringLiteral("r3"), 5));
    EXPECT_EQ(code(over), 500);
    EXPECT_EQ(over.body.value("message", ""), "Too many results");
    // Answering the same book again replaces the one kept.
    EXPECT_EQ(code(rawPost(port, "/api/saveQAEXResult", bob, request(env.bookId, QStringLiteral("r4"), 5))), 200);
}

} // namespace
