#pragma once

#include <QByteArray>
#include <QString>

// How the embedded web engine is started in this process.
//
// Chromium will not start its sandbox in a process that runs as root (as in
// containers and on some kiosks): it ends the whole program the first time a
// web view is made. Such a process starts the engine with the sandbox
// switched off and says so in the log; every other process keeps it.
namespace WebEngineStart {

// The engine's switches: those the environment already asks for, media that
// may start without a user gesture, and "--no-sandbox" when `runsAsRoot`.
QByteArray chromiumFlags(const QByteArray &existing, bool runsAsRoot);

// Whether this process runs with root's rights (effective user id 0).
bool runsAsRoot();

// Puts the switches in place: call once, before the application object and
// before any web view. Logs a line when the sandbox is switched off.
void prepare();

// Whether a web view may be made in this process. False when the engine would
// refuse to start (root with the sandbox still on, or the engine's helper
// program missing): the caller shows its message instead of a web view, as
// making one would end the program.
bool canStart();
// Why canStart() is false (for the log); empty when it is true.
QString cannotStartReason();

} // namespace WebEngineStart
