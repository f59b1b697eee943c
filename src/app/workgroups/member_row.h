#pragma once

#include "workgroups/workgroup_logic.h"
#include "workgroups/workgroup_rules.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QPushButton;

// One member row: in a workgroup card one member of it, in the Joined tab
// one of the signed-in user's memberships (level 0). Its pieces follow the
// member's state and the viewer level (WorkgroupRules::pieces); on a narrow
// window (below 600) the buttons go onto a second line. Its actions go
// through the model's logic.
class ManagedUserItem : public QWidget {
    Q_OBJECT
public:
    ManagedUserItem(WorkgroupModel *model, ManagedUser member, int level, bool narrow, QWidget *parent = nullptr);

    const ManagedUser &member() const { return _member; }
    int level() const { return _level; }
    const std::vector<WorkgroupRules::Piece> &pieces() const { return _pieces; }
    // The button of a piece or action by its name ("inviteAccept",
    // "deleteUser", "exitGroup", "rolePicker", ...), null when not shown.
    QPushButton *button(const QString &name) const;
    // The texts the row shows, joined (tests, gallery).
    QString shownText() const;
    bool hasActionLine() const;
    // The picture the avatar shows; null while it shows the initials.
    QImage avatarPicture() const;

    // ---- the actions ----
    QCoro::Task<> inviteAccept();
    QCoro::Task<> inviteReject();
    QCoro::Task<> removeUser();
    // The trailing remove and leave buttons: asked first, then removeUser.
    QCoro::Task<> confirmRemoval(bool leaving);
    QCoro::Task<> resend();
    QCoro::Task<> joinAccept();
    QCoro::Task<> joinReject();
    QCoro::Task<> requestInvitation();
    QCoro::Task<> setRole(QString role);

    // The height of a member's row, known without making it: the 68-high
    // main line, and on a narrow window the 44-high line of its buttons
    // when it has any.
    static int rowHeight(const ManagedUser &member, int level, bool narrow);
    static constexpr int mainLineHeight = 68;
    static constexpr int actionLineHeight = 44;

    // The width reserved for the role cell: the wider of the "admin" and
    // "editor" labels plus 24 (narrow) or 40.
    static int roleWidth(bool narrow);

private:
    void build();
    void addPiece(WorkgroupRules::Piece piece);
    void addButton(QPushButton *button);
    void generateText(bool withState);
    void generateItem();
    QPushButton *pill(const QString &text, const QString &colour, const char *name);
    QPushButton *imageButton(const QString &symbol, const QString &label, const char *name);
    QWidget *avatar();
    QWidget *roleCell();

    QPointer<WorkgroupModel> _model;
    ManagedUser _member;
    int _level;
    bool _narrow;
    std::vector<WorkgroupRules::Piece> _pieces;
    QWidget *_rowLine = nullptr;
    QWidget *_actionLine = nullptr;
    QHBoxLayout *_rowItems = nullptr;
    QHBoxLayout *_actionItems = nullptr;
};
