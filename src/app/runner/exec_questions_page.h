#pragma once

#include "app/runner/runner_ports.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class AbstractExecQuestionPage;
class QToolButton;
class QVBoxLayout;
class RunLogic;

// The page a question book runs on: the answer page of the current question,
// made anew after every step, and after the last question the result screen,
// whose done button sends (or keeps) the result of a published book and
// closes the page.
class ExecQuestionsPage : public QWidget {
    Q_OBJECT
public:
    explicit ExecQuestionsPage(RunnerPorts context, QWidget *parent = nullptr);

    RunLogic &logic() { return *_logic; }
    // The answer page shown; null on the result screen.
    AbstractExecQuestionPage *answerPage() const;
    QWidget *resultScreen() const { return _result; }
    QToolButton *doneButton() const { return _done; }

    // The done button's action.
    QCoro::Task<> done();
    // Asks before the run is left from outside (the window closing): the
    // exit dialog on a question, on the result screen of a published book
    // whether to leave it unsent. True when the run was left (the page may
    // be gone by then).
    QCoro::Task<bool> confirmLeave();

    // The answer page for the current question of the run.
    static AbstractExecQuestionPage *pageFor(RunLogic &logic, const ExecQuestionModel &model);

signals:
    // The page asks to be closed (pause, abort, done).
    void closeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QCoro::Task<> askBeforeWindowCloses(QPointer<QWidget> window);
    QWidget *buildResultScreen(ExecQuestionModel &model);

    RunLogic *_logic;
    QVBoxLayout *_layout;
    QPointer<QWidget> _shown;
    QWidget *_result = nullptr;
    QToolButton *_done = nullptr;
    bool _sending = false;
    // The window whose closing asks first, and the state of that question.
    QPointer<QWidget> _watchedWindow;
    bool _askingClose = false;
    bool _windowMayClose = false;
};
