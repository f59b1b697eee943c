#pragma once

#include "platform/file_picker.h"
#include "platform/picture_picker.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

// Where the next file dialog opens: the folder of the last pick while it
// still exists, else the user's documents folder, else the home folder;
// never the folder the program happened to be started from.
class PickerFolder {
public:
    QString start() const;
    // The folder of the first chosen path (the chosen folder itself when
    // folders are picked).
    void remember(const QStringList &chosen, bool folders);

private:
    QString _last;
};

// The system file and folder dialogs behind the core's picker hook. The
// dialog is window-modal over the main window and awaited, so the event
// loop keeps running while it is open.
class DialogFilePicker : public FilePicker {
public:
    explicit DialogFilePicker(std::function<QWidget *()> parent,
                              std::shared_ptr<PickerFolder> folder = std::make_shared<PickerFolder>())
        : _parent(std::move(parent)), _folder(std::move(folder))
    {
    }
    QCoro::Task<std::optional<QList<PickedFile>>> pickFiles(std::optional<QStringList> extensions,
                                                            bool allowMultiple) override;
    QCoro::Task<std::optional<QString>> getDirectoryPath() override;

    // The name filter of a list of extensions ("Files (*.pdf *.png)").
    static QString nameFilter(const std::optional<QStringList> &extensions);

private:
    std::function<QWidget *()> _parent;
    std::shared_ptr<PickerFolder> _folder;
};

// Without a camera on this platform, a "photo" is a picture file chosen in
// the system dialog.
class DialogPicturePicker : public PicturePicker {
public:
    explicit DialogPicturePicker(std::function<QWidget *()> parent,
                                 std::shared_ptr<PickerFolder> folder = std::make_shared<PickerFolder>())
        : _parent(std::move(parent)), _folder(std::move(folder))
    {
    }
    QCoro::Task<std::optional<QString>> takePhoto(int imageQuality) override;

private:
    std::function<QWidget *()> _parent;
    std::shared_ptr<PickerFolder> _folder;
};
