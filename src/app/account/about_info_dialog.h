#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "app/account/about_logic.h"

#include <QCoroTask>
#include <QPointer>

class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

// The program's logo, version and device id, the third-party libraries and
// the privacy and terms links; ten quick logo taps open the log export.
class AboutInfoDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit AboutInfoDialog(Navigator *navigator = nullptr, QWidget *parent = nullptr);

    static AboutInfoDialog *open(Navigator *navigator = nullptr);

    AboutLogic &logic() { return _logic; }
    QToolButton *logo() const { return _logo; }
    QWidget *logPanel() const { return _logPanel; }
    QListWidget *logList() const { return _logList; }
    QLabel *deviceLabel() const { return _device; }
    QString deviceId() const { return _deviceId; }
    // "Download" of the log panel.
    QCoro::Task<> downloadLogs();

    // A tap on the logo here or on the licence page.
    void tapLogo();

private:
    void redrawPanel();

    QPointer<Navigator> _navigator;
    AboutLogic _logic;
    QToolButton *_logo = nullptr;
    QWidget *_logPanel = nullptr;
    QListWidget *_logList = nullptr;
    QLabel *_device = nullptr;
    QString _deviceId = QStringLiteral("Unknown");
};
