#pragma once

class TestServer;

#include "server/test_server.h"

// The demo organisation's published question books on the server: an exam
// and a questionnaire that the first user published (with pictures and a
// cover), answered by the demo users, so the studio's results have
// something to list and to export; and an exam the second user shares with
// the first, which appears in the first user's book list.
namespace DemoQuestionBooks {

void fill(TestServer &server, const TestServer::User &owner, const QList<TestServer::User> &others);

} // namespace DemoQuestionBooks
