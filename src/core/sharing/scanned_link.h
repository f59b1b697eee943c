#pragma once

#include <QCoroTask>
#include <QString>

// What the book list's scanner read, told apart before anything is sent: an
// access-code link (its code goes into the user's account), a workgroup join
// link (handed to the join request, which only ever asks the signed-in
// server's own join route), or any other text, which sends nothing.
namespace ScannedLink {

enum class Kind { accessCode, workgroupJoin, other };

struct Reading {
    Kind kind = Kind::other;
    // The access code of an access-code link.
    QString code;
};

// Access-code links are the product's own ("https://<sub>.<web domain>/
// app-accesscode?code=…", "folvanex://<web domain>/addAccessCode?accessCode=…")
// or, as the program's own QR codes write them, the signed-in server's
// "/app-accesscode?code=…". Join links are the product's own invitation
// links or any link whose path is the server's join route with a workgroup
// id; whether one may be requested is decided by the join request itself. A code must be a plain
// code (letters, digits, "-" and "_"), so nothing else rides into the
// account record.
Reading read(const QString &text, const QString &serverBase);

// Sends the join request of a join link read above; true when the server
// took it (the request itself tells the user why not).
QCoro::Task<bool> join(QString link);

} // namespace ScannedLink
