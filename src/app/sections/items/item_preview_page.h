#pragma once

#include "books/file_or_web_section.h"
#include "base/records/record_ptr.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class ItemListModel;
class ItemTileDelegate;
class SectionHost;
class QLabel;
class QListView;
class QModelIndex;

// A read-only view of one section's items, opened from the map view: the
// file tiles and headline rows as the item page shows them in normal mode,
// with no editing, selection or reordering. A tap (or Enter on the focused
// tile) opens the viewer over this section's shown files.
class ItemPreviewPage : public QWidget {
    Q_OBJECT
public:
    // `host`: the section pages' ports (the viewer, the open book);
    // `title`: the book's title ("" when it has none).
    ItemPreviewPage(std::shared_ptr<SectionHost> host, QString title, SectionsPtr section, QWidget *parent = nullptr);

    // Pushes the page on the window's navigator; completes once the page
    // has been closed (at once when there is no navigator).
    static QCoro::Task<> open(std::shared_ptr<SectionHost> host, QString title, SectionsPtr section);
    // The host's openSectionPreview: open() over that host for as long as
    // it lives (the host keeps the function, so it holds no strong
    // reference back).
    static std::function<QCoro::Task<>(QString, SectionsPtr)> opener(const std::shared_ptr<SectionHost> &host);

    const QString title;
    const SectionsPtr section;

    QListView *listView() const { return list_; }
    ItemListModel *listModel() const { return listModel_; }
    // The viewer pages of the last build: one per shown file, in the
    // section's order.
    const std::vector<FileOrWebSection> &viewerItems() const { return viewerItems_; }
    // The file tile that has the keyboard focus (and is drawn marked); none
    // when no tile has it.
    AttachmentsPtr focusedItem() const;

    // Lays the tiles out again for the page's width and starts a new viewer
    // list from the section as it is now.
    void rebuild();
    // Opens the viewer over `items` at the entry's own file.
    QCoro::Task<> navigateToItem(std::vector<FileOrWebSection> items, AttachmentsPtr entry);

    // The tile width for a page width.
    static double itemWidthFor(double width);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void activate(const QModelIndex &index);

    std::shared_ptr<SectionHost> host_;
    QListView *list_ = nullptr;
    ItemListModel *listModel_ = nullptr;
    ItemTileDelegate *delegate_ = nullptr;
    std::vector<FileOrWebSection> viewerItems_;
    int pressedRow_ = -1;
};
