#pragma once

class FolvanexServer;

#include "server/folvanex_server.h"

// The demo organisation's published question books on the server: an exam
// and a questionnaire that the first user published (with pictures and a
// cover), answered by the demo users, so the studio's results have
// something to list and to export; an exam of Order, Connect, Fill-blank
// and Point questions (with a town map) that nobody has answered yet; and
// an exam the second user shares with
// the first, which appears in the first user's book list.
namespace DemoQuestionBooks {

void fill(FolvanexServer &server, const FolvanexServer::User &owner, const QList<FolvanexServer::User> &others);

} // namespace DemoQuestionBooks
