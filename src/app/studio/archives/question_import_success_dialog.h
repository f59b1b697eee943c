#pragma once

#include "app/studio/archives/import_count_dialog.h"

// Closes an import of questions: the program's logo and how many questions
// (or question books) were loaded.
class QuestionImportSuccessDialog : public ImportCountDialog {
    Q_OBJECT
public:
    explicit QuestionImportSuccessDialog(int count, QWidget *parent = nullptr);

    // "%i question loaded" with the count.
    static QString countText(int count);

    QLabel *countLabel() const { return lineLabels().first(); }
};
