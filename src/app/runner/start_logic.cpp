/*
 * Decides whether a question book can be run, and builds the run. Published books and previews
 * come from separate holders of the scope, so at most one of publishedBook() and ownBook() is set
 * for a given object. loadPauseRecord() keeps a record for the page to show and emits changed();
 * start() does not rely on that copy but reads the record again.
 */
#include "app/runner/start_logic.h"

#include "app/session/state_scope.h"
#include "runner/exec_question_model.h"
#include "runner/result_data_handler.h"
#include "base/log.h"
#include "runner/random_pick.h"

StartLogic::StartLogic(RunnerPorts context, bool preview, QObject *parent)
    : QObject(parent), _context(std::move(context)), _preview(preview)
{
}

PublishedQuestionBookPtr StartLogic::publishedBook() const
{
    return _context.scope && !_preview ? _context.scope->currentPublishedQuestionBookProvider.value() : nullptr;
}

QuestionBookPtr StartLogic::ownBook() const
{
    return _context.scope && _preview ? _context.scope->currentQuestionBookProvider.value() : nullptr;
}

QCoro::Task<> StartLogic::loadPauseRecord()
{
    // Dropped before the wait, so a record read earlier is not offered for another book or account
    // meanwhile.
    _record.reset();
    const PublishedQuestionBookPtr book = publishedBook();
    if (!book || !book->id || !_context.pauses) {
        emit changed();
        co_return;
    }
    // The object may be deleted while the read is waiting; the guard is checked before any member
    // is used again.
    QPointer<StartLogic> self(this);
    const QString bookId = *book->id;
    const QString userId = account();
    std::optional<ResultData> record;
    try {
        record = co_await _context.pauses->getData(userId, bookId);
    } catch (const std::exception &error) {
        // Logged; the page shows no resume box.
        Log::warning(QStringLiteral("the paused run of %1 cannot be read: %2").arg(bookId, QString::fromUtf8(error.what())));
    }
    if (!self)
        co_return;
    // Read for an account that has signed out meanwhile: not this one's.
    if (account() != userId)
        record.reset();
    _record = std::move(record);
    emit changed();
}

QString StartLogic::account() const
{
    return _context.userId ? _context.userId() : QString();
}

bool StartLogic::canResume() const
{
    const PublishedQuestionBookPtr book = publishedBook();
    // A record of another revision stays in _record, so hasPauseRecord() can be true while this is
    // false.
    return _record && book && _record->version == book->revisionId;
}

bool StartLogic::alreadyAnswered() const
{
    const PublishedQuestionBookPtr book = publishedBook();
    return book && book->limitToOneResponse() && book->alreadySendResult() != 0;
}

bool StartLogic::canStart() const
{
    if (_preview) {
        const QuestionBookPtr book = ownBook();
        return book && book->questions && !book->questions->empty();
    }
    const PublishedQuestionBookPtr book = publishedBook();
    return book && !alreadyAnswered() && book->questions && !book->questions->empty();
}

QCoro::Task<StartLogic::Started> StartLogic::start()
{
    if (!canStart() || !_context.scope)
        co_return Started::notStartable;
    // With no source handed over, each pick is 0, so a run can still be built, though not a random
    // one.
    const RandomPick random = _context.newRandom ? _context.newRandom() : RandomPick([](int) { return 0; });
    // A preview checks no files and neither reads nor deletes pause records.
    if (_preview) {
        auto model = std::make_shared<ExecQuestionModel>(ExecQuestionModel::preview(ownBook(), random));
        co_await model->initQuestions();
        _context.scope->currentExecQuestionModel.set(model);
        co_return Started::started;
    }
    const PublishedQuestionBookPtr book = publishedBook();
    // Stays false when the check throws, so a failed check ends as filesMissing too.
    bool present = false;
    try {
        present = book->existsImages();
    } catch (const std::exception &error) {
        Log::warning(QStringLiteral("the files of a question book cannot be checked: ") + QString::fromUtf8(error.what()));
    }
    if (!present)
        co_return Started::filesMissing;
    QPointer<StartLogic> self(this);
    QPointer<StateScope> scope = _context.scope;
    // The run is built in a local and put into the scope as the last step, so nobody watching the
    // scope sees it before its questions and restored answers are in.
    auto model = std::make_shared<ExecQuestionModel>(book, random);
    co_await model->initQuestions();
    if (!self || !scope)
        co_return Started::notStartable;
    const QString bookId = model->bookId;
    // The records of the account signed in now: another account's paused
    // answers are never resumed, nor deleted, by this one.
    const QString userId = account();
    const bool resume = scope->resumeWithSavedDataProvider.value();
    if (resume && _context.pauses) {
        // Read again: the record, or the book, may have changed since the
        // page was drawn.
        std::optional<ResultData> record;
        try {
            // If this read throws, the record stays empty and the run starts afresh instead of
            // failing.
            record = co_await _context.pauses->getData(userId, bookId);
        } catch (const std::exception &error) {
            Log::warning(QStringLiteral("the paused run of %1 cannot be read: %2").arg(bookId, QString::fromUtf8(error.what())));
        }
        if (record && !model->restore(*record))
            Log::warning(QStringLiteral("the paused run of %1 does not fit the book; it starts afresh").arg(bookId));
    }
    // Reached whether the record was restored, did not fit or was not asked for: starting a run
    // gives up the earlier pause.
    if (_context.pauses)
        co_await _context.pauses->deleteData(userId, bookId);
    if (!self || !scope)
        co_return Started::notStartable;
    // The copy kept for the page goes along with the stored record.
    _record.reset();
    scope->currentExecQuestionModel.set(model);
    co_return Started::started;
}
