/*
 * Finds the files of a book whose local bytes differ from the server's listing and starts the
 * transfers that repair them. The findings of check go to fix, which lets repairFor choose a
 * direction for each. Uploads are handed to the synchronisation service, while downloads run
 * through restoreFromServer, which verifies a side file before it replaces the local one. The etag
 * travels inside the finding, so a download is held to the digest that check saw.
 */
#include "library/info_consistency_check.h"

#include "books/book_folder_tree.h"
#include "net/api_service.h"
#include "books/store/sqlite_service.h"
#include "net/download_layer.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/sections.h"
#include "sync/synchronization_service.h"
#include "base/async.h"
#include "media/common_util.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>

QCoro::Task<InfoConsistencyCheck::Result> InfoConsistencyCheck::check(BookPtr book)
{
    Result result;
    if (!book || !book->id)
        co_return result;
    const auto listing = co_await ApiService::_getInstance().getFileMapOrNone(*book->id);
    if (!listing)
        co_return result;
    result.listed = true;
    if (!book->sections)
        co_return result;
    for (const SectionsPtr &section : *book->sections) {
        if (!section)
            continue;
        for (const AttachmentsPtr &item : section->attachments) {
            if (!item || !item->file)
                continue;
            const File &file = *item->file;
            // The attachment path serves twice: it locates the file in the folder tree here and is
            // its key in the server's listing.
            const QString key = file.attachmentPath.value_or(QString());
            const auto local = BookFolderTree::filePath(key, file.originalFileName.value_or(QString()));
            // A file that is not on this machine has nothing to compare and makes no finding.
            if (!local || !QFileInfo(*local).isFile())
                continue;
            const QString md5 = co_await CommonUtil::getFileMD5(*local);
            const auto etag = listing->constFind(key);
            Finding finding;
            finding.item = item;
            finding.localMd5 = md5;
            if (etag != listing->constEnd())
                finding.serverEtag = *etag;
            finding.localMatchesRecord = file.md5 && file.md5->compare(md5, Qt::CaseInsensitive) == 0;
            // The etag carries its own quotation marks, so a digest ab12 is compared as "ab12"
            // with the marks included, whatever the letter case.
            const QString quoted = QLatin1Char('"') + md5 + QLatin1Char('"');
            if (!finding.serverEtag || finding.serverEtag->compare(quoted, Qt::CaseInsensitive) != 0)
                result.differing.insert(result.differing.begin(), std::move(finding));
        }
    }
    co_return result;
}

InfoConsistencyCheck::Repair InfoConsistencyCheck::repairFor(const Finding &finding, int permission)
{
    // With permission 3 a copy matching its record goes up, since 3 & 2 is 2. With permission 1
    // the same copy falls through to a download, or to none when the server has no etag.
    if (finding.localMatchesRecord && (permission & 2))
        return Repair::upload;
    if (finding.serverEtag)
        return Repair::download;
    return Repair::none;
}

std::vector<InfoConsistencyCheck::Repair> InfoConsistencyCheck::fix(const std::vector<Finding> &findings,
                                                                    int permission, const QString &account)
{
    std::vector<Repair> queued;
    for (const Finding &finding : findings) {
        const Repair repair = repairFor(finding, permission);
        queued.push_back(repair);
        const FilePtr file = finding.item->file;
        if (repair == Repair::upload) {
            SynchronizationService::getInstance().uploadFile(finding.item, account);
        } else if (repair == Repair::download) {
            // The etag is present here, because repairFor answers download only when it is. The
            // task takes its arguments by value, so it does not need the findings to outlive it.
            fireAndForget(restoreFromServer(file, *finding.serverEtag, account));
        }
    }
    return queued;
}

QCoro::Task<bool> InfoConsistencyCheck::restoreFromServer(FilePtr file, QString etag, QString account)
{
    if (!file)
        co_return false;
    const auto target = BookFolderTree::filePath(file->attachmentPath.value_or(QString()),
                                                 file->originalFileName.value_or(QString()));
    if (!target)
        co_return false;
    const auto url = co_await ApiService::_getInstance().getDownloadRepositoryContentUrl(
        SynchronizationService::getAttachementDownloadFilePath(*file), account);
    if (!url)
        co_return false;
    // The side file shares the target's folder, so the rename below stays within one directory; a
    // leftover of an earlier attempt goes first.
    const QString temporary = *target + QStringLiteral(".restoring");
    QFile::remove(temporary);
    const bool complete = co_await DownloadLayer::downloadFile(*url, temporary);
    QString md5;
    if (complete && QFileInfo(temporary).isFile())
        md5 = co_await CommonUtil::getFileMD5(temporary);
    // A download that did not complete leaves md5 empty and ends here too, before the local file
    // is touched.
    if (md5.isEmpty() || etag.compare(QLatin1Char('"') + md5 + QLatin1Char('"'), Qt::CaseInsensitive) != 0) {
        QFile::remove(temporary);
        co_return false;
    }
    // One step: the old content stays until the new one takes its name.
    std::error_code error;
    std::filesystem::rename(temporary.toStdString(), target->toStdString(), error);
    if (error) {
        QFile::remove(temporary);
        co_return false;
    }
    // Only a record without a digest takes the new one, in memory and in its row.
    if (!file->md5 && file->id) {
        file->md5 = md5;
        co_await SQLIteService::getInstance().setFileMd5(*file->id, md5);
    }
    co_return true;
}
