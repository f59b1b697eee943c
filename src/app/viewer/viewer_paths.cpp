/*
 * Decides from an item's record which kind of page it gets and which path or address that page
 * reads. The attachment type is turned into a kind in one place, and the questions about PDF
 * controls and building on demand rest on that kind. For files the book folder is tried before the
 * cache, both when a path is asked for and when presence is tested. A record lacking the needed
 * fields gives no path, not a partial one.
 */
#include "app/viewer/viewer_paths.h"

#include "books/book_folder_tree.h"
#include "media/common_util.h"
#include "account/user_cache.h"
#include "base/path_safety.h"

#include <QFileInfo>

namespace {

// A file without a type gives a null string, which equals none of the names tested in kindOf, so
// the item ends as Empty.
QString typeOf(const FileOrWebSection &item)
{
    return item.file && item.file->attachmentType ? *item.file->attachmentType : QString();
}

} // namespace

ViewerPageKind ViewerPaths::kindOf(const FileOrWebSection &item)
{
    if (!item.isFile)
        return ViewerPageKind::Web;
    if (!item.file)
        return ViewerPageKind::Empty;
    // The names are compared with case: "PDF" is matched, while "pdf" would fall through to Empty.
    const QString type = typeOf(item);
    if (type == QLatin1String("PDF"))
        return ViewerPageKind::Pdf;
    if (type == QLatin1String("Image"))
        return ViewerPageKind::Image;
    if (type == QLatin1String("Text"))
        return ViewerPageKind::Text;
    if (type == QLatin1String("html"))
        return ViewerPageKind::LocalHtml;
    if (type == QLatin1String("Video") || type == QLatin1String("Audio"))
        return ViewerPageKind::Media;
    if (type == QLatin1String("Word") || type == QLatin1String("PPT") || type == QLatin1String("Excel"))
        return ViewerPageKind::Office;
    return ViewerPageKind::Empty;
}

bool ViewerPaths::hasPdfControls(const FileOrWebSection &item)
{
    const ViewerPageKind kind = kindOf(item);
    return kind == ViewerPageKind::Pdf || kind == ViewerPageKind::Office;
}

bool ViewerPaths::isCurrentOnly(const FileOrWebSection &item)
{
    // The kind of a link is just Web, which does not tell a video link from an ordinary one, so
    // the address itself decides.
    if (!item.isFile)
        return CommonUtil::isUriYoutubeVideo(item.url);
    const ViewerPageKind kind = kindOf(item);
    return kind == ViewerPageKind::Pdf || kind == ViewerPageKind::Media;
}

bool ViewerPaths::isZoomable(ViewerPageKind kind)
{
    return kind == ViewerPageKind::Image || kind == ViewerPageKind::Text || kind == ViewerPageKind::Pdf
        || kind == ViewerPageKind::Office;
}

std::optional<QString> ViewerPaths::bookPath(const File &file)
{
    // Both fields are dereferenced below, so either one missing must end here.
    if (!file.attachmentPath || !file.originalFileName)
        return std::nullopt;
    return BookFolderTree::filePath(*file.attachmentPath, *file.originalFileName);
}

std::optional<QString> ViewerPaths::cachePath(const File &file, const QString &name)
{
    // Both parts come from records that may have come from the server: each
    // must be one plain path component.
    if (!file.id || !PathSafety::isSafeName(*file.id) || !PathSafety::isSafeName(name))
        return std::nullopt;
    const std::optional<QString> cache = UserCache::cacheFiles();
    if (!cache)
        return std::nullopt;
    // With the cache folder "/c", the id "42" and the name "a.pdf" this gives "/c/42/a.pdf"; the
    // id folder keeps files of the same name apart.
    return *cache + QLatin1Char('/') + *file.id + QLatin1Char('/') + name;
}

std::optional<QString> ViewerPaths::cachePath(const File &file)
{
    if (!file.originalFileName)
        return std::nullopt;
    return cachePath(file, *file.originalFileName);
}

QString ViewerPaths::pathOf(const FileOrWebSection &item)
{
    if (!item.isFile)
        return item.url.value_or(QString());
    if (!item.file)
        return {};
    // A book path counts only when something exists there; otherwise the cache path is returned
    // without such a test, so a caller can also learn where a copy belongs.
    if (const auto book = bookPath(*item.file); book && QFileInfo::exists(*book))
        return *book;
    return cachePath(*item.file).value_or(QString());
}

bool ViewerPaths::isPresent(const File &file)
{
    const auto book = bookPath(file);
    if (book && QFileInfo::exists(*book))
        return true;
    const auto cache = cachePath(file);
    return cache && QFileInfo::exists(*cache);
}

QString ViewerPaths::pageTitle(const FileOrWebSection &item, int index, int count)
{
    // `index` counts from 0 and the title from 1: index 1 of count 5 is shown as "(2/5)". An item
    // without a title shows the numbers alone.
    return item.title.value_or(QString()) + QLatin1Char('(') + QString::number(index + 1) + QLatin1Char('/')
        + QString::number(count) + QLatin1Char(')');
}
