#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class PermissionItem;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVariantAnimation;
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

    // Asks the user a yes-or-no question; true goes on. Without one, the
    // switch never drops listed users and groups.
    using Confirm = std::function<QCoro::Task<bool>(QString text)>;
    void setConfirm(Confirm confirm) { _confirm = std::move(confirm); }

    // Shows the state again; a narrow dialog (under 540) puts the
    // permission control and the sharable-to menu on lines of their own.
    // A switched-off code is reset here: no code, view only, no scope.
    void refresh(bool narrow);
    bool narrow() const { return _narrow; }

    QCheckBox *toggle() const { return _switch; }
    QPushButton *codeButton() const { return _code; }
    QPushButton *generateButton() const { return _generate; }
    QToolButton *scopeButton() const { return _scope; }
    PermissionItem *permission() const { return _permission; }
    QWidget *body() const { return _body; }
    // The highlight of the code pill: 0 at rest, 1 while the list is open.
    qreal highlight() const { return _highlight; }

    // The list the item opens when no other is handed in: the owner's codes
    // fetched afresh, in an AccessCodeListPopup under the body block.
    static QCoro::Task<std::optional<QString>> popupCodeList(ShareDialogState &state, QWidget *anchor,
                                                             std::optional<QString> current);

    // Opens the code list (a tap on the pill or its drop-down icon).
    QCoro::Task<> chooseCode();

private:
    void paintPill(qreal highlight);
    QCoro::Task<> switchOnAsked();
    void runHighlight(bool forward);

    ShareDialogState &_state;
    CodeList _codeList;
    Confirm _confirm;
    QCheckBox *_switch;
    QWidget *_body;
    QPushButton *_code;
    QToolButton *_codeDrop;
    QPushButton *_generate;
    PermissionItem *_permission;
    QToolButton *_scope;
    QLabel *_permissionLabel;
    QLabel *_scopeLabel;
    QBoxLayout *_permissionRow;
    QBoxLayout *_scopeRow;
    QVariantAnimation *_highlightAnimation;
    qreal _highlight = 0;
    bool _narrow = false;
    bool _shownEnabled = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);

public:
    ~AccessCodeItem() override;
};
