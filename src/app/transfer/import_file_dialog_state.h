#pragma once

#include "platform/file_picker.h"
#include "archives/import_result.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The state and the run of the import dialog: the picked files are imported
// strictly one after another, each result kept in its slot, the successes
// counted; a stop asked for is honoured before the next file. The widget
// draws this and forwards its one button.
class ImportFileDialogState : public QObject {
    Q_OBJECT
public:
    // Imports one archive (path, name) and reports how far it is (0-100).
    using Importer = std::function<QCoro::Task<ImportResultPtr>(PickedFile, std::function<void(int)>)>;

    explicit ImportFileDialogState(QList<PickedFile> files, QObject *parent = nullptr);

    const QList<PickedFile> files;
    // One slot per file, empty until that file's import has ended.
    std::vector<ImportResultPtr> success;
    bool cancel = false;
    bool canceled = false;
    int succeed = 0;
    // The file being imported (the number of files handled so far).
    int current = 0;
    // How far the file being imported is, 0 to 100.
    int percent = 0;

    // A row with its separator, and the rows the list shows.
    static constexpr int rowHeight = 45;
    static constexpr int visibleRows = 10;

    // Imports by extension ("fvz", "fvx", exactly): the archive readers.
    // Tests replace it.
    Importer importer;
    static Importer defaultImporter();

    // The run; started by the dialog when it opens.
    QCoro::Task<> generateFile();
    // One file; whatever the importer throws becomes an error result.
    QCoro::Task<ImportResultPtr> importFile(PickedFile file);

    // The button: a stop while running, the close once finished.
    enum class Phase { Running, Stopping, Finished };
    Phase phase() const;
    // True when the press closes the dialog.
    bool press();

signals:
    void changed();
    // Scroll the list so that this offset is at its top (pixels).
    void scrollTo(int offset);
};
