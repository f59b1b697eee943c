#pragma once

#include "bean/book_request_bean.h"
#include "bean/book_upload_request.h"
#include "bean/file_download_request.h"
#include "bean/file_upload_request.h"
#include "bean/response_book_bean.h"
#include "http/response_bean.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

// The server requests the synchronisation makes, in one place.
namespace SyncServerCalls {
// The repository items changed since the request's time; none when the
// request or the reading of its reply failed.
QCoro::Task<std::optional<std::vector<ResponseBookBean>>> getAllBooks(BookRequestBean request);
QCoro::Task<ResponseBean> uploadBooks(std::vector<BookUploadRequest> requests);
// "" when the server gives no URL.
QCoro::Task<QString> getFileUrl(FileDownloadRequest request);
QCoro::Task<bool> deleteFile(FileUploadRequest request);
QCoro::Task<bool> downloadMapViewFile(QString fileName, FileDownloadRequest request, QString folder);
QCoro::Task<bool> uploadMapViewFile(QString fileName, FileUploadRequest request, QString folder);
} // namespace SyncServerCalls
