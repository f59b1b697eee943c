#pragma once

#include "workgroups/workgroup_logic.h"
#include "workgroups/workgroup_rules.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class ExpansionWidget;
class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// How a card shows the join link's QR code; by default the kit's QR dialog
// (tests hand their own).
struct WorkgroupCardPorts {
    WorkgroupCardPorts();
    // data, title, file name, the text above the code, the hint below it.
    std::function<QCoro::Task<>(QString, QString, QString, QString, QString)> showQr;
};

// A card's member rows, built a slice at a time once the card is first
// shown open, so a workgroup of thousands never blocks the event loop for
// long and a collapsed card builds none.
class MemberList : public QWidget {
    Q_OBJECT
public:
    MemberList(WorkgroupModel *model, WorkgroupRules::CardMembers members, bool personal, bool narrow,
               QString viewer, QWidget *parent = nullptr);
    int builtRows() const { return _built; }
    int rowCount() const { return int(_members.rows.size()); }
    bool complete() const { return _built >= rowCount(); }

signals:
    void completed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildSlice();

    QPointer<WorkgroupModel> _model;
    WorkgroupRules::CardMembers _members;
    bool _personal;
    bool _narrow;
    QString _viewer;
    QVBoxLayout *_column;
    int _built = 0;
    bool _started = false;
};

// One card of the Owned tab: the title, for the owner (level exactly 2) the
// participation switch and the QR, invite and delete buttons, and the
// member rows under a collapsible header.
class WorkgroupItem : public QWidget {
    Q_OBJECT
public:
    WorkgroupItem(WorkgroupModel *model, ManagedUserGroup group, bool narrow, WorkgroupCardPorts ports = {},
                  QWidget *parent = nullptr);

    int level() const { return _members.level; }
    QString title() const;
    const ManagedUserGroup &group() const { return _group; }
    ExpansionWidget *expansion() const { return _expansion; }
    MemberList *memberList() const { return _list; }
    // Null unless the viewer owns the workgroup (level exactly 2).
    QCheckBox *participation() const { return _participation; }
    QPushButton *qrButton() const { return _qr; }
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
    WorkgroupRules::CardMembers _members;
    WorkgroupCardPorts _ports;
    ExpansionWidget *_expansion = nullptr;
    MemberList *_list = nullptr;
    QLabel *_title = nullptr;
    QCheckBox *_participation = nullptr;
    QPushButton *_qr = nullptr;
    QPushButton *_invite = nullptr;
    QPushButton *_delete = nullptr;
};
