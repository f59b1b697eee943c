#pragma once

#include <QString>

class FolvanexServer;

// The demo organisation of folvanex-server: users (a verified one, a second
// one whose books are shared with the first, one who must change the
// password), an invitation code, books with every kind of item and built-in
// or own covers, workgroups with members in several states.
// Passwords and the invitation code are drawn at random when the seed runs;
// they are kept only in "demo-credentials.txt" in the state folder (readable
// by its owner alone), which the server prints at every start.
namespace DemoSeed {

// Fills an empty server; `base` is the server's own address, for the web
// link to the page it serves (demoPagePath()).
void fill(FolvanexServer &server, const QString &base, const QString &credentialsFile);
// An old-format book archive holding a question of each type the question
// studio imports from such archives, with pictures, written into `folder`
// unless it is there already; returns its path. Needs a QGuiApplication.
QString writeOldQuestionArchive(const QString &folder);
// The path of the demo web page, and its HTML.
QString demoPagePath();
QByteArray demoPage();

} // namespace DemoSeed
