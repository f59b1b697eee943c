#pragma once

#include "app/booklist/book_page_ports.h"
#include "questions/book_wrapper.h"

#include <QCoroTask>
#include <QString>

class BookModel;

// Download and upload progress of an entry's files, both in 0..1.
struct BookTileProgress {
    double download = 1;
    double upload = 1;
};

// The link from code outside the page to the tile of one entry: it answers
// the tile's questions about the entry and asks the view to redraw just that
// tile.
class BookWrapperItemDataController {
public:
    BookWrapperItemDataController(QString entryId, BookModel &model) : entryId(std::move(entryId)), model(model) {}

    // The controller of a shown entry's tile in the model's map, made on
    // first use.
    static BookWrapperItemDataController &controllerFor(BookModel &model, const QString &id);

    const QString entryId;
    BookModel &model;

    // The shown entry of this id; throws "Book not found: <id>" when the
    // entry left the shown list.
    BookWrapperPtr book() const;
    bool isEdit() const;
    bool isSelect() const;
    bool readOnly() const;
    bool showExam() const;
    bool showCreator() const;
    // The same for an entry already at hand (a paint has its row's entry;
    // finding it by id in a long list on every paint would cost too much).
    static bool readOnly(const BookWrapper &entry);
    static bool showExam(const BookWrapper &entry);
    bool showCreator(const BookWrapper &entry) const;
    double creatorWidth() const;

    double fontSize() const;
    double fontHeight() const;
    double padding() const;
    double questionHeight() const;
    double questionPadding() const;
    double questionFont() const;

    // A tap or Enter on the tile; a normal-mode tap opens the entry through
    // `open`.
    QCoro::Task<> _click(BookPagePorts::OpenEntry open = {});
    // The tile's download button: fetch a book's contents, or return a
    // downloaded book to the cloud. Only for normal books.
    void download();
    // Redraws the tile.
    void update();

    // Counted from the folder tree at the time of the call.
    static BookTileProgress calculateProgress(const BookWrapper &entry);
};
