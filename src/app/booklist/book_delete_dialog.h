#pragma once

#include "app/kit/dialogs/common_alert_dialog.h"
#include "questions/book_wrapper.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

class Navigator;
class QLineEdit;
class QListWidget;

// Asks the user to confirm deleting books by typing the localised word for
// delete. "Delete Book" is active only while the field holds exactly that
// word and closes the dialog with "server"; Cancel and every other close
// give no result.
class BookDeleteDialog : public AlertDialogFrame {
    Q_OBJECT
public:
    explicit BookDeleteDialog(std::vector<BookWrapperPtr> books, QWidget *parent = nullptr);

    // Opens the dialog and waits: "server" when confirmed, else none.
    static QCoro::Task<std::optional<QString>> ask(std::vector<BookWrapperPtr> books, Navigator *navigator = nullptr);

    // "Delete", or "削除" under the Japanese localisation.
    static QString confirmationWord();

    // Sets canDelete from the field's whole text (exact, case-sensitive).
    void checkName(const QString &text);
    bool canDelete() const { return _canDelete; }

    QLineEdit *field() const { return _field; }
    QListWidget *titles() const { return _titles; }
    QPushButton *deleteButton() const { return _delete; }
    QPushButton *cancelButton() const { return _cancel; }

signals:
    void confirmed();

private:
    void paintDeleteButton();

    std::vector<BookWrapperPtr> _books;
    QLineEdit *_field;
    QListWidget *_titles;
    QPushButton *_delete;
    QPushButton *_cancel;
    bool _canDelete = false;
};
