#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The outcome of an export of books, sections or files: the folder chosen
// (none when the chooser was cancelled), what was written and the names of
// what could not be.
struct ExportResult {
    std::optional<QString> folder;
    QStringList written;
    QStringList failed;
    // What the page shows after "Saved In : ": the folder, "Wrong Path" when
    // none was chosen, or what could not be exported.
    QString message() const;
};
