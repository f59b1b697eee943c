/*
 * Recovers the type of a caught exception by rethrowing it; the pointer must not be null.
 */
#include "base/error_text.h"

QString exceptionText(std::exception_ptr error, const QString &otherwise)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    } catch (const QString &text) {
        return text;
    } catch (...) {
        return otherwise;
    }
}
