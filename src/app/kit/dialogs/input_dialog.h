#pragma once

#include "app/kit/dialogs/common_alert_dialog.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class Navigator;
class QLineEdit;
class QToolButton;

// Asks for one line of text. "Save" finishes the dialog with
// QDialog::Accepted and keeps the field's text (an empty text included);
// "Cancel" and every other close give no result. Enter in the field saves
// nothing: only the Save button does.
class InputDialog : public AlertDialogFrame {
    Q_OBJECT
public:
    InputDialog(const QString &title, const QString &initialText, QWidget *parent = nullptr);

    // Opens the dialog and waits for it: the saved text, or none.
    static QCoro::Task<std::optional<QString>> ask(QString title, QString initialText,
                                                   Navigator *navigator = nullptr);

    // The text Save handed back; none until Save was pressed.
    std::optional<QString> savedText() const { return _saved; }

    QLineEdit *field() const { return _field; }
    QToolButton *clearButton() const { return _clear; }
    QPushButton *saveButton() const { return _save; }
    QPushButton *cancelButton() const { return _cancel; }

signals:
    void saved(const QString &text);

private:
    QLineEdit *_field;
    QToolButton *_clear;
    QPushButton *_save;
    QPushButton *_cancel;
    std::optional<QString> _saved;
};
