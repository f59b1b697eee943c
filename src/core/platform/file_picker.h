#pragma once

#include "base/live_instance.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// One file chosen in the system file-open dialog.
struct PickedFile {
    QString name;
    QString path;
    bool operator==(const PickedFile &) const = default;
};

// The system file and folder dialogs. Core code only knows this interface;
// the application's start-up makes the real dialogs and keeps them, a test
// makes its own. While none lives (a program without a screen) every pick
// reads as cancelled.
class FilePicker : public LiveInstance<FilePicker> {
public:
    virtual ~FilePicker() = default;
    // extensions: the allowed extensions (lower case, without "."), or none
    // for an unfiltered dialog. Returns none when the user cancels.
    virtual QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(std::optional<QStringList> extensions,
                                                                    bool allowMultiple) = 0;
    // The chosen folder, or none when the user cancels.
    virtual QCoro::Task<std::optional<QString>> getDirectoryPath() = 0;

protected:
    FilePicker() = default;
};
