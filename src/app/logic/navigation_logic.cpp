/*
 * Turns the ids of a book, a section and an attachment into open pages. navigatorTo() first has
 * resolve() look up everything asked for, and only then sends the shell to its root and opens
 * book, section and file in that order, so a failed lookup leaves the screen alone. The opening
 * itself goes through _opener; without one, nothing is opened after the return to the root.
 */
#include "logic/navigation_logic.h"

#include "db/config_data_manager.h"
#include "db/sqlite_service.h"
#include "logic/global_logic.h"
#include "logic/global_model.h"
#include "logic/log_util.h"
#include "logic/shell_ui.h"
#include "provider/state_scope.h"
#include "util/async.h"
#include "util/loading_manager.h"

#include <QDebug>
#include <QPointer>

// Narrows down id by id and stops at the first one not given: a book id alone yields a target with
// only the entry set. An id that is given but not found fails the whole lookup, even when the
// levels above it were found.
QCoro::Task<std::optional<NavigationTarget>> NavigationLogic::resolve(std::optional<QString> bookId,
                                                                      std::optional<QString> sectionId,
                                                                      std::optional<QString> attachmentId,
                                                                      QString *error)
{
    // The empty result tells the caller of the failure; the text is extra, and error may be null.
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
    // Only a normal book has sections here. For a question book the cast gives null, the search is
    // skipped and a section id ends in sectionMissing().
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
    // With a single attachment the section's page stands for the file: the flag is set and
    // target.attachment stays empty, so navigatorTo() ends after opening the section.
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
    QPointer<GlobalModel> model(_model);
    QString error;
    std::optional<NavigationTarget> target;
    try {
        target = co_await resolve(bookId, sectionId, attachmentId, &error);
    } catch (const std::exception &e) {
        // A failed read is only logged; the user sees no message and the shell is not touched.
        qWarning().noquote() << "Navigator Error :" << e.what();
        co_return;
    }
    // The model can be deleted while the books are read, so it is tested again before use.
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
    co_await navigatorToSection(normal->book, target->section);
    if (target->attachment)
        co_await navigatorToFile(normal->book, target->attachment);
}

QCoro::Task<> NavigationLogic::navigatorToBook(BookWrapperPtr entry)
{
    if (!_opener || !_opener->bookListShown() || !entry)
        co_return;
    QString id = entry->id().value_or(QString());
    if (auto *question = dynamic_cast<QuestionBookWrapper *>(entry.get())) {
        const QString title = question->book ? question->book->title() : QString();
        fireAndForget(LogUtil::recordOperation(id, title, true));
        if (_scope) {
            // Set before the page is opened, so that whatever reads these two while it opens finds
            // this book.
            _scope->currentPublishedQuestionBookProvider.set(question->book);
            _scope->resumeWithSavedDataProvider.set(true);
        }
        co_await _opener->openQuestionBook(question->book);
        fireAndForget(LogUtil::recordOperation(id, title, false));
        co_return;
    }
    auto *normal = dynamic_cast<NormalBookWrapper *>(entry.get());
    if (!normal || !normal->book)
        co_return;
    BookPtr book = normal->book;
    const QString title = book->title();
    fireAndForget(LogUtil::recordOperation(id, title, true));
    // Cleared before updateBook() is started, so the book handed over for storing no longer counts
    // as new.
    book->newBook = 0;
    fireAndForget(SQLIteService::getInstance().updateBook(book));
    // Not awaited, unlike the question book above: navigatorTo() can go on to the section before
    // the book has finished opening.
    fireAndForget(_opener->openBook(book));
    fireAndForget(LogUtil::recordOperation(id, title, false));
}

QCoro::Task<> NavigationLogic::navigatorToSection(BookPtr book, SectionsPtr section)
{
    if (!_opener || !book || !section)
        co_return;
    // Ids are joined by a plus and titles by a tab: book "b1" and section "s2" give "b1+s2". A
    // missing id leaves its side empty.
    const QString targetId = book->id.value_or(QString()) + QLatin1Char('+') + section->id.value_or(QString());
    const QString targetName = book->title() + QLatin1Char('\t') + section->title.value_or(QString());
    fireAndForget(LogUtil::recordOperation(targetId, targetName, true));
    co_await _opener->openSection(book, section);
    fireAndForget(LogUtil::recordOperation(targetId, targetName, false));
}

QCoro::Task<> NavigationLogic::navigatorToFile(BookPtr book, AttachmentsPtr attachment)
{
    if (!_opener || !book || !attachment)
        co_return;
    co_await _opener->openFile(book, attachment);
}
