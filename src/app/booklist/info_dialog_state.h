#pragma once

#include "app/kit/controls/quick_taps.h"

#include "library/info_consistency_check.h"
#include "app/booklist/info_data.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

// The state of the information dialog: the record read from the object, the
// two switches, the hidden gesture that reveals the consistency check, and
// the check itself. The switches change only the record; applyFlags() (the
// dialog's Done) copies them into the object.
class InfoDialogState : public QObject {
    Q_OBJECT
public:
    // The states of the consistency check row.
    enum CheckState : int {
        cancelled = -1,
        checking = 1,
        differences = 2,
        noDifferences = 3,
        repaired = 4,
        // The listing of the server's files did not arrive: nothing compared.
        failed = 5,
        // Only a book's files can be compared.
        notApplicable = 6,
    };

    explicit InfoDialogState(InfoObject object, QObject *parent = nullptr);

    const InfoObject object;
    InfoData data;
    bool showConsistencyCheck = false;
    QuickTaps taps;
    // None until the first check starts.
    std::optional<int> checkState;
    std::vector<InfoConsistencyCheck::Finding> corruptedFiles;
    // What the last Fix queued, in the order of corruptedFiles.
    std::vector<InfoConsistencyCheck::Repair> lastRepairs;

    // ---- texts ----
    QString universalLink() const;
    // "Book", "SECTION", "" (file item) or "QuestionBook", in the active language.
    QString dataType() const;
    QString heading() const;
    QString sizeLabel() const;
    // The count row; none when the record has no count.
    std::optional<QString> countLabel() const;
    std::optional<QString> countValue() const;
    // First and last name in English, last and first otherwise; a missing
    // part is left out.
    QString creatorName() const;
    QString exportText() const;
    static QString checkText(std::optional<int> state);

    // ---- input ----
    // A tap on the preview at `nowMs` (milliseconds since the epoch).
    void tap(qint64 nowMs);
    // The export switch moves only for a user who may share the book.
    bool setExport(bool value);
    void setSync(bool value);
    // Done: the flags go into a book or question book.
    void applyFlags();

    // ---- the consistency check ----
    // "Check Now": the row shows "Checking" and the check runs on.
    void checkNow();
    QCoro::Task<> checkSections();
    void cancelCheck();
    // Fix: queues the repairs of what the check found.
    void uploadFiles();

signals:
    void changed();

private:
    void setCheckState(int state);
};
