/*
 * Gets a file's download address from ApiService, or from a replacement source while one is set.
 */
#include "app/kit/thumbnails/file_url_source.h"

#include "net/api_service.h"

namespace {

FileUrlSource::UrlSource &urlSource()
{
    static FileUrlSource::UrlSource source;
    return source;
}

} // namespace

QCoro::Task<QString> FileUrlSource::_getFileUrl(FileDownloadRequest request)
{
    if (urlSource())
        co_return co_await urlSource()(std::move(request));
    co_return co_await ApiService::_getInstance().getFileUrl(std::move(request));
}

// Setting an empty function brings ApiService back, as _getFileUrl() tests the source on each
// call.
void FileUrlSource::setUrlSourceForTesting(UrlSource source) { urlSource() = std::move(source); }
