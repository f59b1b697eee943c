#pragma once

#include "aggregation/aggregation_tool_ports.h"
#include "app/kit/dialogs/common_alert_dialog.h"

#include <QCoroTask>
#include <QPushButton>

#include <functional>

class QLabel;

// The install and update notices: a text and a link to the installer; the
// link opens the browser and leaves the notice open.
class AggregationToolNotice : public AlertDialogFrame {
    Q_OBJECT
public:
    enum class Kind { Install, Update };
    // stopped: the tool was found not to be running (a ping that failed, not
    // one still pending), which the install notice then says first.
    AggregationToolNotice(Kind kind, AggregationToolPorts ports, bool stopped = false, QWidget *parent = nullptr);
    QPushButton *link() const { return _link; }
    QPushButton *okButton() const { return _ok; }
    QString text() const { return _text; }
    // What the notice says when the link could not open the browser, else "".
    QString linkFailure() const;

private:
    QString _text;
    QLabel *_linkFailure = nullptr;
    QPushButton *_link = nullptr;
    QPushButton *_ok = nullptr;
};

// The burger menu's entry of the aggregation tool. Each entry made pings the
// tool; only once the ping has answered does it read "Content Aggregation
// Tool" and open the settings page (after the version test), otherwise it
// reads "Get Folvane X Content Aggregation Tool" and offers the installer.
class AggregationToolEntry : public QPushButton {
    Q_OBJECT
public:
    // closeDrawer: closes the menu before the settings page opens.
    AggregationToolEntry(AggregationToolPorts ports, std::function<void()> closeDrawer, QWidget *parent = nullptr);

    bool running() const { return _running; }
    QString title() const;

    // What a tap does: the settings page, or the install notice.
    QCoro::Task<> tapped();
    // The busy overlay, the version test, the books and the jobs, then the
    // page (or the update notice).
    static QCoro::Task<> openSettings(AggregationToolPorts ports, std::function<void()> closeDrawer);

signals:
    // The ping answered (tests).
    void pinged();

private:
    QCoro::Task<> ping();
    void showState();

    AggregationToolPorts _ports;
    std::function<void()> _closeDrawer;
    QLabel *_label = nullptr;
    bool _running = false;
    // The ping has answered, one way or the other.
    bool _pinged = false;
};
