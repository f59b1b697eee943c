/*
 * Holds a user's question books with their selection marks, and runs deletion, publishing and
 * export on the marked ones. Mark changes go through a changed copy of the list and publish, which
 * emits changed(). Deleting and publishing work on a copy of the selection and end in reload,
 * which reads the database again for the user set by setLoginUser.
 */
#include "studio/question_book_list.h"

#include "archives/questions_import_util.h"

#include "studio/list_marks.h"
#include "questions/question_errors.h"
#include "questions/question_book_database.h"
#include "questions/question_book_publisher.h"
#include "account/record_context.h"
#include "base/async.h"

#include <QPointer>

QuestionBookList::QuestionBookList(std::vector<QuestionBook> initial, QObject *parent, bool reloadNow)
    : QObject(parent), _state(std::move(initial)), _loginUser(*UserBean::guest())
{
    if (reloadNow)
        fireAndForget(reload());
}

void QuestionBookList::setLoginUser(const UserBean &user) { _loginUser = user; }

void QuestionBookList::publish(std::vector<QuestionBook> list)
{
    _state = std::move(list);
    emit changed();
}

QCoro::Task<> QuestionBookList::reload()
{
    QPointer<QuestionBookList> self(this);
    const quint64 generation = ++_started;
    // Read before the await, so a later setLoginUser affects only reloads started after it.
    const QString userId = _loginUser.userId.value_or(QStringLiteral("-1"));
    QuestionBookDatabase database;
    std::vector<QuestionBook> books = co_await database.getQuestionBooks(userId);
    // Compared with the last delivered reload, not the last started. If 2 finishes before 1, 1 is
    // dropped; if 1 finishes first, both are published in turn.
    if (!self || generation < self->_delivered)
        co_return;
    self->_delivered = generation;
    self->publish(std::move(books));
}

void QuestionBookList::toggle(const QString &id)
{
    publish(ListMarks::changed(_state, [&](QuestionBook &book) {
        if (book.id == id)
            book.isSelect = !book.isSelect;
    }));
}

void QuestionBookList::selectAll()
{
    publish(ListMarks::changed(_state, [](QuestionBook &book) { book.isSelect = true; }));
}

void QuestionBookList::unselectAll()
{
    publish(ListMarks::changed(_state, [](QuestionBook &book) { book.isSelect = false; }));
}

QCoro::Task<> QuestionBookList::deleteSelected()
{
    QPointer<QuestionBookList> self(this);
    // A copy, because a reload or a toggle during the awaits below can replace _state. The loop
    // uses no member, so it can finish even when the list is destroyed meanwhile.
    const std::vector<QuestionBook> selected = ListMarks::selected(_state);
    for (const QuestionBook &book : selected) {
        try {
            // Any exception other than UnsafePathError leaves the coroutine here: this book's row
            // stays, and neither the remaining books nor the reload are reached.
            co_await book.deleteFile();
        } catch (const UnsafePathError &) {
            // No folder of ours to delete; the row still goes.
        }
        // A book without an id has no row to address, so only its folder is deleted.
        if (book.id) {
            QuestionBookDatabase database;
            co_await database.deleteQuestionBook(*book.id);
        }
    }
    if (self)
        co_await self->reload();
}

QCoro::Task<> QuestionBookList::publishSelected(bool incrementRevision)
{
    QPointer<QuestionBookList> self(this);
    // Asks RecordContext for the account signed in now, which need not be the user held in
    // _loginUser.
    if (!RecordContext::signedInUser())
        co_return;
    std::vector<QuestionBook> selected;
    for (const QuestionBook &book : _state)
        if (book.isSelect)
            selected.push_back(book);
    co_await QuestionBookPublisher::publishAll(std::move(selected), incrementRevision);
    if (self)
        co_await self->reload();
}

std::optional<QuestionBook> QuestionBookList::get(const QString &id) const
{
    for (const QuestionBook &book : _state)
        if (book.id == id)
            return book;
    return std::nullopt;
}

QCoro::Task<bool> QuestionBookList::exportSelected(QString dir)
{
    std::vector<QuestionBook> selected;
    for (const QuestionBook &book : _state)
        if (book.isSelect)
            selected.push_back(book);
    // The marks are read when the call starts; later toggles do not alter what is exported.
    co_return co_await QuestionsImportUtil::exportQuestionBooksToFQZ(dir, std::move(selected));
}
