#pragma once

#include "app/shell/app_startup.h"

#include <QStringList>

#include <memory>

// The program's own set-up around the start-up, shared by main and the
// end-to-end test so that the two cannot drift apart: the application's
// name and quitting rule, the default server from the command line or the
// environment, and the start-up run on the first turn of the event loop.
namespace Program {

// The application's name (which names its folders) and its quitting rule.
void configureApplication();

// The default server is a setting: "--server URL" (or "--server=URL") or
// FOLVANEX_SERVER, the option first, replaces the built-in example address
// (ApiService::defaultServerUrl, the one value every request and screen
// reads). Only a plain http(s) base URL is taken. The option is taken out of
// the arguments: the others may be links handed to the program.
QStringList applyDefaultServer(const QStringList &arguments);

// The online document preview service the program starts with, until the
// user's stored setting says otherwise: "--preview-service URL" (or
// "--preview-service=URL") else FOLVANEX_PREVIEW_SERVICE; none when neither
// names an http(s) address. The option is taken out of the arguments.
QStringList applyPreviewService(const QStringList &arguments);

// The host of the feedback endpoint ("/tapi/feedback" on it): "--feedback-host
// URL" (or "--feedback-host=URL") else FOLVANEX_FEEDBACK_HOST, a plain http(s)
// base URL. Without one the example address stays, to which nothing is sent.
// The option is taken out of the arguments.
QStringList applyFeedbackHost(const QStringList &arguments);

// Applies the default server from `arguments` (the program's name first, as
// QCoreApplication::arguments() gives them) and makes the start-up over the
// rest; it runs on the next turn of the event loop, and a start-up that
// ends the program exits the event loop with its code.
std::unique_ptr<AppStartup> start(const QStringList &arguments);

// After the event loop has ended and before the start-up goes: lets what
// the program asked of secure storage and the book store land (a sign-in's
// password and its row), for at most `waitMs`, so that a user who quits
// right after signing in finds the sign-in at the next start.
void finishPendingWrites(int waitMs = 5000);

} // namespace Program
