#pragma once

#include "app/workgroups/workgroup_card_ports.h"
#include "workgroups/workgroup_logic.h"
#include "workgroups/workgroup_rules.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class ExpansionWidget;
class QCheckBox;
class QLabel;
class ManagedUserItem;
class QPushButton;

// A card's member rows. Only the rows in view, and a screen's height around
// them, exist as widgets: they are made as they scroll into view and go
// when they are far out of it, so a workgroup of thousands costs a few
// dozen rows and a collapsed card none. Every row's place is known without
// making it (ManagedUserItem::rowHeight), so the list has its full height
// from the start and does not jump.
class MemberList : public QWidget {
    Q_OBJECT
public:
    MemberList(WorkgroupModel *model, WorkgroupRules::CardMembers members, bool personal, bool narrow,
               QString viewer, QWidget *parent = nullptr);
    // Rows that exist as widgets now.
    int builtRows() const { return int(_shown.size()); }
    int rowCount() const { return int(_members.rows.size()); }
    // Shown, and every row in view exists.
    bool complete() const;
    // Where a row stands in the list.
    QRect rowRect(int row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void measure();
    // The part of the list inside every widget around it.
    QRect inView() const;
    // Rows [first, last] that cross the band [top, bottom].
    std::pair<int, int> rowsIn(int top, int bottom) const;
    void placeRows();
    void makeRow(int row);
    void placeSoon();
    void memberChanged(const QString &workgroupId, const QString &userName);

    QPointer<WorkgroupModel> _model;
    WorkgroupRules::CardMembers _members;
    bool _personal;
    bool _narrow;
    QString _viewer;
    // The top of each row, and the list's height last.
    std::vector<int> _tops;
    std::map<int, ManagedUserItem *> _shown;
    bool _watching = false;
    bool _placeQueued = false;
};

// The join link's QR dialog of a card (WorkgroupCardPorts::showQr as the
// wiring fills it): the kit's QR dialog with the group above the code and the
// hint below it.
QCoro::Task<> showJoinLinkQr(QString data, QString title, QString fileName, QString above, QString below);

// One card of the Owned tab (the workgroups the user owns or administers):
// the title, for the owner (level exactly 2) the participation switch and
// the QR, invite and delete buttons, for an administrator (level 1) the
// invite button, and the member rows under a collapsible header.
class WorkgroupItem : public QWidget {
    Q_OBJECT
public:
    WorkgroupItem(WorkgroupModel *model, const ManagedUserGroup &group, bool narrow, WorkgroupCardPorts ports = {},
                  QWidget *parent = nullptr);

    int level() const { return _level; }
    QString title() const;
    // The workgroup without its members (the rows have them).
    const ManagedUserGroup &group() const { return _group; }
    ExpansionWidget *expansion() const { return _expansion; }
    MemberList *memberList() const { return _list; }
    // Null unless the viewer owns the workgroup (level exactly 2).
    QCheckBox *participation() const { return _participation; }
    QPushButton *qrButton() const { return _qr; }
    // Null unless the viewer owns or administers the workgroup.
    QPushButton *inviteButton() const { return _invite; }
    QPushButton *deleteButton() const { return _delete; }

    // The join link of this workgroup on the given server.
    QString joinLink(const QString &server) const;

    QCoro::Task<> showQr();
    QCoro::Task<> invite();
    QCoro::Task<> remove();

private:
    QPointer<WorkgroupModel> _model;
    ManagedUserGroup _group;
    QString _viewer;
    int _level = 0;
    WorkgroupCardPorts _ports;
    ExpansionWidget *_expansion = nullptr;
    MemberList *_list = nullptr;
    QLabel *_title = nullptr;
    QCheckBox *_participation = nullptr;
    QPushButton *_qr = nullptr;
    QPushButton *_invite = nullptr;
    QPushButton *_delete = nullptr;
};
