#pragma once

#include "app/studio/archives/import_count_dialog.h"

// Closes an import whose conflicts the user settled: how many items were
// loaded (copied), updated (overwritten) and failed, every line shown also
// when its number is 0.
class QuestionImportResultDialog : public ImportCountDialog {
    Q_OBJECT
public:
    QuestionImportResultDialog(int loaded, int updated, int failed, QWidget *parent = nullptr);

    // The three lines, in that order.
    static QStringList lines(int loaded, int updated, int failed);
};
