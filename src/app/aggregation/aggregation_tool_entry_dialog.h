#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "books/book.h"
#include "net/aggregation/sync_config.h"

#include <QCoroTask>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Adds or edits one source folder of a job, on a copy of the entry: Save
// gives the copy back (accepted) once a folder is chosen; Cancel, Save
// without a folder and any other close give nothing (rejected) and leave
// the entry as it was. The target section is chosen only among the
// sections of the job's book.
class AggregationToolEntryDialog : public BaseDialog {
    Q_OBJECT
public:
    using ChooseFolder = std::function<QCoro::Task<std::optional<QString>>()>;

    // chooseFolder: the system folder chooser unless given.
    AggregationToolEntryDialog(SyncConfigEntry entry, BookPtr book, ChooseFolder chooseFolder = {},
                               QWidget *parent = nullptr);

    const SyncConfigEntry &entry() const { return _entry; }
    // The section chosen by its value ("" for none).
    void chooseSection(const QString &sectionId);
    void setSubfoldersIncluded(bool on);
    void setDeleteAllowed(bool on);
    // Opens the folder chooser; a chosen folder becomes the source folder.
    QCoro::Task<> pickFolder();

    QComboBox *sections() const { return _sections; }
    QPushButton *saveButton() const { return _save; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *selectButton() const { return _select; }

private:
    void refresh();

    SyncConfigEntry _entry;
    BookPtr _book;
    ChooseFolder _chooseFolder;
    QWidget *_folderRow = nullptr;
    QLabel *_folderPath = nullptr;
    QPushButton *_select = nullptr;
    QComboBox *_sections = nullptr;
    QCheckBox *_subfolders = nullptr;
    QCheckBox *_deletion = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_save = nullptr;
};
