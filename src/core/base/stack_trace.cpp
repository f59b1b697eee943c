/*
 * Records the call stack as numbered lines with readable C++ names, and gives each AppError the
 * trace of where it was made.
 */
#include "base/stack_trace.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdlib>
#include <memory>

namespace {
QString demangleFrame(const char *symbol)
{
    // glibc writes "binary(mangled+0x12) [0xaddr]"; demangle the middle part.
    QString line = QString::fromLocal8Bit(symbol);
    const QByteArray raw(symbol);
    const int open = raw.indexOf('(');
    const int plus = raw.indexOf('+', open);
    // A frame without a symbol, such as "app(+0x12)", is kept as it is. In "app(_Z1fv+0x12)" open
    // is 3 and plus is 9, so the five characters between them are demangled to "f()".
    if (open < 0 || plus < 0 || plus == open + 1)
        return line;
    const QByteArray mangled = raw.mid(open + 1, plus - open - 1);
    int status = 0;
    // The demangled name is allocated with malloc, hence free as the deleter.
    std::unique_ptr<char, void (*)(void *)> name(
        abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status), std::free);
    if (status != 0 || !name)
        return line;
    return QString::fromLocal8Bit(raw.left(open + 1)) + QString::fromLocal8Bit(name.get())
        + QString::fromLocal8Bit(raw.mid(plus));
}
} // namespace

QString StackTrace::capture(int skipFrames)
{
    void *frames[64];
    const int count = backtrace(frames, 64);
    // One malloc block holds the array and its strings, so only the array is freed. It is null on
    // failure, and each frame then prints as "?".
    std::unique_ptr<char *, void (*)(void *)> symbols(backtrace_symbols(frames, count), std::free);
    QString out;
    for (int i = skipFrames; i < count; ++i) {
        out += QStringLiteral("#%1 ").arg(i - skipFrames, -3);
        out += symbols ? demangleFrame(symbols.get()[i]) : QStringLiteral("?");
        if (i + 1 < count)
            out += QLatin1Char('\n');
    }
    return out;
}

// Skips the frames of capture() and this constructor, so that #0 is the code creating the error.
AppError::AppError(const QString &message)
    : std::runtime_error(message.toStdString())
    , _stackTrace(StackTrace::capture(2))
{
}
