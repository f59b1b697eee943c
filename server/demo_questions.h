#pragma once

#include <QString>

// The demo user's question library: questions of every type, with pictures
// drawn here, written into the program's own question store below
// `clientHome` (the FOLVANEX_HOME the demo program runs with). Questions are
// local to the program, so the server writes them there once, when it seeds
// the demo organisation. Returns the number of questions written; throws
// when the store cannot be written.
namespace DemoQuestions {

int fill(const QString &clientHome, const QString &userId);
// The demo account that gets the library (the seed's first user).
QString owner();

} // namespace DemoQuestions
