#include "library/file_addresses.h"

#include "account/current_user.h"
#include "net/api_service.h"

QCoro::Task<std::optional<QString>> FileAddresses::downloadUrl(FileDownloadRequest request)
{
    // Asked for in the session of the account signed in now, or not at all.
    const QString account = CurrentUser::id();
    std::optional<QString> url;
    try {
        url = co_await ApiService::_getInstance().getDownloadRepositoryContentUrl(std::move(request), account);
    } catch (...) {
        // No connection, or a reply that is no answer: no address.
        url.reset();
    }
    co_return url;
}

QCoro::Task<QString> FileAddresses::previewUrl(FileDownloadRequest request)
{
    const QString account = CurrentUser::id();
    QString url;
    try {
        url = co_await ApiService::_getInstance().getFileUrl(std::move(request), account);
    } catch (...) {
        url.clear();
    }
    co_return url;
}
