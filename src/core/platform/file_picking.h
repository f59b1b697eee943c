#pragma once

#include "platform/file_picker.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <map>
#include <optional>

// What the program asks of the system file and folder dialogs: the files of
// a purpose (the extensions it allows), or a folder. Goes through the
// installed FilePicker; without one every pick reads as cancelled.
class FilePicking {
public:
    // The system folder chooser; none when cancelled (or no chooser exists).
    static QCoro::Task<std::optional<QString>> getDirectoryPath();
    // Picker filters by purpose; the absent key is the general list.
    static const std::map<std::optional<QString>, QStringList> allowance;
    // The system file-open dialog filtered by purpose; empty when cancelled.
    static QCoro::Task<QList<PickedFile>> pickFile(std::optional<QString> type = std::nullopt,
                                                  bool allowMultiple = false);
};
