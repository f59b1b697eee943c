#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "base/records/record_ptr.h"

#include <QCoroTask>

#include <functional>

class BookmarkListModel;
class BookmarkListState;
class QLabel;
class QListView;
class QPushButton;
class TileThumbnails;

// Lists the bookmarked sections of all the signed-in user's books. A row
// opens its section (the dialog closes first); the delete button, shown
// only where the user may edit the book, removes one bookmark, and
// "Remove All" (after a confirmation) every removable one.
class BookmarkListDialog : public BaseDialog {
    Q_OBJECT
public:
    // How a row opens its section: (book id, section id). Handed in by the
    // window's wiring; empty, a row only closes the dialog.
    using SectionOpener = std::function<QCoro::Task<>(QString, QString)>;

    explicit BookmarkListDialog(SectionOpener navigatorTo = {}, QWidget *parent = nullptr);
    ~BookmarkListDialog() override;

    static QCoro::Task<> open(SectionOpener navigatorTo, Navigator *navigator = nullptr);

    BookmarkListState &state() const { return *state_; }
    QListView *listView() const { return list_; }
    QPushButton *removeAllButton() const { return removeAll_; }
    QPushButton *doneButton() const { return done_; }
    // Geometry of a row's parts (tests, clicks).
    QRect deleteRect(int row) const;
    QRect rowRect(int row) const;

    // The row's actions.
    QCoro::Task<> openRow(int row);
    QCoro::Task<> deleteRow(int row);
    QCoro::Task<> confirmRemoveAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    SectionOpener navigatorTo_;
    BookmarkListState *state_ = nullptr;
    BookmarkListModel *model_ = nullptr;
    TileThumbnails *thumbnails_ = nullptr;
    QListView *list_ = nullptr;
    QPushButton *removeAll_ = nullptr;
    QPushButton *done_ = nullptr;
    QWidget *closingDivider_ = nullptr;
};
