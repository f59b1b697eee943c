#pragma once

#include "app/kit/dialogs/common_alert_dialog.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

class Navigator;

// A question with a red title, a text and its choices; each choice closes
// the dialog with its value, anything else (Escape, a tap beside it) with
// none.
class ExecChoiceDialog : public AlertDialogFrame {
    Q_OBJECT
public:
    struct Choice {
        QString text;
        int value = 0;
        bool enabled = true;
    };
    ExecChoiceDialog(const QString &title, const QString &content, const std::vector<Choice> &choices,
                     bool stacked = false, QWidget *parent = nullptr);
    QPushButton *button(int value) const;

private:
    std::vector<std::pair<int, QPushButton *>> _buttons;
};

// The dialogs of a run. Each shows over the navigator and completes with the
// choice made; a dialog closed without one counts as the cancelling choice.
class ExecDialogs : public QObject {
    Q_OBJECT
public:
    enum Choice { choseCancel = 100, choseSkip, chosePause, choseAbort, choseClose };

    // "No answer specified." with Cancel and, when canSkip, Skip: true for Skip.
    static QCoro::Task<bool> answerRequired(Navigator *navigator, bool canSkip);
    // Skip or Cancel: true for Skip.
    static QCoro::Task<bool> skip(Navigator *navigator);
    // Pause or Continue: true for Pause.
    static QCoro::Task<bool> pause(Navigator *navigator, bool exam);
    // Abort or Continue: true for Abort.
    static QCoro::Task<bool> stop(Navigator *navigator, bool exam);
    // true Pause, false Abort, none Continue. Pause only for a published book.
    static QCoro::Task<std::optional<bool>> exit(Navigator *navigator, bool exam, bool canPause);
    // The result screen is left before Done: Exit or Continue, true for Exit.
    static QCoro::Task<bool> leaveUnsent(Navigator *navigator, bool exam);
    // The result could not be sent and is kept for the next synchronisation.
    static QCoro::Task<> sendFailed(Navigator *navigator);
    // The result could neither be sent nor kept.
    static QCoro::Task<> notKept(Navigator *navigator, const QString &reason);
    // The result went out (or was kept), but the book's state could not be
    // saved on this computer.
    static QCoro::Task<> stateNotRecorded(Navigator *navigator, const QString &reason);
    // The result could not be built or handed over; Done may be pressed again.
    static QCoro::Task<> finishFailed(Navigator *navigator, const QString &reason);

    // "EXAMINATION" / "QUESTIONNAIRE".
    static QString kindWord(bool exam);

    // The dialogs themselves (tests and the gallery).
    static ExecChoiceDialog *makeAnswerRequired(bool canSkip);
    static ExecChoiceDialog *makeSkip();
    static ExecChoiceDialog *makePause(bool exam);
    static ExecChoiceDialog *makeStop(bool exam);
    static ExecChoiceDialog *makeExit(bool exam, bool canPause);
    static ExecChoiceDialog *makeSendFailed();
    static ExecChoiceDialog *makeLeaveUnsent(bool exam);
};
