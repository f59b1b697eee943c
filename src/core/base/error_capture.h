#pragma once

#include <QString>

#include <exception>
#include <functional>

// The one place where errors that nothing else handled end up: printed to the
// console and appended to the daily log. The program always goes on.
class ErrorCapture {
public:
    // Logs the error text and its stack trace as one log entry.
    static void report(const QString &error, const QString &stackTrace);
    // Logs an exception caught by a guard (fireAndForget, the event guard).
    static void report(std::exception_ptr error);
    // The text of an exception; "Unknown error" for types we cannot read.
    static QString describe(std::exception_ptr error);

    // Passwords, tokens and codes removed as in the request log, and the
    // query string of every URL cut off.
    static QString mask(const QString &text);

    // Tests and the UI may observe captured errors (for example to show them).
    using Listener = std::function<void(const QString &error, const QString &stackTrace)>;
    static void setListener(Listener listener);
};
