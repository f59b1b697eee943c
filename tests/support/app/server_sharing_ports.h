/*
 * Fills two structs of callbacks that sharing code calls instead of reaching the services itself.
 * The server calls go to ApiService, the signed-in name comes from RecordContext and the local
 * books from ConfigDataManager. The singletons are looked up inside the callbacks, so building the
 * ports touches neither the network nor the store.
 */
#pragma once

#include "account/record_context.h"
#include "net/api_service.h"
#include "questions/config_data_manager.h"
#include "sharing/share_page_ports.h"
#include "sharing/sharing_ports.h"

#include <memory>

// The sharing ports as the shell's wiring fills them, through the program's
// server client and local stores, for tests that talk to the local server
// without the shell.
namespace testing_support {

inline SharingPorts serverSharingPorts()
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
    ports.setSharing = [](SharingBook book) {
        return ApiService::_getInstance().setFolvaneSharing(std::move(book), false);
    };
    // Empty both when nobody is signed in and when the signed-in user has no name.
    ports.signedInUserName = []() -> std::optional<QString> {
        const std::optional<UserBean> user = RecordContext::signedInUser();
        return user ? user->userName : std::nullopt;
    };
    return ports;
}

inline SharePagePorts serverSharePagePorts()
{
    SharePagePorts ports;
    // Shared by the two callbacks below, so it lives as long as either does; each call of this
    // function makes a separate list.
    auto skipped = std::make_shared<QStringList>();
    ports.listSharing = [skipped]() -> QCoro::Task<std::optional<std::vector<SharingBook>>> {
        // Without this, records skipped by an earlier listing would still be reported after a new
        // one.
        skipped->clear();
        co_return co_await ApiService::_getInstance().getSharingBooks(skipped);
    };
    ports.skippedRecords = [skipped] { return *skipped; };
    ports.localBooks = []() -> QCoro::Task<std::vector<BookWrapperPtr>> {
        co_return co_await ConfigDataManager::instance().getBooks();
    };
    return ports;
}

} // namespace testing_support
