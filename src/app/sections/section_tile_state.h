#pragma once

#include "base/records/record_ptr.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

// What one section tile shows of its section's files: how many are on the
// machine and uploaded, whether the cloud mark stands in for a download ring,
// and which files and headlines feed the preview. Kept per tile between
// redraws: the ratios keep their last values while the section has no live
// files, the cloud mark until the next case that decides it. Whether each
// file is on the machine is looked up on disk once and then kept: a finished
// transfer updates its one file, so neither a redraw nor a resize of the
// page walks the disk for a section of thousands of files.
class SectionTileState {
public:
    double downloadRatio = 1;
    double uploadRatio = 1;
    bool downloaded = true;
    bool showCloud = false;
    bool focused = false;
    bool canDrop = false;
    bool dropOnSectionItem = false;
    std::vector<FilePtr> files;
    std::vector<HeadlinePtr> headlines;

    // Derives the values from the section as it is now; files seen before
    // keep the presence found then.
    void update(const Sections &section, bool bookDownloaded, bool canEdit);
    // The transfer of one of the section's files finished: its presence
    // and upload mark are taken again, the others are left as they are.
    // False when the file is not one this state counts.
    bool updateFile(const QString &fileId, bool bookDownloaded);

    // The file is in the book folder tree or in the viewing cache.
    static bool isLocal(const File &file);
    // The file is in the book folder tree (the first place isLocal looks).
    // Reads the disk and the tree's fixed root only: callable on a worker.
    static bool inBookTree(const File &file);

    // Files found in the book folder tree on a worker just before a redraw,
    // by whoever has just written them (a section copy). While one of these
    // is alive, a tile state meeting one of its records for the first time
    // counts the file as present instead of asking the disk: for a new
    // section of thousands of files those lookups held the redraw for tens
    // of ms. It lives for the redraw that follows the check only, so it
    // never stands in for the disk later; a record it does not name (one
    // read again from the database, one not found) is looked up as before.
    class KnownPresent {
    public:
        explicit KnownPresent(std::vector<FilePtr> files);
        ~KnownPresent();
        KnownPresent(const KnownPresent &) = delete;
        KnownPresent &operator=(const KnownPresent &) = delete;

        static bool contains(const File *file);

    private:
        // Held, so that no other record takes one of their addresses.
        std::vector<FilePtr> files_;
        QSet<const File *> keys_;
        KnownPresent *previous_;
    };

private:
    struct Mark {
        FilePtr file;
        bool local = false;
        bool uploaded = false;
    };
    void applyRatios(bool bookDownloaded);

    QHash<QString, Mark> marks_;
    int local_ = 0;
    int uploaded_ = 0;
};
