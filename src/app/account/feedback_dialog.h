#pragma once

#include "app/kit/dialogs/dialog_frame.h"

#include <QCoroTask>
#include <QPointer>

class QPlainTextEdit;
class QPushButton;

// Free comments sent to the outside feedback endpoint with the program and
// operating-system versions; works signed out too.
class FeedbackDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit FeedbackDialog(Navigator *navigator = nullptr, QWidget *parent = nullptr);

    static FeedbackDialog *open(Navigator *navigator = nullptr);

    // "Send": nothing for an empty text; otherwise sends it as typed and
    // shows the thanks (then closes) or the failure (the text stays).
    QCoro::Task<> send();

    QPlainTextEdit *commentField() const { return _comment; }
    QPushButton *sendButton() const { return _send; }

private:
    QPointer<Navigator> _navigator;
    QPlainTextEdit *_comment;
    QPushButton *_send;
    bool _sending = false;
};
