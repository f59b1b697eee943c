#pragma once

#include "app/sections/items/web_link_check.h"
#include "base/records/record_ptr.h"
#include "platform/file_picker.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

// One row of the section dialog's file list.
struct FileListObject {
    // -1: a kept file the user removed (hidden; its folder goes on Done).
    // 0: an item the section already had. 1: a file picked in this dialog,
    // not yet copied into the book.
    enum State { removed = -1, kept = 0, added = 1 };

    AttachmentsPtr attachment;
    // The title shown and given to the file on Done.
    std::optional<QString> title;
    std::optional<QString> fileName;
    int state = added;
    // A picked file: the path exactly as picked; it is copied from there.
    QString sourcePath;
};

// What the section dialog works on, apart from its widgets: the section
// being made or edited, the texts of its fields, the file rows, the pane
// shown and the rules of Cancel, Add and Done. Nothing is written to the
// database here: Done answers the section(s) to save. Picked files are
// copied into the book folder tree only on an accepted Done, and the
// folders of removed files are deleted only then.
class SectionDialogState : public QObject {
    Q_OBJECT
public:
    enum class Kind { newFiles, web, existingFiles };

    explicit SectionDialogState(SectionsPtr section, QObject *parent = nullptr);

    SectionsPtr section;
    // How a section made from a picked photo or video is titled: "filename",
    // "untitled", "gps" or "Time" (the section settings' default title).
    QString defaultTitle = QStringLiteral("filename");
    // The texts of the title, description, link and rename fields.
    QString title;
    QString description;
    QString url;
    QString renameText;
    std::vector<FileListObject> files;
    // The row shown in the rename pane (an index into files).
    std::optional<int> renaming;
    // The main pane is shown (false: the rename pane).
    bool mainPane = true;
    // "Put all file in one section".
    bool allInOne = false;
    // The tap guard's record.
    std::optional<QDateTime> lastClick;
    // How the link of a web section is checked (the program's defaults).
    WebLinkCheck::Settings webLink;

    Kind kind() const;
    // The header of the main pane.
    QString heading() const;
    bool showsAllInOneSwitch() const { return kind() == Kind::newFiles; }
    bool showsTitleFields() const { return kind() != Kind::newFiles || allInOne; }
    // Indices of the rows shown (state 0 or 1), in order.
    std::vector<int> shownRows() const;
    // A Done is being carried out.
    bool saving() const { return saving_; }

    // The tap guard of Cancel, Done and Add: true means the tap is ignored
    // (within 500 ms of the recorded one).
    bool checkClick();

    void setAllInOne(bool on);
    // Picks files (several, of the kinds the program shows) and adds rows.
    QCoro::Task<> addFile();
    // Adds a row for each picked file, in order.
    void addPicked(const QList<PickedFile> &picked);
    // The delete icon of a row: a kept row is marked removed, a new row
    // leaves the list.
    void removeRow(int index);
    void startRename(int index);
    // Back: the main pane again, nothing changes.
    void backFromRename();
    // Done of the rename pane: the row takes the typed title.
    void finishRename();
    // The size text of the file in the rename pane (computed from its folder
    // and kept in the record when the record has none).
    QString renamingSize();

    // Cancel: true when the dialog is to close (the tap guard let it pass).
    bool cancel();

    // Done of the main pane. None: the dialog stays open (a guarded tap, an
    // alert, or a Done already running). Otherwise the dialog closes with
    // these sections: one section (edited, all files in one, or a web
    // section) or one new section per file (possibly none).
    QCoro::Task<std::optional<std::vector<SectionsPtr>>> save();

    // ---- seams ----
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
    // Shows an alert and waits for it.
    std::function<QCoro::Task<>(QString message, std::optional<QString> title)> alert;

signals:
    void changed();

private:
    QCoro::Task<std::optional<std::vector<SectionsPtr>>> saveWeb();
    QCoro::Task<std::optional<std::vector<SectionsPtr>>> saveOne();
    QCoro::Task<std::vector<SectionsPtr>> addFileSections();

    bool saving_ = false;
};
