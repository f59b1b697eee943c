/*
 * Picks the keys below a prefix, splits each into folder and name, marks the files that are
 * renditions of a neighbour, and sorts these behind the other files of their folder before
 * building the JSON list.
 */
#include "server/repository_listing.h"

#include "books/book_folder_tree.h"

#include <QSet>

#include <algorithm>

namespace {
struct Stored {
    QString key;
    QString folder;
    QString name;
    bool rendition = false;
};
} // namespace

Json repositoryListing(const QStringList &keys, const QString &prefix,
                       const std::function<QByteArray(const QString &)> &md5Of)
{
    std::vector<Stored> files;
    for (const QString &key : keys) {
        if (!key.startsWith(prefix))
            continue;
        // The folder keeps its closing slash: "a/b/c.pdf" gives "a/b/" and "c.pdf". Without a
        // slash the index is -1, so the folder is empty and the name is the whole key.
        const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
        files.push_back(Stored{key, key.left(slash + 1), key.mid(slash + 1), false});
    }
    // A name is a rendition when another file of its folder renders to it.
    QSet<QString> renditions;
    for (const Stored &file : files)
        if (BookFolderTree::pdfRenditionName(file.name) != file.name)
            renditions.insert(file.folder + BookFolderTree::pdfRenditionName(file.name));
    // Needs a pass of its own, since a rendition may come before its source in the keys.
    for (Stored &file : files)
        file.rendition = renditions.contains(file.key);
    // Stable, so files that tie keep the order of the keys.
    std::stable_sort(files.begin(), files.end(), [](const Stored &a, const Stored &b) {
        if (a.folder != b.folder)
            return a.folder < b.folder;
        return !a.rendition && b.rendition;
    });
    Json list = Json::array();
    for (const Stored &file : files)
        list.push_back(Json{{"filePath", file.folder.toStdString()},
                            {"fileName", file.name.toStdString()},
                            {"etag", '"' + md5Of(file.key).toStdString() + '"'}});
    return list;
}
