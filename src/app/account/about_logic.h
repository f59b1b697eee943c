#pragma once

#include "app/kit/controls/quick_taps.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// The logic of the about dialog: the hidden log-export switch (ten quick
// logo taps) and the export of the log folder as one zip archive.
class AboutLogic {
public:
    QuickTaps taps;
    bool logPanelShown = false;

    // A logo tap at `ms`; true when the log panel is (now) shown.
    bool tapLogo(qint64 ms);
    // Every entry below the log folder, sub-folders and their files, as
    // full paths.
    static QStringList logEntries();
    // Zips the log folder as "log<ms>.zip" beside it, copies the archive into
    // `folder` and deletes the first one. The copy's path; none on failure.
    static std::optional<QString> exportLogs(const QString &folder, qint64 ms);
};
