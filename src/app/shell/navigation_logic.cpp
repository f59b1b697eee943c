/*
 * Turns ids into open pages. resolve looks the ids up in the local books without touching the
 * window; navigatorTo closes the open pages only once that lookup has succeeded, then opens the
 * book, the section and the file in that order. The single steps can also be called on their own,
 * so they check their arguments again. Pages are opened through PageOpener, whose tasks end when
 * the page closes: awaiting one holds the sequence until then, while fireAndForget lets it go on.
 */
#include "app/shell/navigation_logic.h"

#include "app/mapview/kiosk_guard.h"
#include "app/mapview/map_view_logic.h"
#include "books/book_folder_tree.h"
#include "questions/config_data_manager.h"
#include "library/book_service.h"
#include "app/booklist/book_model.h"
#include "app/booklist/book_wrapper_item_data_controller.h"
#include "app/session/global_config.h"
#include "app/session/global_logic.h"
#include "app/session/global_model.h"
#include "library/operation_log.h"
#include "app/session/shell_ui.h"
#include "app/session/state_scope.h"
#include "base/async.h"
#include "base/log.h"
#include "base/loading_manager.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

// Works from the book inwards and stops at the first id that was not given, so a call with only a
// book id yields a target with just the entry. A book or section id that is given but not found
// fails the whole lookup; there is no falling back to the book.
QCoro::Task<std::optional<NavigationTarget>> NavigationLogic::resolve(std::optional<QString> bookId,
                                                                      std::optional<QString> sectionId,
                                                                      std::optional<QString> attachmentId,
                                                                      QString *error)
{
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return std::optional<NavigationTarget>();
    };
    if (!bookId || bookId->isEmpty())
        co_return fail(bookIdMissing());
    const std::vector<BookWrapperPtr> entries = co_await ConfigDataManager::instance().getBooks();
    NavigationTarget target;
    for (const BookWrapperPtr &entry : entries)
        if (entry && entry->id() == bookId) {
            target.entry = entry;
            break;
        }
    if (!target.entry)
        co_return fail(bookMissing());
    if (!sectionId)
        co_return target;
    auto *normal = dynamic_cast<NormalBookWrapper *>(target.entry.get());
    const BookPtr book = normal ? normal->book : nullptr;
    if (book && book->sections)
        for (const SectionsPtr &section : *book->sections)
            if (section && section->id == sectionId) {
                target.section = section;
                break;
            }
    if (!target.section)
        co_return fail(sectionMissing());
    if (!attachmentId)
        co_return target;
    // With one attachment, opening the file is left to navigatorToSection: target.attachment stays
    // empty, so navigatorTo does not go on to open a viewer a second time.
    if (target.section->attachments.size() == 1) {
        target.sectionOpensFile = true;
        co_return target;
    }
    for (const AttachmentsPtr &item : target.section->attachments)
        if (item && item->id == attachmentId) {
            target.attachment = item;
            break;
        }
    if (!target.attachment)
        co_return fail(fileMissing());
    co_return target;
}

QCoro::Task<> NavigationLogic::navigatorTo(std::optional<QString> bookId, std::optional<QString> sectionId,
                                           std::optional<QString> attachmentId)
{
    if (KioskGuard::anyActive()) {
        // A kiosk map view is left only through its exit code.
        Log::writeString(QStringLiteral("a link was ignored while a kiosk map view is shown"));
        co_return;
    }
    // The lookup can suspend, and the model may be destroyed before it resumes, so it is watched
    // here and tested again after the await.
    QPointer<GlobalModel> model(_model);
    QString error;
    std::optional<NavigationTarget> target;
    try {
        target = co_await resolve(bookId, sectionId, attachmentId, &error);
    } catch (const std::exception &e) {
        Log::warning(QStringLiteral("Navigator Error : ") + QString::fromUtf8(e.what()));
        co_return;
    }
    if (!model)
        co_return;
    if (!target) {
        // Nothing was closed: the pages and editors stay as they were.
        LoadingManager::showErrorSync(error);
        co_return;
    }
    if (ShellUi *ui = model->ui())
        ui->popToRoot();
    if (!_opener)
        co_return;
    if (!_opener->bookListShown()) {
        // The book list is built on the next frame: the book itself does not
        // open, the section and file still do.
        model->logic().setSelection(QStringLiteral("Folvane"));
    } else {
        co_await navigatorToBook(target->entry);
    }
    if (!target->section)
        co_return;
    auto *normal = dynamic_cast<NormalBookWrapper *>(target->entry.get());
    if (!normal)
        co_return;
    // navigatorToSection starts an item page without waiting for it, so the file viewer can open
    // over that page straight away. If it opened a viewer instead, that viewer has been closed by
    // the time the next step runs.
    co_await navigatorToSection(normal->book, target->section);
    if (target->attachment)
        co_await navigatorToFile(normal->book, target->attachment);
}

// A question book is awaited until it closes, and its closing record is written then. A normal
// book's section page is only started, so that navigatorTo can go on to the section; its closing
// record follows at once.
QCoro::Task<> NavigationLogic::navigatorToBook(BookWrapperPtr entry)
{
    if (!_opener || !_opener->bookListShown() || !entry)
        co_return;
    QString id = entry->id().value_or(QString());
    if (auto *question = dynamic_cast<QuestionBookWrapper *>(entry.get())) {
        const QString title = question->book ? question->book->title() : QString();
        fireAndForget(OperationLog::record(id, title, true));
        if (_scope) {
            _scope->currentPublishedQuestionBookProvider.set(question->book);
            _scope->resumeWithSavedDataProvider.set(true);
        }
        co_await _opener->openQuestionBook(question->book);
        fireAndForget(OperationLog::record(id, title, false));
        co_return;
    }
    auto *normal = dynamic_cast<NormalBookWrapper *>(entry.get());
    if (!normal || !normal->book)
        co_return;
    BookPtr book = normal->book;
    const QString title = book->title();
    fireAndForget(OperationLog::record(id, title, true));
    fireAndForget(BookService::markOpened(book));
    // The book's map view is made ready before its section page opens,
    // which shows the player while the book is shown as a map.
    const SectionOpener noOpener;
    co_await MapViewLogic::initPlayer(book, noOpener, MapViewFrom::Book);
    fireAndForget(openBookPage(_opener, book));
    fireAndForget(OperationLog::record(id, title, false));
}

// Not awaited by its caller, so it can outlive the NavigationLogic that started it. It is static
// and gets the opener as an argument, and must not come to depend on members.
QCoro::Task<> NavigationLogic::openBookPage(PageOpener *opener, BookPtr book)
{
    const QString id = book->id.value_or(QString());
    co_await opener->openBook(std::move(book));
    // Back on the book list: a book the section page deleted leaves the
    // list; any other shows what changed (its NEW mark gone, new files).
    if (!GlobalConfig::exists() || !GlobalConfig::getInitilazedInstance().hasBook())
        co_return;
    GlobalConfig &config = GlobalConfig::getInitilazedInstance();
    BookModel &list = config.getBook();
    // The test is on the id, not the pointer, so a book reloaded as a new object still counts as
    // present.
    const bool exists = std::any_of(config.books.begin(), config.books.end(),
                                    [&](const BookPtr &b) { return b && b->id == id; });
    if (!exists)
        list.removeBook(id);
    else if (auto it = list.controllers.find(id); it != list.controllers.end())
        it->second->update();
}

bool NavigationLogic::filePresent(const File &file)
{
    if (!file.attachmentPath || !file.originalFileName)
        return false;
    const std::optional<QString> path = BookFolderTree::filePath(*file.attachmentPath, *file.originalFileName);
    return path && QFileInfo::exists(*path);
}

// Walks the sections in book order, so the index depends on the pages made before the opened
// section. If the first section gives two pages and the opened second one gives three, start moves
// through 2 and 3 to 4, and 4 goes into *initial.
std::vector<FileOrWebSection> NavigationLogic::sectionViewerItems(const Book &book, const Sections &opened, int *initial)
{
    std::vector<FileOrWebSection> items;
    int start = -1;
    if (book.sections) {
        for (const SectionsPtr &section : *book.sections) {
            if (!section)
                continue;
            const bool isOpened = section->id == opened.id;
            // A section with attachments gives pages only for its files. Its web address is used
            // just when the attachment list is empty, not when all the files in it were filtered
            // out.
            if (!section->attachments.empty()) {
                for (const AttachmentsPtr &item : section->attachments) {
                    if (!item || item->status == -1 || !item->file || !filePresent(*item->file))
                        continue;
                    items.push_back(FileOrWebSection::fromFile(item->file));
                    if (isOpened)
                        start = int(items.size()) - 1;
                }
            } else if (section->webUrl) {
                items.push_back(FileOrWebSection::fromWeb(section->webUrl, section->title));
                if (isOpened)
                    start = int(items.size()) - 1;
            }
        }
    }
    if (initial)
        *initial = start;
    return items;
}

// Opens the viewer directly for a section with a web address or a single usable attachment, and
// the item page for other sections with attachments. A section with neither opens nothing and only
// leaves its two log records.
QCoro::Task<> NavigationLogic::navigatorToSection(BookPtr book, SectionsPtr section)
{
    if (!_opener || !book || !section)
        co_return;
    const QString targetId = book->id.value_or(QString()) + QLatin1Char('+') + section->id.value_or(QString());
    const QString targetName = book->title() + QLatin1Char('\t') + section->title.value_or(QString());
    fireAndForget(OperationLog::record(targetId, targetName, true));
    const bool hasWeb = section->webUrl.has_value();
    if (hasWeb || !section->attachments.empty()) {
        int viewable = hasWeb ? 1 : 0;
        for (const AttachmentsPtr &item : section->attachments)
            if (item && item->status != -1 && item->file)
                ++viewable;
        // Both counts matter: of two attachments with one at status -1, viewable is 1 but the size
        // is 2, so the item page opens.
        if ((viewable == 1 && section->attachments.size() == 1) || hasWeb) {
            int initial = -1;
            std::vector<FileOrWebSection> items = sectionViewerItems(*book, *section, &initial);
            if (!hasWeb && initial < 0) {
                // Not downloaded yet: the viewer fetches the one file.
                items.clear();
                for (const AttachmentsPtr &item : section->attachments)
                    if (item && item->file) {
                        items.push_back(FileOrWebSection::fromFile(item->file));
                        break;
                    }
                initial = 0;
            }
            if (!items.empty())
                co_await _opener->openViewer(book, items, std::max(initial, 0));
        } else {
            fireAndForget(_opener->openItemPage(book, section));
        }
    }
    fireAndForget(OperationLog::record(targetId, targetName, false));
}

QCoro::Task<> NavigationLogic::navigatorToFile(BookPtr book, AttachmentsPtr attachment)
{
    if (!_opener || !book || !attachment || !attachment->file)
        co_return;
    std::vector<FileOrWebSection> items;
    int initial = 0;
    // When the asked file is not on disk the book is not walked; the list stays empty and the
    // viewer gets just that file.
    if (filePresent(*attachment->file) && book->sections) {
        for (const SectionsPtr &section : *book->sections) {
            if (!section)
                continue;
            for (const AttachmentsPtr &item : section->attachments) {
                if (!item || !item->file || !filePresent(*item->file))
                    continue;
                // Read before the push, so size() is the index this page is about to get: with two
                // pages already listed, 2.
                if (item->id == attachment->id)
                    initial = int(items.size());
                items.push_back(FileOrWebSection::fromFile(item->file));
            }
        }
    }
    if (items.empty())
        items.push_back(FileOrWebSection::fromFile(attachment->file));
    co_await _opener->openViewer(book, items, initial);
}

QCoro::Task<> NavigationLogic::openViewer(BookPtr book, std::vector<FileOrWebSection> items, int initial)
{
    if (!_opener || items.empty())
        co_return;
    // The list is known not to be empty, so the upper bound is at least 0. For three items an
    // initial of 7 becomes 2, and -1 becomes 0.
    initial = std::clamp(initial, 0, int(items.size()) - 1);
    co_await _opener->openViewer(std::move(book), std::move(items), initial);
}
