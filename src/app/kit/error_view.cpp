/*
 * Builds screen parts through a caller's function and, while a scope lives, turns an exception
 * from it into a label showing the masked error text.
 */
#include "app/kit/error_view.h"

#include "base/error_capture.h"
#include "base/log.h"

ErrorView::ErrorView(const QString &error, QWidget *parent) : QLabel(textFor(error), parent)
{
    setObjectName(QStringLiteral("ErrorView"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setLayoutDirection(Qt::LeftToRight);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("ErrorView { color: #FFFF00; background: #1E1E1E; font-size: 17px; padding: 16px; }"));
}

QString ErrorView::textFor(const QString &error) { return QStringLiteral("Error! ") + error; }

bool ErrorView::installed() { return ErrorViewScope::live() != nullptr; }

QWidget *ErrorView::build(const std::function<QWidget *()> &make, QWidget *parent)
{
    // Called outside the try block, so the exception reaches the caller unchanged. A null result
    // is passed on as null either way.
    if (!installed())
        return make();
    try {
        return make();
    } catch (...) {
        // Masked once here, before the text goes to both the log and the screen.
        const QString error = ErrorCapture::mask(ErrorCapture::describe(std::current_exception()));
        Log::warning(QStringLiteral("a screen part could not be built: ") + error);
        return new ErrorView(error, parent);
    }
}
