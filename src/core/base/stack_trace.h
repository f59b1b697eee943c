#pragma once

#include <QString>

#include <stdexcept>

namespace StackTrace {
// The call stack of the calling thread, one frame per line.
QString capture(int skipFrames = 1);
}

// An error that remembers where it was raised, so the error capture can log
// the stack of the throw rather than the stack of the catch.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message);
    const QString &stackTrace() const { return _stackTrace; }
    QString message() const { return QString::fromStdString(what()); }

private:
    QString _stackTrace;
};
