#pragma once

#include "net/records/file_download_request.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// Where the server lets this account read an item's file: a pre-signed
// address, good for a while, for a viewer or an online preview to load.
class FileAddresses {
public:
    // The address when the server grants it; none when it refuses, gives no
    // address, or does not answer (the caller offers to try again).
    static QCoro::Task<std::optional<QString>> downloadUrl(FileDownloadRequest request);
    // The address a preview loads: whatever the reply's code, the address
    // when the reply holds one; "" otherwise.
    static QCoro::Task<QString> previewUrl(FileDownloadRequest request);
};
