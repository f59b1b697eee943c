#pragma once

#include "runner/exec_question_model.h"
#include "runner/answer_states/question_exec_result.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class Navigator;
class QLabel;
class QToolButton;
class QVBoxLayout;
class RunLogic;

// The common frame of the answer pages: the app bar with the book's title
// and the exit button, the header line (kind, position, points), the
// question's media and description above the page's own answer area, and the
// exam or questionnaire bar (Skip, Next, Pause, Abort).
//
// A page writes its answer into the question's answer state (at the latest
// in writeAnswer()), then Next decides: an exam question not answered asks
// for an answer or a skip; a required questionnaire question not answered
// asks for an answer only.
class AbstractExecQuestionPage : public QWidget {
    Q_OBJECT
public:
    // Whether the frame shows the question's description above the answer
    // area, or the page shows it in a form of its own.
    enum class Description { Shown, OwnedByPage };

    AbstractExecQuestionPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent = nullptr,
                             Description description = Description::Shown);

    const Question &question() const { return _question; }
    QuestionResultPtr state() const { return _state; }

    // The Next button's action.
    QCoro::Task<> next();
    // The Skip button's action.
    QCoro::Task<> skip();
    QCoro::Task<> pause();
    QCoro::Task<> abort();
    // The app bar's exit button: Pause, Abort or Continue. True when the run
    // was left (the page may be gone by then).
    QCoro::Task<bool> exit();

    // ---- parts (tests and the gallery) ----
    QToolButton *skipButton() const { return _skip; }
    QToolButton *nextButton() const { return _next; }
    QToolButton *pauseButton() const { return _pause; }
    QToolButton *abortButton() const { return _abort; }
    QToolButton *exitButton() const { return _exit; }
    QLabel *headerLabel() const { return _header; }
    QWidget *mediaWidget() const { return _media; }

    static bool isExamType(const QString &type);

protected:
    // Puts the page's own answer area under the description.
    void setAnswerArea(QWidget *area);
    // Writes what the page still holds into the answer state.
    virtual void writeAnswer() {}
    // Whether the answer counts as given for Next (the state's own rule).
    virtual bool filledIn() const;
    // Order questions go on without asking.
    virtual bool asksForAnswer() const { return true; }
    // A page that cannot take an answer: Next goes on with the question
    // skipped.
    virtual bool answerable() const { return true; }
    void leave(bool skip);

    RunLogic &_logic;

private:
    void openMedia();
    // Asks the question of a way out (pause, stop, exit) with the page busy
    // meanwhile, so that no second question or step starts.
    template <typename Answer>
    QCoro::Task<Answer> askAlone(std::function<QCoro::Task<Answer>(Navigator *)> question);
    // The run's pause record kept; false, logged, when it could not be.
    static QCoro::Task<bool> keepPause(QPointer<RunLogic> logic);
    // The run ends (aborted first when `abort`) and its page closes; false
    // when the run is already gone.
    static bool closeRun(QPointer<RunLogic> logic, bool abort);

    Question _question;
    QuestionResultPtr _state;
    bool _exam = false;
    bool _published = false;
    bool _bookIsExam = false;
    QString _mediaPath;
    QVBoxLayout *_content = nullptr;
    QLabel *_header = nullptr;
    QWidget *_media = nullptr;
    QToolButton *_skip = nullptr;
    QToolButton *_next = nullptr;
    QToolButton *_pause = nullptr;
    QToolButton *_abort = nullptr;
    QToolButton *_exit = nullptr;
    bool _busy = false;
    // The run's index of this page's question, and whether the page has
    // already stepped on from it.
    int _index = -1;
    bool _left = false;
};
