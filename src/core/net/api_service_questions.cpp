/*
 * Sends a question result, lists the latest exam and questionnaire summaries, and saves a book's
 * result export to disk. The two listings share their request and their conversion, and differ in
 * path and record type. The export checks name and folder before it asks the server, and writes
 * only once the reply's content type shows that the body is the file. A refusal comes back as
 * false with a reason, while no answer at all throws.
 */
#include "net/api_service.h"

#include "net/api_service_requests.h"

using namespace ApiServiceRequests;

// ================================================================ question results

QCoro::Task<ResponseBean> ApiService::sendQuestionResult(Json result)
{
    const QString body = dump(result);
    co_return co_await post("/api/saveQAEXResult", body);
}

namespace {

// The result-summary request: both lists are asked for the same way.
QCoro::Task<ResponseBean> lastResults(const char *path)
{
    Json json = Json::object();
    json["includeBookCoverImage"] = true;
    json["refresh"] = true;
    json["number"] = 32;
    const QString body = dump(json);
    co_return co_await post(path, body);
}

// A failed reply and a reply without results both give an empty list, so the caller cannot tell
// them apart here.
template <typename T>
std::vector<T> resultsOf(const ResponseBean &reply)
{
    std::vector<T> list;
    if (!reply.ok() || !reply.response)
        return list;
    list.reserve(reply.response->size());
    for (const Json &element : *reply.response)
        list.push_back(T::fromJson(element));
    return list;
}

} // namespace

QCoro::Task<std::vector<ExamResult>> ApiService::getLastExaminationResult()
{
    const ResponseBean reply = co_await lastResults("/api/getLastExaminationResult");
    co_return resultsOf<ExamResult>(reply);
}

QCoro::Task<std::vector<QuestionnaireResult>> ApiService::getLastQuestionnaireResult()
{
    const ResponseBean reply = co_await lastResults("/api/getLastQuestionnaireResult");
    co_return resultsOf<QuestionnaireResult>(reply);
}

// Filters the name character by character and adds the extension unfiltered: Unit 1/2: "A" with
// ".csv" gives Unit 12 A.csv.
QString ApiService::resultFileName(const QString &bookName, const QString &extension)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString name;
    name.reserve(bookName.size());
    for (const QChar c : bookName)
        if (!forbidden.contains(c) && c.category() != QChar::Other_Control)
            name.append(c);
    // A name of dots and spaces alone would give a hidden file or none.
    bool blank = true;
    for (const QChar c : name)
        if (c != QLatin1Char('.') && !c.isSpace())
            blank = false;
    if (blank)
        name = QStringLiteral("Question Result");
    return name + extension;
}

QCoro::Task<std::pair<bool, QString>> ApiService::downloadQuestionBookResult(QString from, QString to, QString bookId,
                                                                            QString fileName, QString folder, bool csv)
{
    const QString extension = csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    // The extension is split off before cleaning so that the blank test sees the bare name: ".csv"
    // becomes "Question Result.csv". It is put back as the caller spelled it, so "marks.CSV" keeps
    // its capitals, and a name without it gets none added.
    const bool hasExtension = fileName.endsWith(extension, Qt::CaseInsensitive);
    const QString base = hasExtension ? fileName.chopped(extension.size()) : fileName;
    const QString name = resultFileName(base, hasExtension ? fileName.right(extension.size()) : QString());
    if (!PathSafety::isSafeName(name))
        co_return std::make_pair(false, QStringLiteral("Invalid file name"));
    // Tested before the request, so no export is fetched that has nowhere to go.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        co_return std::make_pair(false, QStringLiteral("The folder does not exist: ") + folder);
    Json json = Json::object();
    json["from"] = toStd(from);
    json["to"] = toStd(to);
    json["filename"] = toStd(name);
    json["bookId"] = toStd(bookId);
    json["includeDetails"] = true;
    const QString server = co_await getServerUrl();
    const QString url = server + (csv ? QStringLiteral("/api/downloadQAResultCSV") : QStringLiteral("/api/downloadQAResultXLSX"));
    const QString body = dump(json);
    const HttpResponse response = co_await HttpService::httpPostResponse(url, body);
    // Status 0 has to be caught before the test below, which would turn a lost reply into an
    // ordinary refusal with the body as its reason.
    if (response.statusCode == 0)
        throw std::runtime_error("The server did not answer the result download");
    if (response.statusCode != 200)
        co_return std::make_pair(false, QString::fromUtf8(response.body));
    const QByteArray expected = csv ? QByteArray("text/csv")
                                    : QByteArray("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    // Status 200 alone does not prove that the body is the export. Only the content type of the
    // requested format lets it be written to disk.
    if (response.header("content-type") != expected) {
        // Not the file: the body is the server's envelope.
        const std::optional<Json> reply = JsonText::tryParse(response.body);
        if (!reply || !reply->is_object())
            co_return std::make_pair(false, QStringLiteral("The reply is neither the file nor a JSON envelope"));
        co_return std::make_pair(false, envelopeOf(*reply).messageText());
    }
    // Written under a temporary name and renamed to the first free name: a
    // failure leaves no partial file, and an existing file is never replaced.
    const QString target = joinPath(folder, name);
    const QString saved = co_await FileUtil::saveWithBytes(response.body, target, true);
    // An empty path is the sign that nothing was written. Otherwise the path may differ from the
    // target when that name was taken, so callers need the returned one.
    if (saved.isEmpty())
        co_return std::make_pair(false, QStringLiteral("Cannot write ") + target);
    co_return std::make_pair(true, saved);
}
