#include "library/file_addresses.h"

#include "net/api_service.h"

QCoro::Task<std::optional<QString>> FileAddresses::downloadUrl(FileDownloadRequest request)
{
    std::optional<QString> url;
    try {
        url = co_await ApiService::_getInstance().getDownloadRepositoryContentUrl(std::move(request));
    } catch (...) {
        // No connection, or a reply that is no answer: no address.
        url.reset();
    }
    co_return url;
}

QCoro::Task<QString> FileAddresses::previewUrl(FileDownloadRequest request)
{
    QString url;
    try {
        url = co_await ApiService::_getInstance().getFileUrl(std::move(request));
    } catch (...) {
        url.clear();
    }
    co_return url;
}
