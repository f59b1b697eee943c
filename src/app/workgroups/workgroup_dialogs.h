#pragma once

#include "app/kit/dialogs/common_alert_dialog.h"
#include "workgroups/workgroup_logic.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <optional>

class Navigator;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The confirmation of a workgroup's deletion: Delete closes it with true
// only when the field holds the given name exactly (case and blanks count);
// otherwise an error toast and the dialog stays. Cancel closes with false.
class DeleteWorkgroupDialog : public AlertDialogFrame {
    Q_OBJECT
public:
    explicit DeleteWorkgroupDialog(QString name, QWidget *parent = nullptr);
    static QCoro::Task<bool> ask(QString name, Navigator *navigator = nullptr);

    QLineEdit *field() const { return _field; }
    QPushButton *deleteButton() const { return _delete; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *clearButton() const { return _clear; }

private:
    QString _name;
    QLineEdit *_field;
    QPushButton *_clear;
    QPushButton *_delete;
    QPushButton *_cancel;
};

// Invites a user into a workgroup by e-mail address. The address goes as
// typed (the server judges it); a refused invitation keeps the dialog open
// with the text; an accepted one closes it (the model notified by the
// logic).
class InviteUserDialog : public AlertDialogFrame {
    Q_OBJECT
public:
    InviteUserDialog(WorkgroupModel *model, QString workgroupId, QWidget *parent = nullptr);
    static QCoro::Task<> open(WorkgroupModel *model, QString workgroupId, Navigator *navigator = nullptr);

    QLineEdit *field() const { return _field; }
    QPushButton *inviteButton() const { return _invite; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *clearButton() const { return _clear; }
    bool sending() const { return _sending; }

private:
    QCoro::Task<> invite();

    QPointer<WorkgroupModel> _model;
    QString _workgroupId;
    QLineEdit *_field;
    QPushButton *_clear;
    QPushButton *_invite;
    QPushButton *_cancel;
    bool _sending = false;
};

// The six boxes of an invitation code; the dialog closes with the code as
// soon as the sixth box gets a character.
class InvitationDialog : public AlertDialogFrame {
    Q_OBJECT
public:
    explicit InvitationDialog(QWidget *parent = nullptr);
    // The code, or none when closed otherwise.
    static QCoro::Task<std::optional<QString>> ask(Navigator *navigator = nullptr);

    QLineEdit *box(int i) const { return _boxes[i]; }
    QString code() const { return _code; }

private:
    void typed(int index);

    QLineEdit *_boxes[6];
    QString _code;
};

// The add (Owned tab) or join (Joined tab) popup: a panel at the top right
// of a wide window, the whole window otherwise. Add closes it with a new
// group carrying the typed name; Join asks in a second step and requests
// the link, closing with joined=true on success.
class WorkgroupPopupMenu : public QDialog {
    Q_OBJECT
public:
    struct Result {
        std::optional<ManagedUserGroup> group;
        bool joined = false;
    };

    WorkgroupPopupMenu(WorkgroupState tab, WorkgroupModel *model, QWidget *parent = nullptr);
    static QCoro::Task<Result> open(WorkgroupState tab, WorkgroupModel *model, Navigator *navigator = nullptr);

    Result result() const { return _result; }
    bool isBefore() const { return _before; }
    bool isWide() const;
    QWidget *panel() const { return _panel; }
    QLineEdit *nameField() const { return _name; }
    QLineEdit *urlField() const { return _url; }
    QPushButton *closeButton() const { return _close; }
    QPushButton *actionButton() const { return _action; }
    QPushButton *backButton() const { return _back; }
    QPushButton *joinButton() const { return _join; }
    QLabel *joinName() const { return _joinName; }
    QLabel *aboutLabel() const { return _about; }

protected:
    // Enter on a focused button presses it, as Space does.
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutPanel();
    void act();
    QCoro::Task<> showJoinStep();
    void showStep(bool before);
    QCoro::Task<> join();

    WorkgroupState _tab;
    QPointer<WorkgroupModel> _model;
    Result _result;
    bool _before = true;
    bool _joining = false;
    QWidget *_panel;
    QStackedWidget *_bars;
    QStackedWidget *_steps;
    QLineEdit *_name = nullptr;
    QLineEdit *_url = nullptr;
    QLabel *_joinName = nullptr;
    QLabel *_about = nullptr;
    QPushButton *_close;
    QPushButton *_action;
    QPushButton *_back;
    QPushButton *_join = nullptr;
};

// The popup's title: "Add Workgroup" or "Join Workgroup".
QString workgroupPopupTitle(WorkgroupState tab);
