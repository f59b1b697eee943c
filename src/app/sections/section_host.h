#pragma once

#include "app/sections/item_ports.h"
#include "app/sections/section_ports.h"
#include "books/file_or_web_section.h"
#include "base/records/record_ptr.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SectionModel;
class ItemModel;
class QWidget;

// The section feature's ports, with the state its pages share: what the
// section and item pages use of the process-wide configuration and of the
// screens around them (the loaded books and the open book and section, the
// section display settings, navigation to the viewer, the item page and the
// section preview, the book list's redraw, the section archive export and
// the dialogs of other features). The shell makes one (makeSectionHost) and
// hands it to every section and item page it makes; a test makes its own.
// Until they are pointed elsewhere the accessors work on the host's own
// fields, the navigation does nothing, and a page fills in the dialogs it
// owns itself. Always held by a shared pointer: the pages' models and the
// reloads and holds in flight keep it.
class SectionHost : public std::enable_shared_from_this<SectionHost> {
public:
    SectionHost();
    SectionHost(const SectionHost &) = delete;
    SectionHost &operator=(const SectionHost &) = delete;

    // ---- state (each accessor defaults to the field beside it) ----
    std::function<std::vector<BookPtr> &()> books = [this]() -> std::vector<BookPtr> & { return ownBooks; };
    std::function<std::optional<QString> &()> currentBookId = [this]() -> std::optional<QString> & {
        return ownBookId;
    };
    std::function<std::optional<QString> &()> currentSectionId = [this]() -> std::optional<QString> & {
        return ownSectionId;
    };

    // The section display settings, shared by every section page for the
    // life of the program; only the size is stored.
    struct SectionSettings {
        QString &sectionSort;
        bool &sectionAsc;
        bool &sectionGridView;
        int &sectionSize;
    };
    std::function<SectionSettings()> settings = [this] {
        return SectionSettings{ownSort, ownAsc, ownGridView, ownSize};
    };
    // The default title of a section made from one photo or video:
    // "filename", "untitled", "gps" or "Time".
    std::function<QString()> defaultTitle = [] { return QStringLiteral("filename"); };

    // The entry of books() with the current book id; none when absent.
    BookPtr book();
    // Its section with the current section id; none when absent.
    SectionsPtr section();
    // Reads the book back from the database into books(): its entry is
    // replaced, or dropped when the book is gone.
    QCoro::Task<> reloadBook(QString id);

    // Held by a change of books for as long as it applies itself to the
    // books in memory: from the moment it takes them until it has sent them
    // on their way. A reload of one of them meanwhile would read the rows
    // from before the change and put a new book in memory in place of the
    // one the change is written into, so the page, and the upload that
    // follows, would lose the change. Such a reload waits until the last
    // hold on the book ends, then runs.
    class ReloadHold {
    public:
        ReloadHold(SectionHost &host, QStringList ids);
        ~ReloadHold();
        ReloadHold(const ReloadHold &) = delete;
        ReloadHold &operator=(const ReloadHold &) = delete;

    private:
        std::shared_ptr<SectionHost> _host;
        QStringList _ids;
    };
    // Books of at least this many items are read back off the event loop.
    static constexpr size_t offLoopItems = 2000;

    // ---- the open page models (set and cleared by the models) ----
    SectionModel *sectionModel = nullptr;
    ItemModel *itemModel = nullptr;

    // ---- neighbours ----
    // Opens a section: the viewer for a web section or a single item,
    // otherwise the item page.
    std::function<QCoro::Task<>(BookPtr, SectionsPtr)> navigatorToSection;
    // Opens the viewer at a file item.
    std::function<QCoro::Task<>(BookPtr, AttachmentsPtr)> navigatorToFile;
    // Opens the viewer over exactly these pages at `initial`; completes when
    // the viewer is closed.
    std::function<QCoro::Task<>(BookPtr, std::vector<FileOrWebSection>, int)> openViewer;
    // Opens the read-only preview of a section's items under the book's
    // title; completes when it has closed.
    std::function<QCoro::Task<>(QString, SectionsPtr)> openSectionPreview;
    // Rebuilds the book list from the database when it is shown.
    std::function<void()> refreshBookList;
    // Redraws the book list's tile of a book.
    std::function<void(QString)> redrawBookTile;
    // A book read back from the database took the place of the one in
    // books(): the book list's entry of it takes the new one too, so its
    // tile shows the sections and files as they are now.
    std::function<void(BookPtr)> bookReloaded;
    // Writes a section archive named by the title into the folder; throws
    // on failure.
    std::function<QCoro::Task<bool>(SectionsPtr, QString, QString)> exportSection;
    // The folder chooser; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> chooseFolder;

    SectionPorts sectionDialogs;
    ItemPorts itemDialogs;

    std::vector<BookPtr> ownBooks;
    std::optional<QString> ownBookId;
    std::optional<QString> ownSectionId;
    QString ownSort = QStringLiteral("Manually");
    bool ownAsc = true;
    bool ownGridView = true;
    int ownSize = 3;

private:
    // A reload of a held book waits for the last hold to end: true when it does.
    bool waitsForHold(const QString &id);

    // The latest reload asked for, per book id, while reloads are running.
    QHash<QString, quint64> _reloads;
    // The holds on each book id, and the books whose reload waits for them.
    QHash<QString, int> _holds;
    QSet<QString> _waiting;
};
