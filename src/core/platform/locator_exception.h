#pragma once

#include "base/stack_trace.h"

#include <QString>

// The failure of the lookup of the user's roaming application-data folder.
// Its text form (what()) is "LocatorException: " followed by the message.
class LocatorException : public AppError {
public:
    explicit LocatorException(const QString &message)
        : AppError(QStringLiteral("LocatorException: ") + message), _message(message)
    {
    }
    const QString &message() const { return _message; }
    QString toString() const { return QStringLiteral("LocatorException: ") + _message; }

private:
    QString _message;
};
