/*
 * Adapts the ApiService singleton, the signed-in user and the local book store to the port structs
 * of the sharing dialogs and page. The server hooks look the singleton up on each call and hold
 * nothing themselves. The page's listing also leaves two side results, the skipped records and the
 * failure text, which other hooks of the same struct read afterwards.
 */
#include "app/shell/wiring/sharing_wiring.h"

#include "account/record_context.h"
#include "net/api_service.h"
#include "questions/config_data_manager.h"

#include <memory>

SharingPorts SharingWiring::server()
{
    SharingPorts ports;
    ports.getSharingBook = [](QString uuid) { return ApiService::_getInstance().getSharingBook(std::move(uuid)); };
    ports.getGroups = [] { return ApiService::_getInstance().getGroups(); };
    ports.getSharingCandidates = [](QString text) {
        return ApiService::_getInstance().getSharingCandidates(std::move(text));
    };
    ports.getProfileImage = [](QStringList names) { return ApiService::_getInstance().getProfileImage(std::move(names)); };
    ports.generateAccessCode = [] { return ApiService::_getInstance().getAccessCode(); };
    ports.listAccessCodes = [] { return ApiService::_getInstance().getAccessCodeList(); };
    ports.removeAccessCode = [](QString code) { return ApiService::_getInstance().removeAccessCode(std::move(code)); };
    // The sharing page tells a refusal itself, naming the book.
    ports.setSharing = [](SharingBook book) {
        return ApiService::_getInstance().setFolvaneSharing(std::move(book), false);
    };
    // Nullopt stands both for nobody signed in and for a user record without a name.
    ports.signedInUserName = []() -> std::optional<QString> {
        const std::optional<UserBean> user = RecordContext::signedInUser();
        return user ? user->userName : std::nullopt;
    };
    return ports;
}

SharePagePorts SharingWiring::sharePage()
{
    SharePagePorts ports;
    // Held by shared_ptr because three hooks, and every copy of the ports, must see the same pair.
    auto skipped = std::make_shared<QStringList>();
    auto failure = std::make_shared<QString>();
    ports.listSharing = [skipped, failure]() -> QCoro::Task<std::optional<std::vector<SharingBook>>> {
        // Emptied before the request, so a listing does not report what an earlier one left.
        skipped->clear();
        failure->clear();
        co_return co_await ApiService::_getInstance().getSharingBooks(skipped, failure);
    };
    ports.skippedRecords = [skipped] { return *skipped; };
    ports.failureReason = [failure] { return *failure; };
    ports.localBooks = []() -> QCoro::Task<std::vector<BookWrapperPtr>> {
        co_return co_await ConfigDataManager::instance().getBooks();
    };
    return ports;
}
