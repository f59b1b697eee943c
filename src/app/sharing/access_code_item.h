#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class PermissionItem;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class ShareDialogState;

// The share dialog's access-code block: the switch, the code (chosen from
// the owner's codes or generated), what holders of the code may do, and to
// whom it may be passed on. It edits the dialog's AccessCode through the
// dialog's state; the state decides what else changes.
class AccessCodeItem : public QWidget {
    Q_OBJECT
public:
    // Opens the list of the owner's codes under `anchor` and yields the code
    // chosen, or none when it was closed without one.
    using CodeList = std::function<QCoro::Task<std::optional<QString>>(QWidget *anchor, std::optional<QString> current)>;

    AccessCodeItem(ShareDialogState &state, CodeList codeList, QWidget *parent = nullptr);

    // Shows the state again.
    void refresh(bool narrow);

    QCheckBox *toggle() const { return _switch; }
    QPushButton *codeButton() const { return _code; }
    QPushButton *generateButton() const { return _generate; }
    QToolButton *scopeButton() const { return _scope; }
    PermissionItem *permission() const { return _permission; }

    // The plain list the item opens when no other is handed in: the owner's
    // codes with how many use them.
    static QCoro::Task<std::optional<QString>> menuCodeList(ShareDialogState &state, QWidget *anchor,
                                                            std::optional<QString> current);

private:
    QCoro::Task<> chooseCode();

    ShareDialogState &_state;
    CodeList _codeList;
    QCheckBox *_switch;
    QWidget *_body;
    QPushButton *_code;
    QPushButton *_generate;
    PermissionItem *_permission;
    QToolButton *_scope;
    QLabel *_permissionLabel;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

public:
    ~AccessCodeItem() override;
};
