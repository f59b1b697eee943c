#pragma once

#include "net/records/file_download_request.h"

#include <QCoroTask>
#include <QString>

#include <functional>

// Where the previews get a file's download URL from: the server, unless a
// test has put its own source in its place.
class FileUrlSource {
public:
    // The download URL of a file ("" when the server gives none).
    static QCoro::Task<QString> _getFileUrl(FileDownloadRequest request);

    // Replaces where download URLs come from (tests); empty restores the
    // server.
    using UrlSource = std::function<QCoro::Task<QString>(FileDownloadRequest)>;
    static void setUrlSourceForTesting(UrlSource source);
};
