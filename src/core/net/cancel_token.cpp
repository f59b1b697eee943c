/*
 * Records a cancellation before emitting its signal, so slots already see the flag and reason.
 */
#include "net/cancel_token.h"

const QString CancelToken::viewerCloseReason = QStringLiteral("Viewer Close");

CancelToken::CancelToken(QObject *parent) : QObject(parent) {}

void CancelToken::cancel(const QString &reason)
{
    if (_cancelled)
        return;
    _cancelled = true;
    _reason = reason;
    emit cancelled(reason);
}
