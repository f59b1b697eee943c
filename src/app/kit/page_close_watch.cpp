/*
 * Turns a QObject's destruction or a dialog's closing into something a coroutine can await, by
 * completing a shared Completion from the signal's handler.
 */
#include "app/kit/page_close_watch.h"

#include "base/completion.h"

#include <QDialog>

QCoro::Task<> untilDestroyed(QPointer<QObject> object)
{
    if (!object)
        co_return;
    Completion<bool> gone;
    QObject::connect(object.data(), &QObject::destroyed, [gone] { gone.complete(true); });
    co_await gone;
}

QCoro::Task<int> dialogResult(QDialog *dialog, int ifGone)
{
    if (!dialog)
        co_return ifGone;
    Completion<int> result;
    QObject::connect(dialog, &QDialog::finished, dialog, [result](int code) { result.complete(code); });
    // Covers a dialog deleted without finishing, which would otherwise leave the caller suspended.
    QObject::connect(dialog, &QObject::destroyed, [result, ifGone] { result.complete(ifGone); });
    co_return co_await result;
}
