#pragma once

#include "app/sharing/share_dialog_ports.h"
#include "app/kit/dialogs/dialog_frame.h"
#include "app/kit/dialogs/qr_dialog.h"
#include "app/sharing/access_code_item.h"
#include "app/sharing/sharing_time.h"
#include "net/records/sharing_book.h"

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MemberListView;
class PermissionItem;
class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ShareDialogState;
class ShareModel;
class InputAheadWidgetBase;

// The share dialog: one book's sharing (opened with its id and title), or
// the same settings for several books (opened without, first showing the
// owner's books that are not shared yet). Users, groups and workgroups with
// their permissions, or an access code, and optionally a sharing period.
// Closed with Done it yields what to send: the book's record, or the
// settings followed by each chosen book; nothing reaches the server here.
class ShareDialog : public SwitchBaseDialog {
    Q_OBJECT
public:

    ShareDialog(ShareModel &model, std::optional<QString> uuid, std::optional<QString> title, ShareDialogPorts hooks = {},
                QWidget *parent = nullptr);
    ~ShareDialog() override;

    // Opens the dialog over the navigator's page; an empty list when it was
    // cancelled.
    static QCoro::Task<std::vector<SharingBook>> open(ShareModel &model, std::optional<QString> uuid,
                                                      std::optional<QString> title, ShareDialogPorts hooks = {});

    ShareDialogState &state() const { return *_state; }
    const std::vector<SharingBook> &result() const { return _result; }
    bool narrow() const { return _narrow; }

    // Parts, for tests and the gallery.
    QListView *bookList() const { return _bookList; }
    MemberListView *members() const { return _members; }
    QPushButton *addRow() const { return _addRow; }
    QPushButton *nextButton() const { return _next; }
    QPushButton *doneButton() const { return _done; }
    QPushButton *addButton() const { return _addButton; }
    InputAheadWidgetBase *nameField() const { return _name; }
    AccessCodeItem *accessCodeItem() const { return _accessCode; }
    SharingTime *sharingTime() const { return _period; }
    // The access code's QR block; none while no code is set.
    QRBlock *qrBlock() const { return _qr; }
    PermissionItem *userPermission() const { return _userPermission; }
    QWidget *groupChips() const { return _chips; }
    // The most group chips shown; more groups are told by a line after them.
    static constexpr int maxGroupChips = 60;
    QLabel *fetchNote() const { return _fetchNote; }

    // Runs Done (finish) or the add button as a press does.
    QCoro::Task<> finish();
    QCoro::Task<> add();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Panes;
    ShareDialog(Panes panes, ShareModel &model, std::optional<QString> uuid, std::optional<QString> title, ShareDialogPorts hooks,
                QWidget *parent);
    void buildBookList(QWidget *title, QWidget *content);
    void buildSettings(QWidget *title, QWidget *content);
    void buildAdd(QWidget *title, QWidget *content);
    void redraw();
    void refreshQr();
    void rebuildTargets();
    void rebuildChips();
    QCoro::Task<> tell(QString text);
    QCoro::Task<bool> ask(QString text);

    std::unique_ptr<ShareDialogState> _state;
    ShareDialogPorts _hooks;
    std::vector<SharingBook> _result;
    bool _narrow = false;
    bool _addPaneWasOpen = false;
    std::vector<std::optional<QString>> _shownTargets;

    QStackedWidget *_beforeTitles = nullptr;
    QStackedWidget *_beforeContents = nullptr;
    QListView *_bookList = nullptr;
    QPushButton *_next = nullptr;
    QPushButton *_done = nullptr;
    QPushButton *_settingsLeft = nullptr;
    QWidget *_targets = nullptr;
    QVBoxLayout *_targetRows = nullptr;
    MemberListView *_members = nullptr;
    QWidget *_memberDivider = nullptr;
    QPushButton *_addRow = nullptr;
    AccessCodeItem *_accessCode = nullptr;
    SharingTime *_period = nullptr;
    QWidget *_qrHolder = nullptr;
    QRBlock *_qr = nullptr;
    QString _qrKey;
    QLabel *_fetchNote = nullptr;
    InputAheadWidgetBase *_name = nullptr;
    PermissionItem *_userPermission = nullptr;
    PermissionItem *_groupPermission = nullptr;
    QWidget *_chips = nullptr;
    QPushButton *_addButton = nullptr;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
