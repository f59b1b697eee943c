/*
 * Asks the runner's questions and shows its alerts as modal-style dialogs whose buttons each carry
 * a result code. A public coroutine has its dialog built, passes it to exec_dialogs::show(), waits
 * for the code and turns it into a plain answer for its caller. Escape and a missing navigator
 * both yield choseCancel, which the questions read as staying where one is. A destructive answer
 * therefore needs a click on its own button.
 */
#include "app/runner/exec_dialogs.h"

#include "app/kit/navigator.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Lays out the message and one button per choice, in the given order. A stacked dialog puts its
// buttons into the body as a centred column; otherwise they become the frame's actions.
ExecChoiceDialog::ExecChoiceDialog(const QString &title, const QString &content, const std::vector<Choice> &choices,
                                   bool stacked, QWidget *parent)
    : AlertDialogFrame(title, parent)
{
    titleLabel()->setStyleSheet(QStringLiteral("color:#E53935;"));
    titleLabel()->setAlignment(stacked ? Qt::AlignCenter : Qt::AlignLeft);
    auto *text = new QLabel(content);
    text->setObjectName(QStringLiteral("execDialogContent"));
    text->setWordWrap(true);
    // The content may include a reason text from elsewhere, so it is shown literally; anything
    // resembling markup is not interpreted.
    text->setTextFormat(Qt::PlainText);
    if (stacked)
        text->setAlignment(Qt::AlignCenter);
    body()->addWidget(text);
    for (const Choice &choice : choices) {
        QPushButton *button = nullptr;
        if (stacked) {
            // One centred column, each choice under a divider.
            auto *line = new QFrame;
            line->setFrameShape(QFrame::HLine);
            line->setStyleSheet(QStringLiteral("color:#DDDDDD;"));
            body()->addWidget(line);
            button = new QPushButton(choice.text);
            button->setFlat(true);
            button->setMinimumHeight(40);
            button->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#007AFF;font-weight:500;}"
                                                 "QPushButton:disabled{color:#B0B0B0;}"));
            body()->addWidget(button);
        } else {
            button = addAction(choice.text);
        }
        // A choice that is not available stays visible but greyed out, in both layouts.
        button->setEnabled(choice.enabled);
        // The value is copied because the choices belong to the caller and may be gone when the
        // button is clicked.
        const int value = choice.value;
        connect(button, &QPushButton::clicked, this, [this, value] { done(value); });
        _buttons.emplace_back(value, button);
    }
}

// Finds a button by its result code. If two choices share a code the first one is returned, and a
// code without a button gives null.
QPushButton *ExecChoiceDialog::button(int value) const
{
    for (const auto &[v, b] : _buttons)
        if (v == value)
            return b;
    return nullptr;
}

namespace exec_dialogs {
// Shows a dialog and gives back the code it ended with. The caller hands the dialog over and must
// not use it afterwards.
QCoro::Task<int> show(Navigator *navigator, ExecChoiceDialog *dialog)
{
    // Nobody else would take the dialog in this case, so it is deleted here and the question
    // counts as cancelled.
    if (!navigator) {
        delete dialog;
        co_return ExecDialogs::choseCancel;
    }
    Navigator::DialogOptions options;
    // Escape gives the same code as the Cancel or Continue button, so callers need no separate
    // case for it.
    options.escapeResult = ExecDialogs::choseCancel;
    const int code = co_await navigator->showDialog(dialog, options);
    co_return code;
}
} // namespace exec_dialogs

// The word is put into the titles through %1, as in "Do you want to pause the EXAMINATION?".
QString ExecDialogs::kindWord(bool exam) { return exam ? tr("EXAMINATION") : tr("QUESTIONNAIRE"); }

// Without canSkip there is only Cancel, so answerRequired() can then return nothing but false.
ExecChoiceDialog *ExecDialogs::makeAnswerRequired(bool canSkip)
{
    std::vector<ExecChoiceDialog::Choice> choices{{tr("Cancel"), choseCancel, true}};
    if (canSkip)
        choices.push_back({tr("Skip"), choseSkip, true});
    return new ExecChoiceDialog(tr("Alert"), tr("No answer specified.") + QLatin1Char('\n') + tr("Please answer."),
                                choices);
}

ExecChoiceDialog *ExecDialogs::makeSkip()
{
    return new ExecChoiceDialog(tr("Alert"),
                                tr("Do you want to skip this question? \nThe skipped question will be incorrect."),
                                {{tr("Cancel"), choseCancel, true}, {tr("Skip"), choseSkip, true}});
}

// Continue carries choseCancel, since going on with the run means cancelling the pause.
ExecChoiceDialog *ExecDialogs::makePause(bool exam)
{
    return new ExecChoiceDialog(tr("Do you want to pause the %1?").arg(kindWord(exam)),
                                tr("Your answers up to this point will be saved\nand you can resume later"),
                                {{tr("Continue"), choseCancel, true}, {tr("Pause"), chosePause, true}});
}

ExecChoiceDialog *ExecDialogs::makeStop(bool exam)
{
    return new ExecChoiceDialog(tr("Do you want to abort the %1?").arg(kindWord(exam)),
                                tr("Your answers up to this point will be lost"),
                                {{tr("Continue"), choseCancel, true}, {tr("Abort"), choseAbort, true}});
}

// The one stacked dialog, as the last argument says. When canPause is false, Pause remains in its
// place but is disabled, so choosePause cannot come back from a click.
ExecChoiceDialog *ExecDialogs::makeExit(bool exam, bool canPause)
{
    return new ExecChoiceDialog(
        tr("Do you want to exit the %1?").arg(kindWord(exam)),
        tr("'Pause' will save your answer content. You can\nresume later.\nIf you 'Abort', your answer content will "
           "be lost."),
        {{tr("Pause"), chosePause, canPause}, {tr("Abort"), choseAbort, true}, {tr("Continue"), choseCancel, true}}, true);
}

ExecChoiceDialog *ExecDialogs::makeSendFailed()
{
    return new ExecChoiceDialog(QString(),
                                tr("The answer result could not be sent to the server. \nIt will be sent at the next "
                                   "time of synchronization with the server."),
                                {{tr("Close"), choseClose, true}});
}

// Exit reuses choseAbort because leaving now gives up the answers; leaveUnsent() tests for that
// code.
ExecChoiceDialog *ExecDialogs::makeLeaveUnsent(bool exam)
{
    return new ExecChoiceDialog(tr("Do you want to exit the %1?").arg(kindWord(exam)),
                                tr("The result has not been sent yet.\nIf you exit now, it will not be sent and your "
                                   "answers will be lost."),
                                {{tr("Continue"), choseCancel, true}, {tr("Exit"), choseAbort, true}});
}

// True means leave and lose the unsent result. Continue, Escape and a missing navigator all give
// false.
QCoro::Task<bool> ExecDialogs::leaveUnsent(Navigator *navigator, bool exam)
{
    const int code = co_await exec_dialogs::show(navigator, makeLeaveUnsent(exam));
    co_return code == choseAbort;
}

// True only if the user chose to skip; false means the question is still to be answered.
QCoro::Task<bool> ExecDialogs::answerRequired(Navigator *navigator, bool canSkip)
{
    const int code = co_await exec_dialogs::show(navigator, makeAnswerRequired(canSkip));
    co_return code == choseSkip;
}

QCoro::Task<bool> ExecDialogs::skip(Navigator *navigator)
{
    const int code = co_await exec_dialogs::show(navigator, makeSkip());
    co_return code == choseSkip;
}

QCoro::Task<bool> ExecDialogs::pause(Navigator *navigator, bool exam)
{
    const int code = co_await exec_dialogs::show(navigator, makePause(exam));
    co_return code == chosePause;
}

// True confirms that the run is to be aborted and its answers given up.
QCoro::Task<bool> ExecDialogs::stop(Navigator *navigator, bool exam)
{
    const int code = co_await exec_dialogs::show(navigator, makeStop(exam));
    co_return code == choseAbort;
}

// Has three outcomes: true to pause, false to abort and an empty optional to continue. Callers
// must check for a value before reading the bool, because an optional holding false still tests as
// true.
QCoro::Task<std::optional<bool>> ExecDialogs::exit(Navigator *navigator, bool exam, bool canPause)
{
    const int code = co_await exec_dialogs::show(navigator, makeExit(exam, canPause));
    if (code == chosePause)
        co_return true;
    if (code == choseAbort)
        co_return false;
    co_return std::nullopt;
}

// The code is dropped, as closing by the button or by Escape means the same here.
QCoro::Task<> ExecDialogs::sendFailed(Navigator *navigator)
{
    co_await exec_dialogs::show(navigator, makeSendFailed());
}

namespace {
// An alert whose only answer is Close.
QCoro::Task<> closeAlert(Navigator *navigator, const QString &text)
{
    // The text comes by reference, so it is copied into the dialog before the first suspension.
    // The callers also await this task in the same expression, which keeps their temporary string
    // alive meanwhile.
    co_await exec_dialogs::show(navigator, new ExecChoiceDialog(ExecDialogs::tr("Alert"), text,
                                                                {{ExecDialogs::tr("Close"), ExecDialogs::choseClose, true}}));
}
} // namespace

// For the case where neither sending nor keeping worked. The reason goes in through a single arg()
// call, so a percent sign inside it is left alone.
QCoro::Task<> ExecDialogs::notKept(Navigator *navigator, const QString &reason)
{
    co_await closeAlert(navigator, tr("The answer result could not be sent to the server, and it could not be "
                                      "kept for a later sending:\n%1")
                                       .arg(reason));
}

// Differs from notKept() in that the result itself is not lost: only saving the book's state
// failed, and the text says so.
QCoro::Task<> ExecDialogs::stateNotRecorded(Navigator *navigator, const QString &reason)
{
    co_await closeAlert(navigator, tr("The answer result was sent or kept for a later sending, but the book's "
                                      "state could not be saved on this computer:\n%1")
                                       .arg(reason));
}

// Only tells the user that Done can be pressed again; the retry itself is not started here.
QCoro::Task<> ExecDialogs::finishFailed(Navigator *navigator, const QString &reason)
{
    co_await closeAlert(navigator, tr("The answer result could not be sent:\n%1\nPress Done to try again.").arg(reason));
}
