#pragma once

#include "app/sections/section_logic.h"
#include "library/item_service.h"
#include "base/records/record_ptr.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <vector>

class ItemPageState;

// The actions of the item page on the current section: selection and the
// edit bar, the page modes, reordering, adding files and headlines, renaming,
// deleting and exporting. Each change is written in one batch together with
// the renumbered orders (every item's order is its position, deleted entries
// included) and the section's and book's times; the book is then handed to
// the synchronisation's upload run and read back from the database.
class ItemLogic {
public:
    explicit ItemLogic(ItemPageState &model) : model(model) {}

    ItemPageState &model;

    QCoro::Task<> select(AttachmentsPtr item);
    void setSelect();
    void selectAll();
    void save();
    void edit();
    void reorder();
    // Moves a shown entry (positions among the shown ones) while
    // reordering; the orders are written by reorderDone.
    void moveItem(int from, int to);
    void reorderDone();
    void reorderCancel();
    void resize(double width, double height);

    // Adds a file item whose content already lies at its place in the
    // folder tree; false (and nothing added) when it does not.
    QCoro::Task<bool> addFile(FilePtr file, int index);
    // Copies picked files into the folder tree and adds them from the given
    // position on; answers the paths that were not added.
    QCoro::Task<QStringList> importFiles(QStringList paths, int index);
    QCoro::Task<> addHeadline(HeadlinePtr headline, int index);
    // Files dropped on the page become items at the end of the section;
    // answers the paths that were not added.
    QCoro::Task<QStringList> onDragDone(std::vector<DroppedFile> files);
    QCoro::Task<> saveAttach(AttachmentsPtr item);
    QCoro::Task<> editHeadline(HeadlinePtr headline);
    QCoro::Task<> delete_(std::vector<AttachmentsPtr> items);
    // The chosen folder, "Wrong Path" when the choice was cancelled, or the
    // files that could not be copied.
    QCoro::Task<QString> export_();

    QCoro::Task<> refreshOrder();
    void updateBook();
    QCoro::Task<> uploadBook(BookPtr book);
    QCoro::Task<> syncSections();

private:
    // Writes the section's items; one per open section.
    ItemService writer_;

    // Returns to normal mode and starts the upload once a change is written.
    void finish();
    // The open book's id, for a reload hold over a change (none without one).
    QStringList heldBook();
    // Copies the files into the folder tree and stores them as new items at
    // `index` (at the end when none), then queues their uploads when asked;
    // answers the paths that were not added. Copies the page no longer saves
    // are removed.
    QCoro::Task<QStringList> addCopies(std::vector<DroppedFile> files, std::optional<int> index, bool upload);
    // New items stored at `index` with the orders and times they move, in
    // one batch; false when the page went before anything was written.
    QCoro::Task<bool> storeNewItems(std::vector<AttachmentsPtr> items, int index);
};
