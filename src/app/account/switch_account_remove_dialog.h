#pragma once

#include "app/kit/dialogs/common_alert_dialog.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class Navigator;
class QLineEdit;
class QToolButton;

// Asks for the e-mail address of the account to remove: "Remove" is enabled
// only while the field holds exactly that address.
class RemoveAccountDialog : public AlertDialogFrame {
    Q_OBJECT
public:
    explicit RemoveAccountDialog(const QString &email, QWidget *parent = nullptr);

    // The typed text on "Remove", none on "Cancel" or a dismissal.
    static QCoro::Task<std::optional<QString>> ask(QString email, Navigator *navigator = nullptr);

    QLineEdit *field() const { return _field; }
    QToolButton *clearButton() const { return _clear; }
    QPushButton *removeButton() const { return _remove; }
    QPushButton *cancelButton() const { return _cancel; }

signals:
    void removeConfirmed(const QString &text);

private:
    void checkName();

    QString _email;
    QLineEdit *_field;
    QToolButton *_clear;
    QPushButton *_remove;
    QPushButton *_cancel;
};
