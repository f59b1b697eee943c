#pragma once

#include "app/sections/section_host.h"
#include "base/records/record_ptr.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class CommonAppBar;
class EditBottomPage;
class ItemListModel;
class ItemModel;
class ItemTileDelegate;
class QListView;
class QStackedWidget;
class QToolButton;

// The screen of one section's items: file tiles and headline rows in the
// section's order (one list view with a painting delegate), insert bars in
// edit mode, the edit bar, drag to reorder, and files dropped from the
// desktop. It shows the ItemModel and hands every action to its ItemLogic.
class ItemPage : public QWidget {
    Q_OBJECT
public:
    // ItemPorts of this page and of other features: the host's, where the page
    // fills in the ones it owns that nobody has set.
    ItemPorts &dialogs() const { return host_->itemDialogs; }

    explicit ItemPage(ItemModel *model, QWidget *parent = nullptr);
    ~ItemPage() override;

    ItemModel *model() const { return model_; }
    QListView *listView() const { return list_; }
    ItemListModel *listModel() const { return listModel_; }
    EditBottomPage *editBar() const { return editBar_; }
    QToolButton *editButton() const { return editButton_; }
    CommonAppBar *appBar() const { return appBar_; }
    bool showsError() const;

    void rebuild();
    QCoro::Task<> onAction(int code);
    // The insert bar's two entries.
    QCoro::Task<> addHeadlineAt(int position);
    QCoro::Task<> importFileAt(int position);
    // Side margin of the tile area for a page width.
    static double sideMargin(double width, double itemWidth);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activate(const QModelIndex &index, const QPoint &at);

    std::shared_ptr<SectionHost> host_;
    QPointer<ItemModel> model_;
    CommonAppBar *appBar_ = nullptr;
    QStackedWidget *body_ = nullptr;
    QListView *list_ = nullptr;
    QWidget *error_ = nullptr;
    ItemListModel *listModel_ = nullptr;
    ItemTileDelegate *delegate_ = nullptr;
    EditBottomPage *editBar_ = nullptr;
    QToolButton *editButton_ = nullptr;
    QToolButton *reorderButton_ = nullptr;
    int pressedRow_ = -1;
    bool rebuilding_ = false;
};
