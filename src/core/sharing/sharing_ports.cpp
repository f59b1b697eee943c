/*
 * Connects the sharing ports to the server client and the signed-in account. The functions capture
 * nothing and look up the client or the account when called, so the struct can be copied freely
 * and a later call follows a change of user. The clock is left empty, so now() gives the system
 * time.
 */
#include "sharing/sharing_ports.h"

#include "account/record_context.h"
#include "net/api_service.h"

SharingPorts SharingPorts::server()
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
    ports.signedInUserName = []() -> std::optional<QString> {
        const std::optional<UserBean> user = RecordContext::signedInUser();
        // Nobody signed in and an account without a user name both come out as none.
        return user ? user->userName : std::nullopt;
    };
    return ports;
}
