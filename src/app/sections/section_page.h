#pragma once

#include "app/sections/section_host.h"
#include "base/records/record_ptr.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CommonAppBar;
class EditBottomPage;
class FabWithBubbleMenu;
class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;
class QMenu;
class QAction;
class CustomSlider;
class SectionListModel;
class SectionModel;
class SectionTileDelegate;

// The screen of one book: its sections as tiles of a grid or rows of a list
// (one list view with a painting delegate), the title bar with refresh, sort,
// edit, reorder and view actions, the edit bar in edit mode, the add button
// and the drop area for files from the desktop. Everything it shows comes
// from the SectionModel; every action goes to its SectionLogic.
class SectionPage : public QWidget {
    Q_OBJECT
public:
    // SectionPorts of this page and of other features: the host's, where the page
    // fills in the ones it owns that nobody has set.
    SectionPorts &dialogs() const { return host_->sectionDialogs; }

    static const QStringList sortKeys;

    explicit SectionPage(SectionModel *model, QWidget *parent = nullptr);
    ~SectionPage() override;

    SectionModel *model() const { return model_; }
    QListView *listView() const { return list_; }
    SectionListModel *listModel() const { return listModel_; }
    SectionTileDelegate *delegate() const { return delegate_; }
    CommonAppBar *appBar() const { return appBar_; }
    QToolButton *autoplayButton() const { return autoplayButton_; }
    QToolButton *mapViewButton() const { return mapViewButton_; }
    EditBottomPage *editBar() const { return editBar_; }
    QWidget *sizeRow() const { return sizeRow_; }
    QToolButton *moreButton() const { return moreButton_; }
    QToolButton *sortButton() const { return sortButton_; }
    QToolButton *reorderButton() const { return reorderButton_; }
    QToolButton *viewButton() const { return viewButton_; }
    QLabel *emptyPicture() const { return emptyPicture_; }
    QToolButton *editButton() const { return editButton_; }
    FabWithBubbleMenu *addButton() const { return fab_; }
    // The empty-book text is shown instead of the list.
    bool showsEmptyBook() const;
    // The error page ("Book not found") is shown.
    bool showsError() const;
    // The map view player shown in place of the page; null when none.
    QWidget *mapPlayer() const { return mapPlayer_; }

    // Draws the page anew from its model (the model's changed() does this).
    void rebuild();
    // The edit bar's handler.
    QCoro::Task<> onAction(int code);
    // Files dropped on the page (not on a tile): one new section holding
    // every file of a known kind, titled after the first.
    QCoro::Task<> dropOnPage(QStringList paths);
    // The add menu's entry.
    QCoro::Task<> onMenuItemTap(QString value);
    // The tile's bookmark icon: the bookmark dialog, then the section saved
    // (only in a book the user may edit).
    QCoro::Task<> onBookMarkTap(SectionsPtr section);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildActions();
    void buildSizeRow();
    void updateSizeRow();
    // A menu opened under an app bar action, kept inside the window.
    static QAction *execUnder(QMenu &menu, QWidget *anchor);
    void placeFab();
    void setDropTarget(int row);
    void activate(const QModelIndex &index);
    bool editable() const;
    bool wide() const;
    // Shows the map view player in place of the page while the book is
    // shown as a map; true when it is shown.
    bool showMapPlayer();
    SectionPorts::SectionOpener sectionOpener();

    std::shared_ptr<SectionHost> host_;
    QPointer<SectionModel> model_;
    CommonAppBar *appBar_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QListView *list_ = nullptr;
    QWidget *empty_ = nullptr;
    QLabel *emptyPicture_ = nullptr;
    // Edit mode of the grid: "−", the size slider, "+".
    QWidget *sizeRow_ = nullptr;
    CustomSlider *sizeSlider_ = nullptr;
    int sliderDivisions_ = 0;
    QToolButton *moreButton_ = nullptr;
    QWidget *error_ = nullptr;
    SectionListModel *listModel_ = nullptr;
    SectionTileDelegate *delegate_ = nullptr;
    EditBottomPage *editBar_ = nullptr;
    FabWithBubbleMenu *fab_ = nullptr;
    QToolButton *editButton_ = nullptr;
    QToolButton *reorderButton_ = nullptr;
    QToolButton *viewButton_ = nullptr;
    QToolButton *sortButton_ = nullptr;
    QToolButton *refreshButton_ = nullptr;
    QToolButton *mapViewButton_ = nullptr;
    QToolButton *autoplayButton_ = nullptr;
    QPointer<QWidget> mapPlayer_;
    int dropRow_ = -1;
    bool rebuilding_ = false;
};
