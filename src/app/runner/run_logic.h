#pragma once

#include "app/runner/runner_ports.h"
#include "runner/exec_question_model.h"

#include <QCoroTask>
#include <QObject>

class BookCoverCache;

// The steps of a run that the run page and its answer pages take, over the
// run held by the scope's currentExecQuestionModel: leaving a question,
// pausing, aborting and finishing with the result.
class RunLogic : public QObject {
    Q_OBJECT
public:
    explicit RunLogic(RunnerPorts context, QObject *parent = nullptr);

    const RunnerPorts &context() const { return _context; }
    // The run in progress; null when there is none.
    ExecQuestionModelPtr model() const;

    // Marks the current question answered (or skipped), moves to the next
    // one or to the end, and publishes a copy of the run. `from` is the
    // index of the question the step was taken on: when another question is
    // current by then, nothing happens.
    void setNextQuestionParams(bool skip, int from);

    // Stores the pause record, then empties the answers. Throws what the
    // store throws (the run stays as it was).
    QCoro::Task<> pause();
    // Drops the answers.
    void abort();

    // What happened to the result of the finished run.
    struct Finish {
        bool sent = false;
        // The result was not sent and is kept as a file for the next
        // synchronisation (tell the user).
        bool kept = false;
        // The result was not sent and could not be kept (tell the user why).
        std::optional<QString> notKept;
        // Sent or kept, but the book's sending state could not be written
        // to its row (tell the user; the book in memory carries it).
        std::optional<QString> stateNotRecorded;
        // The result could not be built or handed over: nothing is known to
        // have been sent, and the result screen stays for another try.
        std::optional<QString> failed;
    };
    // Builds the result record once and, for a published book, sends it or
    // keeps it, and puts the book as now stored into the scope. Never
    // throws: every failure is told in the Finish.
    QCoro::Task<Finish> finish();

    // The run's question pictures, decoded on a worker at the size they are
    // shown at and kept while the run lasts.
    BookCoverCache &pictures();

signals:
    // The run page should close (after pause, abort or finish).
    void closeRequested();

private:
    void publish(const ExecQuestionModel &model);
    RunnerPorts _context;
    BookCoverCache *_pictures = nullptr;
};
