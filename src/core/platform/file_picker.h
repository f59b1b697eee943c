#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

// One file chosen in the system file-open dialog.
struct PickedFile {
    QString name;
    QString path;
    bool operator==(const PickedFile &) const = default;
};

// The system file and folder dialogs. Core code only knows this interface;
// the application installs the real dialogs at start-up. Until then (and in
// a program without a screen) every pick reads as cancelled.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    // extensions: the allowed extensions (lower case, without "."), or none
    // for an unfiltered dialog. Returns none when the user cancels.
    virtual QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(std::optional<QStringList> extensions,
                                                                    bool allowMultiple) = 0;
    // The chosen folder, or none when the user cancels.
    virtual QCoro::Task<std::optional<QString>> getDirectoryPath() = 0;

    static void install(std::shared_ptr<FilePicker> picker);
    // The installed picker, or null.
    static std::shared_ptr<FilePicker> installed();
};
