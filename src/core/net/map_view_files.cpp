/*
 * Deletes one picture on the server, addressed by the book's folder name and the file name,
 * through ApiService.
 */
#include "net/map_view_files.h"

#include "net/api_service.h"
#include "net/records/file_upload_request.h"
#include "books/book_folder_tree.h"
#include "base/file_util.h"

QCoro::Task<bool> MapViewFiles::deleteMapViewContent(QString bookId, QString fileName, QString account)
{
    // No repository item is given, so the request derives it from the folder name.
    FileUploadRequest request(BookFolderTree::bookFolderName(bookId), fileName, FileUtil::getMineType(fileName));
    const bool deleted = co_await ApiService::_getInstance().deleteFile(std::move(request), account);
    co_return deleted;
}
