#pragma once

#include "model/record_ptr.h"

#include <vector>

// What one section tile shows of its section's files: how many are on the
// machine and uploaded, whether the cloud mark stands in for a download ring,
// and which files and headlines feed the preview. Kept per tile between
// redraws: the ratios keep their last values while the section has no live
// files, the cloud mark until the next case that decides it.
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

    // Derives the values from the section as it is now.
    void update(const Sections &section, bool bookDownloaded, bool canEdit);

    // The file is in the book folder tree or in the viewing cache.
    static bool isLocal(const File &file);
};
