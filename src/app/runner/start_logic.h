#pragma once

#include "app/runner/runner_ports.h"
#include "questions/published_question_book.h"
#include "questions/question_book.h"
#include "runner/result_data.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

// What the start pages show and do before a run: the book's pause record,
// whether the run can resume, and starting it (a fresh or resumed run put
// into the scope's currentExecQuestionModel).
class StartLogic : public QObject {
    Q_OBJECT
public:
    // A published book (from the scope's currentPublishedQuestionBookProvider)
    // or, with preview set, the studio's own book (currentQuestionBookProvider).
    StartLogic(RunnerPorts context, bool preview, QObject *parent = nullptr);

    const RunnerPorts &context() const { return _context; }
    bool preview() const { return _preview; }
    PublishedQuestionBookPtr publishedBook() const;
    QuestionBookPtr ownBook() const;

    // Reads the book's pause record; an unreadable one counts as none.
    QCoro::Task<> loadPauseRecord();
    bool hasPauseRecord() const { return _record.has_value(); }
    // A record of the book's present revision exists.
    bool canResume() const;

    // Once-only and answered already: no start.
    bool alreadyAnswered() const;
    bool canStart() const;

    enum class Started { started, filesMissing, notStartable };
    // Builds the run, restores the pause record when the resume box is
    // ticked and the record (read again now) still fits the book, deletes
    // the record, and puts the run into the scope.
    QCoro::Task<Started> start();

signals:
    void changed();

private:
    // The signed-in account whose pause records are read and deleted.
    QString account() const;
    RunnerPorts _context;
    bool _preview = false;
    std::optional<ResultData> _record;
};
