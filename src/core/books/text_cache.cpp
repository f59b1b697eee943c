#include "books/text_cache.h"

#include "books/book_folder_tree.h"
#include "base/file_util.h"
#include "base/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
QByteArray stampLine(const TextCache::Stamp &stamp, bool failed)
{
    Json json = Json::object();
    json["size"] = stamp.size;
    json["modified"] = stamp.modified;
    json["md5"] = stamp.md5.toStdString();
    json["failed"] = failed;
    // The form of the text: 3 separates a PDF's pages with a page break and
    // holds no other. Form 2 let a PDF's own form feeds through, which moved
    // the page of every match after them; such a cache is made again.
    json["form"] = 3;
    return QByteArray::fromStdString(json.dump()) + '\n';
}

// The stamp line and whether it records a failure; none when it does not
// match.
std::optional<bool> matchLine(QFile &in, const TextCache::Stamp &stamp)
{
    const QByteArray line = in.readLine(4096);
    if (line == stampLine(stamp, false))
        return false;
    if (line == stampLine(stamp, true))
        return true;
    return std::nullopt;
}
} // namespace

QString TextCache::rootFolder() { return BookFolderTree::searchIndexFolder(); }

std::optional<QString> TextCache::filePath(const File &file)
{
    if (!file.attachmentPath || !file.originalFileName)
        return std::nullopt;
    return BookFolderTree::filePath(*file.attachmentPath, *file.originalFileName);
}

std::optional<QString> TextCache::cachePath(const File &file)
{
    // The record's path is checked by the folder tree (ids and one safe
    // name), so the cache path built from it stays inside the cache folder.
    if (!filePath(file))
        return std::nullopt;
    return rootFolder() + QLatin1Char('/') + *file.attachmentPath + *file.originalFileName + QStringLiteral(".txt");
}

std::optional<TextCache::Stamp> TextCache::stampOf(const QString &path, const std::optional<QString> &md5)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    return Stamp{info.size(), info.lastModified().toMSecsSinceEpoch(), md5.value_or(QString())};
}

std::optional<TextCache::Entry> TextCache::read(const QString &cachePath, const Stamp &stamp)
{
    QFile in(cachePath);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<bool> failed = matchLine(in, stamp);
    if (!failed)
        return std::nullopt;
    Entry entry;
    entry.failed = *failed;
    if (!entry.failed)
        entry.text = QString::fromUtf8(in.readAll());
    return entry;
}

std::optional<TextCache::Lookup> TextCache::find(const QString &cachePath, const Stamp &stamp, const QString &searchText)
{
    QFile in(cachePath);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<bool> failed = matchLine(in, stamp);
    if (!failed)
        return std::nullopt;
    Lookup lookup;
    lookup.failed = *failed;
    if (!lookup.failed)
        lookup.found = SearchText::findInStream(in, searchText, true).value_or(SearchText::Found{});
    return lookup;
}

bool TextCache::isCurrent(const QString &cachePath, const Stamp &stamp)
{
    QFile in(cachePath);
    return in.open(QIODevice::ReadOnly) && matchLine(in, stamp).has_value();
}

bool TextCache::write(const QString &cachePath, const Stamp &stamp, const Entry &entry)
{
    QDir().mkpath(QFileInfo(cachePath).absolutePath());
    QSaveFile out(cachePath);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(stampLine(stamp, entry.failed));
    if (!entry.failed)
        out.write(entry.text.toUtf8());
    return out.commit();
}

TextCache::Writer::Writer(const QString &cachePath, const Stamp &stamp) : _out(std::make_unique<QSaveFile>(cachePath))
{
    QDir().mkpath(QFileInfo(cachePath).absolutePath());
    _ok = _out->open(QIODevice::WriteOnly) && _out->write(stampLine(stamp, false)) >= 0;
}

TextCache::Writer::~Writer() = default;

void TextCache::Writer::append(const QString &folded)
{
    if (_ok && !folded.isEmpty())
        _ok = _out->write(folded.toUtf8()) >= 0;
}

bool TextCache::Writer::commit()
{
    if (!_ok) {
        _out->cancelWriting();
        return false;
    }
    return _out->commit();
}
