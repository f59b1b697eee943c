#pragma once

#include "app/kit/dialogs/common_alert_dialog.h"
#include "app/kit/navigator.h"
#include "net/cancel_token.h"
#include "base/async.h"
#include "base/error_capture.h"

#include <QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

class SpinnerRing;

// The progress dialog of showSpinnerDialogWithCancel: the title, an empty
// text line above a turning ring, and a Cancel button.
class SpinnerDialog : public AlertDialogFrame {
    Q_OBJECT
public:
    explicit SpinnerDialog(const QString &title, QWidget *parent = nullptr);
    QPushButton *cancelButton() const { return _cancel; }
    SpinnerRing *ring() const { return _ring; }

private:
    QPushButton *_cancel;
    SpinnerRing *_ring;
};

namespace spinner_detail {

// What one run of the dialog shares between the dialog, its buttons and the
// task: the outcome is handed on once, or not at all after Cancel.
struct SpinnerRun {
    std::shared_ptr<CancelToken> token = std::make_shared<CancelToken>();
    QPointer<SpinnerDialog> dialog;
    bool settled = false;

    // Ends the run; false when it had ended already (Cancel came first).
    bool settle()
    {
        if (settled)
            return false;
        settled = true;
        if (dialog)
            dialog->done(QDialog::Accepted);
        return true;
    }
};

QString describeFailure(std::exception_ptr error);

template <typename T, typename Success, typename Task>
QCoro::Task<> run(std::shared_ptr<SpinnerRun> state, std::function<void(std::optional<QString>)> onError,
                  Success onSuccess, Task task)
{
    std::exception_ptr failure;
    if constexpr (std::is_void_v<T>) {
        try {
            co_await task(state->token);
        } catch (...) {
            failure = std::current_exception();
        }
        if (state->token->isCancelled() || !state->settle())
            co_return; // cancelled: the outcome is dropped
        if (failure) {
            if (onError)
                onError(describeFailure(failure));
        } else if (onSuccess) {
            onSuccess();
        }
    } else {
        std::optional<T> result;
        try {
            result.emplace(co_await task(state->token));
        } catch (...) {
            failure = std::current_exception();
        }
        if (state->token->isCancelled() || !state->settle())
            co_return;
        if (failure) {
            if (onError)
                onError(describeFailure(failure));
        } else if (onSuccess) {
            onSuccess(std::move(*result));
        }
    }
}

} // namespace spinner_detail

// Runs `task` under a progress dialog that only its Cancel button closes,
// and returns at once; the outcome arrives through the callbacks only.
//
// The task is called once, when the dialog is shown, with a cancel token.
// On success the dialog closes and onSuccess gets the result; on any failure
// (a message or an exception of any type) it closes and onError gets the
// failure's text. Cancel cancels the token and closes the dialog: the task
// must check the token before it commits anything, and whatever it ends with
// later is dropped (neither callback is called).
template <typename T>
void showSpinnerDialogWithCancel(
    Navigator *context, std::function<void(std::optional<QString>)> onError,
    std::conditional_t<std::is_void_v<T>, std::function<void()>, std::function<void(T)>> onSuccess,
    std::function<QCoro::Task<T>(std::shared_ptr<CancelToken>)> task, const QString &title)
{
    Navigator *nav = context ? context : Navigator::instance();
    auto state = std::make_shared<spinner_detail::SpinnerRun>();
    auto *dialog = new SpinnerDialog(title);
    state->dialog = dialog;

    auto cancel = [state] {
        if (state->settled)
            return;
        state->settled = true;
        state->token->cancel();
    };
    QObject::connect(dialog->cancelButton(), &QPushButton::clicked, dialog, [state, cancel] {
        cancel();
        if (state->dialog)
            state->dialog->done(QDialog::Rejected);
    });
    // Closed any other way (the navigator popped it): the same as Cancel.
    QObject::connect(dialog, &QDialog::finished, dialog, [cancel] { cancel(); });

    Navigator::DialogOptions options;
    options.barrierDismissible = false;
    options.canPop = false;
    nav->openDialog(dialog, options);
    fireAndForget(spinner_detail::run<T>(state, std::move(onError), std::move(onSuccess), std::move(task)));
}
