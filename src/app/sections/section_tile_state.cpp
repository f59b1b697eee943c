#include "app/sections/section_tile_state.h"

#include "db/book_folder_tree.h"
#include "model/attachments.h"
#include "model/file.h"
#include "model/headline.h"
#include "model/sections.h"
#include "util/file_util.h"

#include <QDir>
#include <QFileInfo>

bool SectionTileState::isLocal(const File &file)
{
    const QString name = file.originalFileName.value_or(QString());
    const auto path = BookFolderTree::filePath(file.attachmentPath.value_or(QString()), name);
    if (!path)
        return false; // not a place in the tree: never looked for elsewhere
    if (QFileInfo(*path).isFile())
        return true;
    const auto cache = FileUtil::cacheFiles();
    const QString id = file.id.value_or(QString());
    if (!cache || id.isEmpty() || id.contains(QLatin1Char('/')) || id.startsWith(QLatin1Char('.')))
        return false;
    return QFileInfo(QDir(*cache).filePath(id + QLatin1Char('/') + name)).isFile();
}

void SectionTileState::update(const Sections &section, bool bookDownloaded, bool canEdit)
{
    downloaded = bookDownloaded;
    files.clear();
    headlines.clear();
    canDrop = !section.webUrl && canEdit;
    int local = 0;
    int uploaded = 0;
    for (const auto &item : section.attachments) {
        if (item->status == -1)
            continue;
        if (item->file) {
            files.push_back(item->file);
            if (isLocal(*item->file))
                ++local;
            if (item->file->isUploaded.value_or(false))
                ++uploaded;
        } else if (item->headline) {
            headlines.push_back(item->headline);
        }
    }
    if (files.empty())
        return;
    const double n = double(files.size());
    downloadRatio = local / n;
    uploadRatio = uploaded / n;
    if (!bookDownloaded) {
        showCloud = downloadRatio != 1;
        downloadRatio = 1;
    }
}
