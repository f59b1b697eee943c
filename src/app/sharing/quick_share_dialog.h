#pragma once

#include "app/sharing/quick_share_ports.h"
#include "app/kit/dialogs/dialog_frame.h"
#include "net/records/permission.h"
#include "net/records/sharing_book.h"
#include "sharing/sharing_ports.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class InputAheadWidgetBase;
class PermissionItem;
class QGridLayout;
class QLabel;
class QPushButton;

// Shares one book with one more user in a single step: a name (with the
// server's suggestions) and a permission. Done reads the book's sharing,
// adds the user and closes with the record to send; a refusal (no name,
// one's own name, a sharing that could not be read) is said and the dialog
// stays open.
class QuickShareDialog : public BaseDialog {
    Q_OBJECT
public:

    QuickShareDialog(QString uuid, SharingPorts ports, QuickSharePorts hooks = {}, QWidget *parent = nullptr);

    // Opens the dialog; the record to send, or none when cancelled.
    static QCoro::Task<std::optional<SharingBook>> open(QString uuid, SharingPorts ports, QuickSharePorts hooks = {},
                                                        Navigator *navigator = nullptr);

    QCoro::Task<> send();
    const std::optional<SharingBook> &result() const { return _result; }
    Permission &permission() { return _permission; }
    InputAheadWidgetBase *nameField() const { return _name; }
    QPushButton *doneButton() const { return _done; }
    QPushButton *cancelButton() const { return _cancel; }
    bool isNarrow() const { return _narrow; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeRows();

    QString _uuid;
    SharingPorts _ports;
    QuickSharePorts _hooks;
    Permission _permission;
    std::optional<SharingBook> _result;
    bool _narrow = false;
    bool _busy = false;
    InputAheadWidgetBase *_name = nullptr;
    PermissionItem *_permissionItem = nullptr;
    QLabel *_permissionLabel = nullptr;
    QGridLayout *_grid = nullptr;
    QPushButton *_done = nullptr;
    QPushButton *_cancel = nullptr;
};
