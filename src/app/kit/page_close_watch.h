#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class QDialog;

// Completes once `object` has been destroyed; at once when it is gone already.
QCoro::Task<> untilDestroyed(QPointer<QObject> object);

// The result the dialog finished with, or `ifGone` when it is destroyed
// without finishing (or is gone already). Resumes its caller once, however
// often the dialog reports that it finished.
QCoro::Task<int> dialogResult(QDialog *dialog, int ifGone);
