#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "app/account/settings_model.h"

#include <QCoroTask>
#include <QPointer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TabList;

// The program's preferences on this computer: three panes (settings, the
// content cache, the workgroup tabs). Edits are kept until "Done"; "Close"
// writes nothing.
class SettingsDialog : public SwitchMultiBaseDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(Navigator *navigator = nullptr, QWidget *parent = nullptr);

    static SettingsDialog *open(Navigator *navigator = nullptr);

    SettingsModel &model() { return *_model; }
    MultiStateController &controller() { return _controller; }
    // "Done" of every pane.
    QCoro::Task<> saveAndClose();
    QCoro::Task<> clearCache();
    QLabel *cacheSizeLabel() const { return _cacheSize; }
    QLineEdit *previewServiceEdit() const { return _previewService; }
    // Shown while the typed preview service address cannot be saved.
    QLabel *previewServiceError() const { return _previewError; }

private:
    // Empty pane holders for the frame; filled once the dialog exists.
    static Panes holders(const char *kind);
    QWidget *buildMain();
    QWidget *buildCache();
    QWidget *buildTabs();
    QWidget *titleBar(const QString &title, bool main);
    void redraw();

    QPointer<Navigator> _navigator;
    MultiStateController _controller;
    SettingsModel *_model;
    QCheckBox *_creator = nullptr;
    QCheckBox *_autoDownload = nullptr;
    QCheckBox *_compress = nullptr;
    QLabel *_cacheSize = nullptr;
    QLineEdit *_previewService = nullptr;
    QLabel *_previewError = nullptr;
    QLabel *_cachePaneSize = nullptr;
    QToolButton *_titleMenu = nullptr;
    QLabel *_directionLabel = nullptr;
    QLabel *_modeLabel = nullptr;
    QPushButton *_vertical = nullptr;
    QPushButton *_horizontal = nullptr;
    QPushButton *_single = nullptr;
    QPushButton *_multiple = nullptr;
    std::vector<std::pair<QString, QPushButton *>> _quality;
    TabList *_tabList = nullptr;
    QWidget *_tabsHolder = nullptr;
    bool _saving = false;
};
