#pragma once

#include "app/booklist/book_page_ports.h"
#include "questions/book_wrapper.h"
#include "base/json.h"

#include <QCoroTask>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QDateTime>

#include <functional>
#include <optional>
#include <vector>

class BookListView;
class BookModel;
class BookPageBody;
class CommonAppBar;
class CustomSlider;
class EditBottomPage;
class FabWithBubbleMenu;
class QLabel;
class QMenu;
class QStackedWidget;
class QToolButton;
class TabController;
class Tabs;

// The home page: the signed-in user's books and published question books as
// tiles of a grid or rows of a list, filtered by the "All" tab or one
// workgroup tab, with refresh, sort, view, size, search and bookmark
// actions, the create and import menu and the edit bar. It draws the
// BookModel and hands every action to BookLogic or to a dialog whose result
// it passes on; the page itself keeps no state worth keeping.
class BookPage : public QWidget {
    Q_OBJECT
public:
    BookPagePorts &dialogs() { return _dialogs; }

    // "Manually", "Name", "BookCreation", "Updated", "BookSize".
    static const QStringList sortKeys;

    explicit BookPage(BookModel *model, BookPagePorts dialogs = {}, QWidget *parent = nullptr);
    ~BookPage() override;

    BookModel *model() const { return _model; }
    BookListView *listView() const { return _list; }
    CommonAppBar *appBar() const { return _appBar; }
    Tabs *tabBar() const { return _tabs; }
    TabController *tabController() const { return _tabController; }
    EditBottomPage *editBar() const { return _editBar; }
    FabWithBubbleMenu *addButton() const { return _fab; }
    QWidget *sizeRow() const { return _sizeRow; }
    CustomSlider *sizeSlider() const { return _slider; }
    QLabel *emptyText() const { return _emptyText; }
    bool showsEmptyList() const;
    bool hasWallpaper() const;

    // The action buttons of normal mode.
    QToolButton *refreshButton() const { return _refresh; }
    QToolButton *sortButton() const { return _sort; }
    QToolButton *bookmarksButton() const { return _bookmarks; }
    QToolButton *editButton() const { return _edit; }
    QToolButton *reorderButton() const { return _reorder; }
    QToolButton *viewButton() const { return _view; }
    QToolButton *overflowButton() const { return _overflow; }
    QToolButton *searchButton() const { return _search; }
    QToolButton *scanButton() const { return _scan; }
    // Shown on this build (independent of the widget being on screen).
    bool actionShown(QToolButton *button) const;

    // The tab labels; refills the tab keys.
    QStringList getTabs();
    QStringList tabKeys() const { return _tabKeys; }
    // The sort menu's entries (value = sort key) and the overflow menu's.
    QMenu *generateSort();
    QStringList popupValues() const;
    QMenu *getPopupList();

    // Draws the page anew from the model (its changed() does this with
    // dataChanged; a resize without).
    void rebuild(bool dataChanged = true);

    // ---- user actions ----
    void tapTab(int index);
    void onSort(const QString &key);
    void onPopup(const QString &value);
    void onEdit();
    QCoro::Task<> onSearch();
    QCoro::Task<> onScan();
    QCoro::Task<> onBookmarks();
    // The pull-to-refresh of the touch version: F5 here. Loads with
    // synchronisation in normal mode only and returns at once.
    void onRefresh();
    // The add menu: "create" or "import".
    QCoro::Task<> onMenuItemTap(QString value);
    // The edit bar's handler (codes 1 to 6).
    QCoro::Task<> onAction(int code);
    // Only files whose last dot-separated part is exactly "fvz" or "fvx".
    static QStringList importable(const QStringList &paths);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildActions();
    void buildSizeRow();
    void placeFab();
    void loadWallpaper();
    bool wide() const;

    BookPagePorts _dialogs;
    QPointer<BookModel> _model;
    CommonAppBar *_appBar = nullptr;
    QWidget *_actions = nullptr;
    Tabs *_tabs = nullptr;
    TabController *_tabController = nullptr;
    BookPageBody *_body = nullptr;
    QStackedWidget *_stack = nullptr;
    BookListView *_list = nullptr;
    QWidget *_empty = nullptr;
    QLabel *_emptyText = nullptr;
    QWidget *_sizeRow = nullptr;
    QWidget *_sizeControls = nullptr;
    CustomSlider *_slider = nullptr;
    int _sliderMax = -1;
    EditBottomPage *_editBar = nullptr;
    FabWithBubbleMenu *_fab = nullptr;
    QToolButton *_refresh = nullptr;
    QToolButton *_sort = nullptr;
    QToolButton *_bookmarks = nullptr;
    QToolButton *_edit = nullptr;
    QToolButton *_reorder = nullptr;
    QToolButton *_view = nullptr;
    QToolButton *_overflow = nullptr;
    QToolButton *_search = nullptr;
    QToolButton *_scan = nullptr;
    QStringList _tabKeys;
    QString _wallpaperKey;
    bool _rebuilding = false;
    // The figures the tiles were last laid out with.
    QString _layoutKey;
    bool _builtOnce = false;
};
