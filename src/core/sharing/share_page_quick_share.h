#pragma once

#include "net/records/permission.h"
#include "net/records/sharing_book.h"
#include "sharing/sharing_ports.h"

#include <QCoroTask>
#include <QString>

#include <optional>

// One step of sharing one book with one more user: what Done of the quick
// share dialog sends, or why it sends nothing.
struct QuickShareOutcome {
    // The book's sharing with the user in it; none when refused.
    std::optional<SharingBook> book;
    // Why nothing is sent (shown to the user); empty with a book.
    QString refusal;
};

namespace QuickShare {
// Refuses an empty name and the signed-in user's own (in any letter case).
// Otherwise reads the book's sharing: a failed read sends nothing (the
// book's sharing is never replaced by a record that lost it); a book shared
// with nobody gets a new record of the owner with the one user; a shared
// one keeps its users, groups, code settings and period, with the access
// code switched off and the user in it once: an entry of the same name
// (letter case aside) is replaced in place, a new one goes at the end.
QCoro::Task<QuickShareOutcome> share(SharingPorts ports, QString uuid, QString name, Permission permission);
} // namespace QuickShare
