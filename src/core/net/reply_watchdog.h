#pragma once

#include <QString>

#include <chrono>
#include <memory>

class QNetworkReply;

// Gives up a reply that receives nothing for a while: a server that sends
// its headers and then falls silent, answers nothing at all, or stops in
// the middle of a chunked body would otherwise be waited for for ever. Every
// byte that arrives (headers, body, upload progress) restarts the wait.
namespace ReplyWatchdog {

// Watches `reply` until it finishes; when it stays silent for `timeout` it
// is aborted and the returned flag set. A timeout of zero or less watches
// nothing.
std::shared_ptr<bool> watch(QNetworkReply *reply, std::chrono::milliseconds timeout);

// The error text of a reply given up after `timeout`.
QString message(std::chrono::milliseconds timeout);

} // namespace ReplyWatchdog
