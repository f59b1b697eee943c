/*
 * Locates a record's file on disk and computes a record's MD5 digest. The lookup tries the book
 * tree, then the user's cache folder; the digest comes from the shared queue and is saved with the
 * record.
 */
#include "media/file_preview_data.h"

#include "books/book_folder_tree.h"
#include "books/file.h"
#include "books/store/sqlite_service.h"
#include "account/user_cache.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/workers/md5_queue_manager.h"
#include "base/path_safety.h"

#include <QFileInfo>
#include <QFuture>

#include <QCoroFuture>

std::optional<QString> FilePreviewData::fileLocation(const File &file)
{
    const QString name = file.originalFileName.value_or(QString());
    // The name becomes the last part of both candidate paths, so an unsafe one ends the lookup
    // here.
    if (!PathSafety::isSafeName(name))
        return std::nullopt;
    if (file.attachmentPath) {
        if (const std::optional<QString> inTree = BookFolderTree::filePath(*file.attachmentPath, name);
            inTree && QFileInfo(*inTree).isFile())
            return inTree;
    }
    const std::optional<QString> cache = UserCache::cacheFiles();
    const QString id = file.id.value_or(QString());
    if (!cache || !PathSafety::isSafeName(id))
        return std::nullopt;
    // Unlike the tree path, this one is not tested here with isFile.
    return PathSafety::resolveInside(*cache, id + QLatin1Char('/') + name);
}

QCoro::Task<> FilePreviewData::storeDigest(FilePtr file, QString location)
{
    try {
        QFuture<QString> digest = MD5QueueManager::instance().addTask(location);
        // Assigned only once the queue has delivered, so a failed computation leaves the old
        // value.
        file->md5 = co_await digest;
        co_await SQLIteService::getInstance().updateFile(file);
    } catch (const std::exception &error) {
        Log::warning(QStringLiteral("MD5计算失败: ") + file->originalFileName.value_or(QString()) + QStringLiteral(" - ")
                   + QString::fromUtf8(error.what()));
    }
}
