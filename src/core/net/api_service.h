#pragma once

#include "net/records/access_code_bean.h"
#include "net/records/book_request_bean.h"
#include "net/records/book_upload_request.h"
#include "net/records/message_bean.h"
#include "net/records/file_download_request.h"
#include "net/records/file_upload_request.h"
#include "account/managed_user.h"
#include "account/managed_user_group.h"
#include "account/organization.h"
#include "net/records/response_book_bean.h"
#include "net/records/sharing_book.h"
#include "account/user_bean.h"
#include "net/http_service.h"
#include "net/listing_reader.h"
#include "net/records/response_bean.h"
#include "net/records/server_model.h"
#include "questions/published_question_book.h"
#include "questions/question_result.h"
#include "base/json.h"

#include <QCoroTask>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The program's client of the account and repository server: one
// asynchronous operation per endpoint, built on HttpService. Screens, logic
// and the synchronisation never build a server request themselves. Failures
// across the server boundary are values: a wrapper gives its failure result
// (nothing, false, an empty list or the envelope) instead of throwing.
class ApiService {
public:
    static ApiService &_getInstance();

    // The server base URL: the holder's, else the stored one, else the
    // default server (a setting); whichever is found stays in the holder.
    static QCoro::Task<QString> getServerUrl();

    // Listings of more than this many items are parsed on the one worker.
    static constexpr std::size_t inlineParseLimit = 30;

    // ---- account, profile and service ----
    // The sign-ins: on success the session they opened becomes the
    // program's (its cookie stored, its server the server).
    QCoro::Task<std::optional<UserBean>> login(QString baseUrl, UserBean user, bool loading = true);
    QCoro::Task<std::optional<UserBean>> googleLogin(QString baseUrl, UserBean user);
    // `invite` is the InviteUser JSON (user name, names, invitation code,
    // new password).
    QCoro::Task<std::optional<UserBean>> invitationLogin(QString baseUrl, Json invite);
    // The same sign-ins with their session held back: nothing of the
    // program's session changes; the caller adopts the session (useSession)
    // once it knows the account is to be the signed-in one.
    struct SignInReply {
        std::optional<UserBean> user;
        // Set with the user.
        std::optional<HttpSession> session;
    };
    QCoro::Task<SignInReply> loginHeld(QString baseUrl, UserBean user, bool loading = true);
    QCoro::Task<SignInReply> googleLoginHeld(QString baseUrl, UserBean user);
    QCoro::Task<SignInReply> invitationLoginHeld(QString baseUrl, Json invite);
    // Makes a held session the program's: its cookie (when it has one) is
    // stored with the time of the sign-in, and its server becomes the server.
    static void useSession(const HttpSession &session);
    QCoro::Task<std::optional<UserBean>> signUp(QString baseUrl, UserBean user);
    QCoro::Task<> forgotPassword(QString baseUrl, QString userName);
    // The requests of an account still setting up (verify, resend, change
    // the password) run in its held session when one is given.
    QCoro::Task<std::optional<UserBean>> verified(UserBean user, std::optional<HttpSession> session = std::nullopt);
    QCoro::Task<> reVerified(std::optional<HttpSession> session = std::nullopt);
    // Tells the server the session ends; quiet (no busy overlay), as nobody
    // waits for it.
    QCoro::Task<bool> logout();
    QCoro::Task<std::optional<UserBean>> getUser();
    QCoro::Task<std::optional<Organization>> getOrganization();
    QCoro::Task<std::optional<UserBean>> modifyUser(UserBean user, std::optional<HttpSession> session = std::nullopt);
    QCoro::Task<std::optional<UserBean>> deleteAccount(UserBean user);
    // Play lists by book id, each the JSON of the book's saved play list.
    QCoro::Task<bool> modifyProperty(QMap<QString, Json> playlists);
    QCoro::Task<std::optional<QString>> downloadBackground();
    QCoro::Task<> uploadBackground(std::optional<QString> picturePath);
    QCoro::Task<bool> sendFeedBack(QString text, QString userAgent);
    QCoro::Task<ResponseBean> logFolvaneOperation(QString operationsJson);

    // ---- workgroups ----
    // `failure`, when given, gets why a failed listing failed (failureText).
    QCoro::Task<std::optional<std::vector<ManagedUserGroup>>> getManagedUserGroups(bool users = true, bool joined = false,
                                                                                    bool books = false, bool loading = true,
                                                                                    std::shared_ptr<QString> failure = nullptr);
    QCoro::Task<ResponseBean> addWorkgroup(ManagedUserGroup group);
    QCoro::Task<ResponseBean> modifyWorkgroup(ManagedUserGroup group);
    QCoro::Task<ResponseBean> deleteWorkgroup(ManagedUserGroup group);
    QCoro::Task<std::optional<ManagedUser>> addManagedUser(ManagedUser member);
    QCoro::Task<std::optional<ManagedUser>> modifyManagedUser(ManagedUser member);
    QCoro::Task<bool> deleteManagedUser(ManagedUser member);
    QCoro::Task<std::optional<ManagedUser>> approveManagedUserJoin(ManagedUser member);
    QCoro::Task<std::optional<ManagedUser>> rejectManagedUserJoin(ManagedUser member);
    QCoro::Task<bool> acceptInvitation(QString invitationCode);
    // Declines the signed-in user's invitation into the workgroup.
    QCoro::Task<bool> rejectInvitation(QString workgroupId);
    QCoro::Task<ResponseBean> requestWorkgroupInvite(QString workgroupId);
    // Asks to join the workgroup a join link (WorkgroupJoinLink) names: the
    // request goes to the current server's join route with the link's id and
    // name, with the login cookie. Text that is not a join link, or a link to
    // another server, is refused before any request, with the error toast, as
    // false.
    QCoro::Task<bool> joinWorkgroup(QString joinUrl);

    // ---- sharing and access codes (the records of the sharing screens come
    // with them) ----
    // One book's sharing: a record on code 200 with at least one item,
    // none on a 200 without items, a failure otherwise.
    QCoro::Task<SharingFetch> getSharingBook(QString uuid);
    // Stores a book's sharing; the envelope always. Every refusal (any code,
    // a lost reply) is told to the user first with sharingRefusalText,
    // unless `alert` is false and the caller tells it in its own words.
    QCoro::Task<ResponseBean> setFolvaneSharing(SharingBook book, bool alert = true);
    // The same for a record already in its outgoing form (SharingBook's
    // toJson, whose user names are written as "userName" and would not read
    // back).
    QCoro::Task<ResponseBean> setFolvaneSharingForm(Json form);
    // The user's words for a refused sharing save: the server's message for
    // code 400, fixed texts for the sharing and disk limits, a refusal and a
    // missing book, and a general one for anything else (a lost reply).
    static QString sharingRefusalText(const ResponseBean &reply);
    // Why a request failed, in words a user can read: the server's message,
    // else what kind of failure it was (never empty).
    static QString failureText(const ResponseBean &reply);
    // The owner's books with their sharing; none when the reply failed.
    // A record this program cannot read is left out and, when `skipped` is
    // given, named there (its title, else its id), so the others still show.
    // `failure`, when given, gets why a failed listing failed.
    QCoro::Task<std::optional<std::vector<SharingBook>>> getSharingBooks(std::shared_ptr<QStringList> skipped = nullptr,
                                                                         std::shared_ptr<QString> failure = nullptr);
    // The groups and workgroups the user may share with (no busy overlay);
    // none on failure.
    QCoro::Task<std::optional<std::vector<SharedGroups>>> getGroups();
    // The users' profile pictures; an empty list on any failure.
    QCoro::Task<std::vector<SharingUsers>> getProfileImage(QStringList names);
    // At most maxSharingCandidates user names containing the text; an
    // empty list on any failure.
    QCoro::Task<QStringList> getSharingCandidates(QString text);
    static constexpr int maxSharingCandidates = 20;
    QCoro::Task<std::optional<QString>> getAccessCode();
    QCoro::Task<std::vector<AccessCodeBean>> getAccessCodeList();
    QCoro::Task<bool> removeAccessCode(QString code);

    // ---- messages ----
    // The inbox and the sent box; none unless the server answered code 200
    // with a "response" list (a failure is never read as an empty box). The
    // reply is parsed and its records built off the event loop when large;
    // an element that is not an object is left out.
    QCoro::Task<std::optional<std::vector<ReceivedMessage>>> getReceivedMessages(bool loading = true);
    // `failure`, when given, gets why a failed listing failed.
    QCoro::Task<std::optional<std::vector<SentMessage>>> getSentMessages(std::shared_ptr<QString> failure = nullptr);
    // "" on success; throws std::runtime_error with the server's message.
    QCoro::Task<QString> sendMessage(QString title, QString content, QStringList receivers);
    QCoro::Task<bool> deleteSentMessage(QStringList messageIds);

    // ---- question results ----
    QCoro::Task<ResponseBean> sendQuestionResult(Json result);
    // The latest result summaries of the signed-in user's published exams
    // (questionnaires), with the busy overlay; an empty list when the server
    // does not answer with success. An element of the wrong shape throws
    // RecordReadError (the list is not half read); a cover that is not
    // base64 is read as no cover.
    QCoro::Task<std::vector<ExamResult>> getLastExaminationResult();
    QCoro::Task<std::vector<QuestionnaireResult>> getLastQuestionnaireResult();
    // The server's export of a book's results between two times, saved as
    // folder/fileName (or the first free "name(n).ext" beside an existing
    // file), written through a temporary name so nothing partial is ever
    // left under a final name. (true, saved path) or (false, the reason: the
    // server's message or reply text, or why nothing was written). A
    // transport or file-system failure throws; it is never reported as
    // saved. The file name is cleaned by resultFileName first.
    QCoro::Task<std::pair<bool, QString>> downloadQuestionBookResult(QString from, QString to, QString bookId,
                                                                    QString fileName, QString folder, bool csv);
    // The file name for a book's result export: `bookName` without the
    // characters a file name may not hold (\ / : * ? " < > | and control
    // characters), followed by `extension` (".csv", ".xlsx"). A name left
    // empty (or only dots and spaces) becomes "Question Result", so the
    // file is never a hidden ".csv".
    static QString resultFileName(const QString &bookName, const QString &extension);

    // ---- repository ----
    // Ids of books with the server revision this machine's index holds.
    using KnownRevisions = QHash<QString, qint64>;
    // Every request below that sends, fetches or writes a copy's state takes
    // the account whose copy it is, bound by the caller when its operation
    // starts: it is sent only in that account's session
    // (HttpPostOptions::account), so work begun for one account never goes
    // out once another has signed in, and it fails instead.
    //
    // Book items listed at the revision `known` gives for their id come back
    // with knownRevision set and their book text unread.
    QCoro::Task<std::optional<std::vector<ResponseBookBean>>> getAllBooksOptimized(BookRequestBean request,
                                                                                   QString account,
                                                                                   KnownRevisions known = {});
    QCoro::Task<bool> uploadBook(BookUploadRequest request, QString account);
    QCoro::Task<ResponseBean> uploadBooks(std::vector<BookUploadRequest> requests, QString account);
    QCoro::Task<ResponseBean> uploadBookReturnResponseBean(BookUploadRequest request, QString account);
    // A pre-signed URL request's answer: whether the server granted it (code
    // 200), and the URL the reply holds, if any.
    struct ContentUrl {
        bool granted = false;
        std::optional<QString> url;
        ResponseBean reply;
    };
    // Every pre-signed URL (download, upload, Office rendition) is asked for
    // through one step, without the busy overlay.
    QCoro::Task<ContentUrl> getUploadRepositoryContentUrl(FileUploadRequest request, QString account);
    QCoro::Task<std::optional<QString>> getDownloadRepositoryContentUrl(FileDownloadRequest request, QString account);
    QCoro::Task<QString> getFileUrl(FileDownloadRequest request, QString account);
    QCoro::Task<bool> deleteFile(FileUploadRequest request, QString account);
    QCoro::Task<QMap<QString, QString>> getFileMap(QString folderPath);
    // The same listing, but none when the request or its reply failed (an
    // empty map then means the server holds no file there).
    QCoro::Task<std::optional<QMap<QString, QString>>> getFileMapOrNone(QString folderPath);
    QCoro::Task<> updateBookCoverCache(QString bookId, QString path, QString name, QString account);
    QCoro::Task<ResponseBean> deleteBookCoverCache(QString bookId, QString account);
    // The map-view picture's transfers; the content goes (or comes, and is
    // written into the book's folder) only while `account` is still signed
    // in.
    QCoro::Task<bool> downloadMapViewFile(QString fileName, FileDownloadRequest request, QString folder,
                                          QString account);
    QCoro::Task<bool> uploadMapViewFile(QString fileName, FileUploadRequest request, QString folder,
                                        QString account);
    QCoro::Task<bool> downloadQuestionBookFile(QString fileName, FileDownloadRequest request, QString folder);
    QCoro::Task<bool> downloadQuestionBookCover(PublishedQuestionBook book, FileDownloadRequest request, QString folder);
    QCoro::Task<bool> uploadQuestionBookFile(QString fileName, FileUploadRequest request, QString folder);
    QCoro::Task<bool> uploadQuestionBookCover(PublishedQuestionBook book, FileUploadRequest request, QString folder);

    // Parses listed repository items: items below permission 1 are left out,
    // deleted ones keep only their id, metatype and mark. A malformed item is
    // left out with a line in the daily log (its id alone stays when it can
    // be read); only a "response" that is not a list fails (none, the reason
    // in *error). Runs on a worker.
    static std::optional<std::vector<ResponseBookBean>> parseRepositoryItems(const Json &items, const UserBean *user,
                                                                             QString *error = nullptr);
    // The same over items read off the wire with their book texts apart;
    // book items at a revision `known` holds keep their text unread.
    static std::vector<ResponseBookBean> parseRepositoryItems(const std::vector<ListingReader::Item> &items,
                                                              const UserBean *user, const KnownRevisions &known = {});

    // Whether the last listing that reached the parse ran off the event
    // loop's thread (tests and benchmarks).
    static bool lastListingParsedOffThread();

    // ---- settings (the shell's). The signed-in user and the locale's
    // language come from RecordContext, the server URL holder, the stored
    // server URL and what happens when the server removed a user from the
    // core's ports (CorePorts). ----
    // The program's server URL holder (the global configuration's), else the
    // core's own.
    static ServerModel *serverModel();
    // Settings: the public service's base URL and the feedback endpoint.
    static void setDefaultServerUrl(const QString &url);
    static QString defaultServerUrl();
    static void setFeedbackUrl(const QString &url);
    static QString feedbackUrl();

private:
    ApiService() = default;
};
