#include "app/runner/run_logic.h"

#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/session/state_scope.h"
#include "runner/result_data_handler.h"
#include "runner/answer_states/question_exec_result.h"

RunLogic::RunLogic(RunnerPorts context, QObject *parent) : QObject(parent), _context(std::move(context)) {}

ExecQuestionModelPtr RunLogic::model() const
{
    return _context.scope ? _context.scope->currentExecQuestionModel.value() : nullptr;
}

BookCoverCache &RunLogic::pictures()
{
    if (!_pictures)
        _pictures = new BookCoverCache(64ll * 1024 * 1024, this);
    return *_pictures;
}

void RunLogic::publish(const ExecQuestionModel &model)
{
    if (_context.scope)
        _context.scope->currentExecQuestionModel.set(std::make_shared<ExecQuestionModel>(model.copy()));
}

void RunLogic::setNextQuestionParams(bool skip, int from)
{
    const ExecQuestionModelPtr current = model();
    // A step from a page whose question is no longer current (a second
    // click before the page was rebuilt) would record a question never seen.
    if (!current || !current->currentQuestion() || current->currentIndex != from)
        return;
    ExecQuestionModel next = current->copy();
    const Question &question = *next.currentQuestion();
    if (QuestionResultPtr state = next.resultFor(question)) {
        state->question = question;
        state->skip = skip;
    }
    next.advance();
    publish(next);
}

QCoro::Task<> RunLogic::pause()
{
    const ExecQuestionModelPtr current = model();
    if (!current || !current->isPublished || !_context.pauses)
        co_return;
    const ResultData record = current->pauseRecord();
    // Kept for the account that answered; nobody signed in, nothing kept.
    const QString userId = _context.userId ? _context.userId() : QString();
    co_await _context.pauses->addData(userId, record);
    current->results->clear();
}

void RunLogic::abort()
{
    if (const ExecQuestionModelPtr current = model())
        current->results->clear();
}

QCoro::Task<RunLogic::Finish> RunLogic::finish()
{
    Finish finish;
    const ExecQuestionModelPtr current = model();
    if (!current)
        co_return finish;
    QPointer<StateScope> scope = _context.scope;
    ResultSender::Report report;
    try {
        const QString userId = _context.userId ? _context.userId() : QStringLiteral("-1");
        const UserEnvironment environment = _context.environment ? _context.environment() : UserEnvironment();
        const QuestionBookResult record = current->getQuestionBookResult(userId, environment);
        if (!current->isPublished || !_context.sendResult)
            co_return finish;
        const Json request = ResultSender::createRequest(*current, record);
        report = co_await _context.sendResult(request, current->publishedQuestionBook, record.userId);
    } catch (const std::exception &error) {
        // Nothing is known to have reached the server: the result screen
        // stays, and Done may be pressed again (the same result id, so the
        // server keeps it once).
        finish.failed = QString::fromUtf8(error.what());
        co_return finish;
    }
    finish.sent = report.outcome == ResultSender::Outcome::sent;
    finish.kept = report.outcome == ResultSender::Outcome::kept;
    if (report.outcome == ResultSender::Outcome::notKept)
        finish.notKept = report.error;
    if (!report.stateError.isEmpty())
        finish.stateNotRecorded = report.stateError;
    if (scope && report.book)
        scope->currentPublishedQuestionBookProvider.set(report.book);
    co_return finish;
}
