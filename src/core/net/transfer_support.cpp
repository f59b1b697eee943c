/*
 * Shields its callers from exceptions thrown by listeners and builds target paths by plain string
 * concatenation.
 */
#include "net/transfer_support.h"

#include "base/error_capture.h"

namespace TransferSupport {

void callSafely(const TransferCallback &callback, int received, int total)
{
    if (!callback)
        return;
    try {
        callback(received, total);
    } catch (...) {
        ErrorCapture::report(std::current_exception());
    }
}

QString joinPath(const QString &folder, const QString &name)
{
    // Both "a/" and "a" with "b" give "a/b"; an empty folder gives "/b".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace TransferSupport
