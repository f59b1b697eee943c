/*
 * Moves files between local folders and the server's repository, and lists or deletes what is
 * stored there. A transfer takes two steps: contentUrl asks the API for a pre-signed URL, then
 * HttpService downloads from or uploads to that URL directly. Map view files are bound to an
 * account, and the transfer is abandoned if that account is no longer signed in once the URL
 * arrives. Question book files pass no account, so that check does not apply to them. The cover
 * cache requests tell the server about a cover separately from the transfer itself.
 */
#include "net/api_service.h"

#include "net/api_service_requests.h"

using namespace ApiServiceRequests;

// ================================================================ storage

namespace {

// The one step that asks for a pre-signed URL (no busy overlay), in the
// session of `account` only (none: of whoever is signed in, for content that
// is no account's copy of a book).
QCoro::Task<ApiService::ContentUrl> contentUrl(const char *endpoint, QString body, std::optional<QString> account)
{
    HttpPostOptions options = quiet();
    options.account = std::move(account);
    const QString base = co_await ApiService::getServerUrl();
    const QString url = base + QLatin1String(endpoint);
    const Json json = co_await HttpService::httpPost(url, body, options);
    const ResponseBean reply = envelopeOf(json);
    ApiService::ContentUrl out;
    // Whether the code was a success and whether a URL was found are kept apart, because callers
    // differ: getFileUrl takes a URL under any code, while the others require both. The whole
    // reply is kept so that a failure can be logged.
    out.granted = reply.ok();
    out.url = firstUrl(reply);
    out.reply = reply;
    co_return out;
}

} // namespace

QCoro::Task<ApiService::ContentUrl> ApiService::getUploadRepositoryContentUrl(FileUploadRequest request,
                                                                              QString account)
{
    // The account becomes an optional that holds a value even when the string is empty, so an
    // empty account is not the same as passing none. The caller gets the full answer and must look
    // at both granted and url.
    co_return co_await contentUrl("/api/getUploadRepositoryContentUrl", dump(request.toJson()), account);
}

// An absent result means either that the request was refused or that it was granted without a URL.
QCoro::Task<std::optional<QString>> ApiService::getDownloadRepositoryContentUrl(FileDownloadRequest request,
                                                                              QString account)
{
    const ContentUrl answer =
        co_await contentUrl("/api/getDownloadRepositoryContentUrl", dump(request.toJson()), account);
    if (!answer.granted)
        co_return std::nullopt;
    co_return answer.url;
}

QCoro::Task<QString> ApiService::getFileUrl(FileDownloadRequest request, QString account)
{
    // Whatever the code: the URL when the reply holds one.
    const ContentUrl answer =
        co_await contentUrl("/api/getDownloadRepositoryContentUrl", dump(request.toJson()), account);
    co_return answer.url.value_or(QString());
}

// The request is logged and shows no busy overlay. A refusal is not shown to the user; it reaches
// the caller only as false.
QCoro::Task<bool> ApiService::deleteFile(FileUploadRequest request, QString account)
{
    const QString body = dump(request.toJson());
    const ResponseBean reply = co_await post("/api/deleteRepositoryContent", body, forAccount(console(false), account));
    co_return reply.ok();
}

// A failed listing and an empty folder both give an empty map here. Code that would act on files
// being absent needs getFileMapOrNone, which keeps the two apart.
QCoro::Task<QMap<QString, QString>> ApiService::getFileMap(QString folderPath)
{
    const auto map = co_await getFileMapOrNone(std::move(folderPath));
    co_return map.value_or(QMap<QString, QString>());
}

// Maps each stored file path, subfolders included, to its etag.
QCoro::Task<std::optional<QMap<QString, QString>>> ApiService::getFileMapOrNone(QString folderPath)
{
    Json json = Json::object();
    json["filePath"] = toStd(folderPath);
    json["includeSubfolders"] = true;
    json["forOrganization"] = false;
    const QString body = dump(json);
    const ResponseBean reply = co_await post("/api/listRepositoryContents", body, quiet());
    // Unlike listOf, a successful reply without a list counts as a failure here and not as an
    // empty folder.
    if (!reply.ok() || !reply.response)
        co_return std::nullopt;
    QMap<QString, QString> map;
    for (const Json &element : *reply.response) {
        if (!element.is_object())
            co_return std::nullopt;
        const auto path = element.find("filePath");
        const auto etag = element.find("etag");
        // One entry without a string path and etag rejects the whole listing, so a partial map is
        // never returned as if it were complete.
        if (path == element.end() || !path->is_string() || etag == element.end() || !etag->is_string())
            co_return std::nullopt;
        const QString key = fromStd(path->get<std::string>());
        // The first entry for a path wins, whereas a plain insert would let a later one replace
        // it: "a.png" listed with etag "1" and then "2" stays at "1".
        if (!map.contains(key))
            map.insert(key, fromStd(etag->get<std::string>()));
    }
    co_return map;
}

// The reply is dropped, so a refusal goes unnoticed by the caller. The parameters are taken by
// value because uploadQuestionBookCover starts this without awaiting it, and they must outlive
// that caller's locals.
QCoro::Task<> ApiService::updateBookCoverCache(QString bookId, QString path, QString name, QString account)
{
    Json json = Json::object();
    json["bookId"] = toStd(bookId);
    json["path"] = toStd(path);
    json["name"] = toStd(name);
    const QString body = dump(json);
    co_await post("/api/updateBookCoverImageCache", body, forAccount(quiet(), account));
}

// The envelope is handed back as it came; judging it and telling the user are up to the caller.
QCoro::Task<ResponseBean> ApiService::deleteBookCoverCache(QString bookId, QString account)
{
    const QString body = dump(Json{{"bookId", toStd(bookId)}});
    co_return co_await post("/api/deleteBookCoverImageCache", body, forAccount(HttpPostOptions(), account));
}

namespace {

// Asks `endpoint` for the pre-signed URL of the request in `body` (no busy
// overlay); a refusal or a reply without a URL is logged after
// `failurePrefix` and gives none.
QCoro::Task<std::optional<QString>> presignedUrl(const char *endpoint, QString body, const char *failurePrefix,
                                                 std::optional<QString> account)
{
    const ApiService::ContentUrl answer = co_await contentUrl(endpoint, body, account);
    // A URL that arrives with a refusal is not used. It may still be in the reply, which is why
    // the logged text is masked: whoever holds a pre-signed URL can use it until it expires.
    const std::optional<QString> url = answer.granted ? answer.url : std::nullopt;
    if (!url)
        Log::debug(lcApi(), QLatin1String(failurePrefix) + body + QStringLiteral(" : res = ")
                            + LogMasking::removePresignedUrls(dump(answer.reply.toJson())));
    co_return url;
}

// Asks for a pre-signed download URL and fetches it into folder/name; for
// `account` (none: the request touches no account's copy), both, and the
// writing of the file, only while it is signed in.
QCoro::Task<bool> downloadThrough(FileDownloadRequest request, QString folder, QString name, const char *failurePrefix,
                                  std::optional<QString> account)
{
    // The name becomes part of a local path, so it is checked before anything is joined, looked up
    // or requested.
    if (!PathSafety::isSafeName(name))
        co_return false;
    // An existing copy is never replaced, so it is not fetched again either.
    if (QFileInfo::exists(joinPath(folder, name)))
        co_return true;
    const QString body = dump(request.toJson());
    const std::optional<QString> url =
        co_await presignedUrl("/api/getDownloadRepositoryContentUrl", body, failurePrefix, account);
    // The user may sign out or switch accounts during any wait. The test is therefore run once the
    // URL has arrived and is also handed to the download, which outlasts this check. Without an
    // account it is true every time.
    const std::function<bool()> stillSignedIn = [account] { return !account || CurrentUser::isSignedIn(*account); };
    if (!url || !stillSignedIn())
        co_return false;
    const QString target = *url;
    co_return co_await HttpService::download(target, folder, name, stillSignedIn);
}

// Asks for a pre-signed upload URL and PUTs folder/name to it; for
// `account` (none: the request touches no account's copy), both only while
// it is signed in.
QCoro::Task<bool> uploadThrough(FileUploadRequest request, QString folder, QString name, const char *failurePrefix,
                                std::optional<QString> account)
{
    if (!PathSafety::isSafeName(name))
        co_return false;
    const QString body = dump(request.toJson());
    const std::optional<QString> url =
        co_await presignedUrl("/api/getUploadRepositoryContentUrl", body, failurePrefix, account);
    // The account is tested after the wait for the URL, so a file of an account that signed out
    // meanwhile is not sent.
    if (!url || (account && !CurrentUser::isSignedIn(*account)))
        co_return false;
    const QString target = *url;
    const QString file = joinPath(folder, name);
    co_return co_await HttpService::upload(target, file);
}

} // namespace

// True means that the file is in the folder, whether it was fetched now or was there already; an
// existing copy is not compared with the server's.
QCoro::Task<bool> ApiService::downloadMapViewFile(QString fileName, FileDownloadRequest request, QString folder,
                                                  QString account)
{
    co_return co_await downloadThrough(request, folder, fileName,
                                       "Failed to getDownloadRepositoryContentUrl for map view file image. req = ",
                                       account);
}

QCoro::Task<bool> ApiService::uploadMapViewFile(QString fileName, FileUploadRequest request, QString folder,
                                                QString account)
{
    co_return co_await uploadThrough(request, folder, fileName,
                                     "Failed to getUploadRepositoryContentUrl for map view file image. req = ",
                                     account);
}

QCoro::Task<bool> ApiService::downloadQuestionBookFile(QString fileName, FileDownloadRequest request, QString folder)
{
    co_return co_await downloadThrough(request, folder, fileName,
                                       "Failed to getDownloadRepositoryContentUrl for question/answer image. req = ",
                                       std::nullopt);
}

QCoro::Task<bool> ApiService::downloadQuestionBookCover(PublishedQuestionBook book, FileDownloadRequest request, QString folder)
{
    // A book without a cover file name is passed on with an empty name, which leaves the decision
    // to the name check in downloadThrough.
    const QString name = book.coverFileName().value_or(QString());
    co_return co_await downloadThrough(request, folder, name,
                                       "Failed to getDownloadRepositoryContent for QuestionBook cover. req = ",
                                       std::nullopt);
}

QCoro::Task<bool> ApiService::uploadQuestionBookFile(QString fileName, FileUploadRequest request, QString folder)
{
    co_return co_await uploadThrough(request, folder, fileName,
                                     "Failed to getUploadRepositoryContentUrl for question/answer image. req = ",
                                     std::nullopt);
}

QCoro::Task<bool> ApiService::uploadQuestionBookCover(PublishedQuestionBook book, FileUploadRequest request, QString folder)
{
    const QString name = book.coverFileName().value_or(QString());
    const bool stored = co_await uploadThrough(request, folder, name,
                                               "Failed to getUploadRepositoryContentUrl for QuestionBook cover. req = ",
                                               std::nullopt);
    // The cache request follows only a stored cover, and it is not awaited: a true result says
    // that the file was uploaded, not that the server's cover cache was updated. A book without a
    // user id is attributed to the current user.
    if (stored) {
        const QString id = book.id.value_or(QString());
        const QString path;
        // The account whose book row it is (question books are kept per
        // account, in its own folder).
        fireAndForget(updateBookCoverCache(id, path, name, book.userId.value_or(CurrentUser::id())));
    }
    co_return stored;
}
