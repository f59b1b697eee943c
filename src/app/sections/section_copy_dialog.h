#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "base/records/record_ptr.h"

#include <QCoroTask>

#include <vector>

class QListView;
class QPushButton;
class SectionCopyBookList;

// Chooses the books that the selected sections are copied into: the current
// book and every other loaded book the user may edit. Closes with the chosen
// books (the loaded records themselves, in the order chosen; never empty) or
// without a result.
class SectionCopyDialog : public BaseDialog {
    Q_OBJECT
public:
    SectionCopyDialog(QString bookId, std::vector<BookPtr> loaded, QWidget *parent = nullptr);
    ~SectionCopyDialog() override;

    // The current book first (whatever its permission), then the other
    // books with edit permission, each in the list's order.
    static std::vector<BookPtr> offeredBooks(const QString &bookId, const std::vector<BookPtr> &loaded);
    // Opens over the navigator; the chosen books, empty when cancelled.
    static QCoro::Task<std::vector<BookPtr>> open(QString bookId, std::vector<BookPtr> loaded,
                                                  Navigator *navigator = nullptr);

    const std::vector<BookPtr> &books() const { return books_; }
    const std::vector<BookPtr> &selectedBooks() const { return selected_; }
    void toggle(int row);
    QPushButton *copyButton() const { return copy_; }
    QPushButton *cancelButton() const { return cancel_; }
    QListView *listView() const { return list_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateCopy();

    QString bookId_;
    std::vector<BookPtr> books_;
    std::vector<BookPtr> selected_;
    QPushButton *copy_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QListView *list_ = nullptr;
    SectionCopyBookList *model_ = nullptr;
};
