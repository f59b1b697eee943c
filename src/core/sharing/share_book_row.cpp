/*
 * Turns a sharing book into the values its row shows. of() starts from the record's own fields and
 * overwrites them from the local book when the wrapper holds one; folderSize() is a separate step
 * that counts the row's folder on a worker and formats the result.
 */
#include "sharing/share_book_row.h"

#include "base/file_util.h"
#include "base/format_util.h"
#include "base/workers/worker_task.h"

#include <QDir>

ShareBookRow ShareBookRow::of(const SharingBook &book)
{
    ShareBookRow row;
    row.title = book.title.value_or(QString());
    row.description = book.description.value_or(QString());
    row.folder = QDir(FileUtil::appSupportPath).filePath(book.uuid.value_or(QString()) + QStringLiteral("_book"));
    // Both the wrapper's type and its inner book must be there; otherwise the values taken from
    // the record stay.
    if (auto *normal = dynamic_cast<NormalBookWrapper *>(book.bookWrapper.get()); normal && normal->book) {
        const BookPtr &b = normal->book;
        row.title = b->title();
        row.description = b->description();
        if (b->hasCover())
            row.coverPath = b->cover();
        row.defaultCover = b->defaultCover;
        row.exportAllowed = b->isCanExport;
    } else if (auto *question = dynamic_cast<QuestionBookWrapper *>(book.bookWrapper.get()); question && question->book) {
        const PublishedQuestionBookPtr &q = question->book;
        row.title = q->title();
        // The record's description is dropped for a question book, and exportAllowed keeps its
        // default of false.
        row.description.clear();
        if (q->hasCover())
            row.coverPath = q->cover();
        row.defaultCover = q->defaultCover;
        // A question book knows its own directory, which replaces the path built from the id
        // above.
        row.folder = q->baseDirPath();
    }
    return row;
}

QCoro::Task<QString> ShareBookRow::folderSize(QString folder)
{
    // The path moves into the job, so the worker depends on nothing in the caller.
    auto work = [folder = std::move(folder)] { return FileUtil::getFileSize(folder); };
    const qint64 bytes = co_await onWorker<qint64>(std::move(work));
    co_return FormatUtil::getSizeFormat(bytes);
}
