/*
 * Fills the picker's list from a book and the library, and writes the ticked questions back into
 * the book. save() works on a copy of the book: folders are staged and swapped, the row is stored,
 * and only then does the shared record take the new values. Each wait in save() may outlast this
 * object, so its members are reached through a guarded pointer afterwards. The saving flag blocks
 * a second save and is announced through the change signal.
 */
#include "app/studio/books/question_book_dialog_logic.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/studio/books/question_book_folder_stage.h"
#include "l10n/app_localizations.h"
#include "studio/question_book_list.h"
#include "studio/question_list.h"
#include "studio/question_state_access.h"
#include "app/studio/home/studio_book_store.h"
#include "base/error_capture.h"
#include "base/format_util.h"
#include "base/stack_trace.h"

QuestionBookDialogLogic::QuestionBookDialogLogic(QuestionStateAccess &access, QObject *parent)
    : ReorderableQuestionPicker(parent), _library(&access.questionList()), _books(&access.questionBookList())
{
    report = [](QString message) -> QCoro::Task<> { co_await AlertUtil::show(std::move(message)); };
}

void QuestionBookDialogLogic::setInitProviderValue(QuestionBookPtr book)
{
    clearFilter();
    _book = std::move(book);
    std::vector<ReorderableQuestion> entries;
    // Without a book or a library the list is emptied, so no rows of an earlier book remain.
    if (!_book || !_library) {
        list().set(std::move(entries));
        return;
    }
    const std::vector<Question> &library = _library->state();
    // The numbering runs on through both loops: with 3 questions in the book, the first library
    // question added gets position 4.
    int position = 1;
    for (const Question &question : _book->questions.value_or(std::vector<Question>{})) {
        std::optional<Question> found;
        // A question without an id is never looked up, so it counts as not in the library but is
        // still listed and ticked.
        if (question.questionId)
            for (const Question &candidate : library)
                if (candidate.questionId == question.questionId) {
                    found = candidate;
                    break;
                }
        ReorderableQuestion entry;
        entry.q = question;
        entry.selected = true;
        entry.inLibrary = found.has_value();
        entry.position = position++;
        entry.libraryQuestion = std::move(found);
        entries.push_back(std::move(entry));
    }
    // A book whose type is neither of the two names below gets no library questions, only its own.
    const QString type = _book->type.value_or(QString());
    for (const Question &question : library) {
        const bool ofKind = (type == QLatin1String("Exam") && question.isTypeExam())
                            || (type == QLatin1String("Ques") && question.isTypeQues());
        if (!ofKind)
            continue;
        bool listed = false;
        // The search covers the rows added by this loop too, so an id that occurs twice in the
        // library is offered once.
        for (const ReorderableQuestion &entry : entries)
            if (entry.q.questionId == question.questionId) {
                listed = true;
                break;
            }
        if (listed)
            continue;
        ReorderableQuestion entry;
        entry.q = question;
        // The mark the question carries in the library must not come along; ticks of this dialog
        // live in the entry's own field.
        entry.q.isSelect = false;
        entry.position = position++;
        entries.push_back(std::move(entry));
    }
    list().set(std::move(entries));
}

qint64 QuestionBookDialogLogic::pointsFor(const QuestionBook &book, const Question &question)
{
    const QString id = question.questionId.value_or(QString());
    // The pointer is tested, not the number, so a kept 0 stays 0. An exam question the book kept
    // at 25 gives 25, and one it has no score for gives 10.
    if (const qint64 *kept = book.scores.find(id))
        return *kept;
    return question.isTypeExam() ? 10 : 0;
}

QCoro::Task<bool> QuestionBookDialogLogic::save()
{
    // Held locally because the record is still written after the waits, when this object may be
    // gone.
    const QuestionBookPtr book = _book;
    if (!book || _saving)
        co_return false;
    QPointer<QuestionBookDialogLogic> self(this);
    _saving = true;
    emit changed();

    QuestionBook saved = book->copy();
    saved.updateTime = FormatUtil::getTimeFormat();
    if (!saved.id || saved.id->isEmpty())
        saved.id = FormatUtil::getUUID();
    std::vector<Question> questions = list().selectedList();
    QuestionScores scores;
    // Points are looked up in the unchanged book. The table is built anew from the ticked
    // questions, so the scores of unticked ones are dropped.
    for (const Question &question : questions)
        scores.insert(question.questionId.value_or(QString()), pointsFor(*book, question));
    saved.questions = questions;
    saved.scores = std::move(scores);

    // Folders first, kept aside until the row is written; a failure of
    // either puts the old folders back.
    QString failure;
    {
        QuestionBookFolderStage stage(saved.baseDirPath());
        try {
            // The order matters: the row is written only once the new folders are in place, and
            // the old folders are let go only once the row is written. A throw at any of these
            // steps lands in the handler below, which can still undo the swap.
            co_await stage.build(std::move(questions));
            stage.swap();
            co_await StudioBookStore::update(saved);
            stage.commit();
        } catch (...) {
            stage.restore();
            ErrorCapture::report(std::current_exception());
            // Only the text is carried out of the handler, because a coroutine cannot wait inside
            // a catch block and the alert has to be awaited.
            failure = ErrorCapture::describe(std::current_exception());
        }
    }
    if (!failure.isEmpty()) {
        if (self) {
            self->_saving = false;
            emit self->changed();
            // The callback is copied to a local so that it outlives this object if the dialog goes
            // away while the message is shown.
            auto tell = self->report;
            const QString message = StudioBookStore::notSavedMessage(failure);
            co_await tell(message);
        }
        co_return false;
    }

    // Stored: the page's record takes the saved values.
    *book = std::move(saved);
    QPointer<QuestionBookList> books = self ? self->_books : QPointer<QuestionBookList>();
    const QString readFailure = co_await StudioBookStore::reload(books);
    // The book is stored by now, so the answer is true even when nobody is left to update.
    if (!self)
        co_return true;
    self->_saving = false;
    self->leavePage();
    // A failed reading of the list is reported but does not change the answer, since the book
    // itself was saved.
    if (!readFailure.isEmpty()) {
        auto tell = self->report;
        const QString message = StudioBookStore::notReloadedMessage(readFailure);
        co_await tell(message);
    }
    co_return true;
}

