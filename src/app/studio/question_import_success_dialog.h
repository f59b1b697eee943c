#pragma once

#include "app/kit/common_alert_dialog.h"

class QLabel;
class QPushButton;

// Closes an import of questions: the program's logo and how many questions
// were loaded. OK closes it with QDialog::Accepted; its content scrolls when
// the window is too small for it.
class QuestionImportSuccessDialog : public AlertDialogFrame {
    Q_OBJECT
public:
    explicit QuestionImportSuccessDialog(int count, QWidget *parent = nullptr);

    // "%i question loaded" with the count.
    static QString countText(int count);

    QLabel *countLabel() const { return _count; }
    QPushButton *okButton() const { return _ok; }

private:
    QLabel *_count;
    QPushButton *_ok;
};
