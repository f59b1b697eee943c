/*
 * Works out what a section's tile shows: update() walks the attachments, gathers live files and
 * headlines and counts the local and uploaded files, and applyRatios() turns the counts into
 * fractions. Presence found on disk is kept in marks_ by file id, so a later update() reuses it
 * and updateFile() corrects one entry and the counts without a new walk. KnownPresent objects form
 * a chain that update() asks before the disk.
 */
#include "app/sections/section_tile_state.h"

#include "books/book_folder_tree.h"
#include "books/attachments.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"
#include "account/user_cache.h"

#include <QDir>
#include <QFileInfo>

namespace {
// Head of the chain, the newest live KnownPresent. It has no lock, so these objects and update()
// belong on one thread.
SectionTileState::KnownPresent *g_knownPresent = nullptr;
} // namespace

SectionTileState::KnownPresent::KnownPresent(std::vector<FilePtr> files)
    : files_(std::move(files)), previous_(g_knownPresent)
{
    keys_.reserve(qsizetype(files_.size()));
    for (const FilePtr &file : files_)
        if (file)
            keys_.insert(file.get());
    g_knownPresent = this;
}

// Restores the head saved at construction, so nested objects must go in reverse order of creation.
SectionTileState::KnownPresent::~KnownPresent() { g_knownPresent = previous_; }

bool SectionTileState::KnownPresent::contains(const File *file)
{
    for (const KnownPresent *known = g_knownPresent; known; known = known->previous_)
        if (known->keys_.contains(file))
            return true;
    return false;
}

bool SectionTileState::inBookTree(const File &file)
{
    const auto path =
        BookFolderTree::filePath(file.attachmentPath.value_or(QString()), file.originalFileName.value_or(QString()));
    return path && QFileInfo(*path).isFile();
}

bool SectionTileState::isLocal(const File &file)
{
    const QString name = file.originalFileName.value_or(QString());
    const auto path = BookFolderTree::filePath(file.attachmentPath.value_or(QString()), name);
    if (!path)
        return false; // not a place in the tree: never looked for elsewhere
    if (QFileInfo(*path).isFile())
        return true;
    const auto cache = UserCache::cacheFiles();
    const QString id = file.id.value_or(QString());
    // The id becomes a folder name under the cache, as in ab12/notes.pdf. One like ".." or "a/b"
    // would lead elsewhere, so the file counts as absent.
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
    QHash<QString, Mark> marks;
    marks.reserve(qsizetype(section.attachments.size()));
    local_ = 0;
    uploaded_ = 0;
    for (const auto &item : section.attachments) {
        if (item->status == -1)
            continue;
        if (item->file) {
            files.push_back(item->file);
            const QString id = item->file->id.value_or(QString());
            Mark mark;
            mark.file = item->file;
            // A record that replaced the one seen before (a reload) is the
            // same file only when it is the same place on disk.
            auto seen = marks_.constFind(id);
            if (seen != marks_.constEnd() && seen->file
                && seen->file->attachmentPath == item->file->attachmentPath
                && seen->file->originalFileName == item->file->originalFileName)
                mark.local = seen->local;
            else
                mark.local = KnownPresent::contains(item->file.get()) || isLocal(*item->file);
            mark.uploaded = item->file->isUploaded.value_or(false);
            local_ += mark.local;
            uploaded_ += mark.uploaded;
            marks.insert(id, std::move(mark));
        } else if (item->headline) {
            headlines.push_back(item->headline);
        }
    }
    // Replaced only after the loop, which still reads the old marks; entries of files no longer
    // listed drop out here.
    marks_ = std::move(marks);
    applyRatios(bookDownloaded);
}

bool SectionTileState::updateFile(const QString &fileId, bool bookDownloaded)
{
    auto it = marks_.find(fileId);
    if (it == marks_.end() || !it->file)
        return false;
    const bool local = isLocal(*it->file);
    const bool uploaded = it->file->isUploaded.value_or(false);
    // Adds only the difference: a file newly on disk gives 1 - 0 = 1, one already counted gives 0.
    local_ += int(local) - int(it->local);
    uploaded_ += int(uploaded) - int(it->uploaded);
    it->local = local;
    it->uploaded = uploaded;
    downloaded = bookDownloaded;
    applyRatios(bookDownloaded);
    return true;
}

void SectionTileState::applyRatios(bool bookDownloaded)
{
    // Without files the divisions below would be 0 / 0.
    if (files.empty())
        return;
    const double n = double(files.size());
    downloadRatio = local_ / n;
    uploadRatio = uploaded_ / n;
    // With 3 of 4 files local the ratio is 0.75; for a book not downloaded that sets showCloud and
    // the ratio becomes 1.
    if (!bookDownloaded) {
        showCloud = downloadRatio != 1;
        downloadRatio = 1;
    }
}
