#include "net/http_errors.h"

QString getErrorMessage(const std::exception &error)
{
    if (dynamic_cast<const SocketException *>(&error))
        return QStringLiteral("No Internet connection");
    return QString::fromUtf8(error.what());
}

QString getErrorMessage(std::exception_ptr error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return getErrorMessage(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
    return {};
}
