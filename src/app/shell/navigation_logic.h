#pragma once

#include "books/book.h"
#include "questions/book_wrapper.h"
#include "books/file_or_web_section.h"
#include "books/sections.h"

#include <QCoroTask>
#include <QString>

#include <optional>

class GlobalModel;
class StateScope;

// What navigation needs of the window's pages. Each open completes when the
// opened page or viewer has been closed.
class PageOpener {
public:
    virtual ~PageOpener() = default;
    // The book list is the shown page (its model exists).
    virtual bool bookListShown() = 0;
    virtual QCoro::Task<> openQuestionBook(PublishedQuestionBookPtr book) = 0;
    // The book's section page.
    virtual QCoro::Task<> openBook(BookPtr book) = 0;
    // A section's item page.
    virtual QCoro::Task<> openItemPage(BookPtr book, SectionsPtr section) = 0;
    // The file viewer over these pages, starting at `initial`.
    virtual QCoro::Task<> openViewer(BookPtr book, std::vector<FileOrWebSection> items, int initial) = 0;
};

// What a link or the bookmark list asked for, found in the local books.
struct NavigationTarget {
    BookWrapperPtr entry;
    SectionsPtr section;
    AttachmentsPtr attachment;
    // The section has one attachment: it opens that file itself.
    bool sectionOpensFile = false;
};

// Opens a book, section or file by id. The target is looked up first; only
// when it exists are the open pages and dialogs closed, so a bad link never
// discards an open editor.
class NavigationLogic {
public:
    NavigationLogic(GlobalModel *model, PageOpener *opener) : _model(model), _opener(opener) {}

    // The named state holders a question book is started with.
    void setStateScope(StateScope *scope) { _scope = scope; }

    // The toast texts of a target that is not there.
    static QString bookIdMissing() { return QStringLiteral("Book ID is null"); }
    static QString bookMissing() { return QStringLiteral("Book is not in local DB"); }
    static QString sectionMissing() { return QStringLiteral("Section is not in local DB"); }
    static QString fileMissing() { return QStringLiteral("File is not in local DB"); }

    // Finds the target; none (and the reason in *error) when missing.
    static QCoro::Task<std::optional<NavigationTarget>> resolve(std::optional<QString> bookId,
                                                                std::optional<QString> sectionId,
                                                                std::optional<QString> attachmentId, QString *error);

    QCoro::Task<> navigatorTo(std::optional<QString> bookId, std::optional<QString> sectionId = std::nullopt,
                              std::optional<QString> attachmentId = std::nullopt);
    QCoro::Task<> navigatorToBook(BookWrapperPtr entry);
    QCoro::Task<> navigatorToSection(BookPtr book, SectionsPtr section);
    QCoro::Task<> navigatorToFile(BookPtr book, AttachmentsPtr attachment);
    // The viewer over exactly these pages (a preview's own list).
    QCoro::Task<> openViewer(BookPtr book, std::vector<FileOrWebSection> items, int initial);

    // Whether an item's file is in the book folder tree (a record whose path
    // would leave the tree counts as absent).
    static bool filePresent(const File &file);
    // The viewer pages of a whole book for opening one section: its live,
    // present files, and web sections as links. *initial: the last page made
    // for `section`, -1 when none.
    static std::vector<FileOrWebSection> sectionViewerItems(const Book &book, const Sections &section, int *initial);

private:
    // Opens the book's section page; when it closes, the book list drops the
    // book if it is gone or redraws its tile.
    static QCoro::Task<> openBookPage(PageOpener *opener, BookPtr book);

    GlobalModel *_model;
    PageOpener *_opener;
    StateScope *_scope = nullptr;
};
