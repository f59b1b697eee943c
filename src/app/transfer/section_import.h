#pragma once

#include "base/records/record_ptr.h"
#include "archives/import_util.h"

#include <QCoroTask>
#include <QString>

class Navigator;

// The section page's "Import Section File": a section archive picked by the
// user becomes a new section of the open book, stored by the page's own
// save, under a progress dialog that can be cancelled until the section is
// saved; the user is told how it ended.
class SectionImport {
public:
    // Picks the archive and imports it; completes once the import has
    // started (or the user was told to pick another file).
    static QCoro::Task<> importSection(BookPtr book, ImportUtil::SaveSection save, Navigator *navigator = nullptr);
    // The same for an archive already picked.
    static QCoro::Task<> importPath(BookPtr book, QString path, ImportUtil::SaveSection save,
                                    Navigator *navigator = nullptr);
};
