#pragma once

#include "app/sharing/share_page_screen_ports.h"
#include "sharing/share_model.h"
#include "sharing/share_page_logic.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class LoadFailureBar;
class QLabel;
class QToolButton;
class ShareItemList;
class ShareItemRows;

// The signed-in user's shared books, one row each (cover, title, with whom
// or by access code), with the add button that shares more books. Every
// notification of its model loads the list again.
class SharePage : public QWidget {
    Q_OBJECT
public:
    SharePage(std::unique_ptr<ShareModel> model, SharePagePorts ports, SharePageScreenPorts hooks = {},
              QWidget *parent = nullptr);
    ~SharePage() override;

    ShareModel &model() { return *_model; }
    SharePageLogic &logic() { return _logic; }
    ShareItemList *list() const { return _list; }
    QWidget *columnHeader() const { return _header; }
    QToolButton *addButton() const { return _add; }
    // Why the last load failed, with a button to load again; hidden after a
    // load that went through.
    LoadFailureBar *failureBar() const { return _failure; }
    bool loading() const { return _loading; }
    int loads() const { return _loads; }

    // The row actions, as the row's buttons, its "Del" action, its keys and
    // its context menu run them.
    QCoro::Task<> editRow(int row);
    QCoro::Task<> stopRow(int row);
    QCoro::Task<> showQr(int row);
    QCoro::Task<> addBooks();
    // Starts a new load (the page's model changed, or it was shown).
    void reload();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> load();
    void fillRows();

    std::unique_ptr<ShareModel> _model;
    SharePageLogic _logic;
    SharePageScreenPorts _hooks;
    ShareItemList *_list = nullptr;
    ShareItemRows *_rows = nullptr;
    QWidget *_header = nullptr;
    QToolButton *_add = nullptr;
    LoadFailureBar *_failure = nullptr;
    bool _loading = false;
    bool _again = false;
    int _loads = 0;
};
