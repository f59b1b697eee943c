#pragma once

#include "base/records/record_ptr.h"

#include <QCoroTask>
#include <QString>

#include <optional>
#include <vector>

// Compares the files of a book on this machine with the server's stored
// copies, and repairs what differs. A file is judged by three digests: the
// local file's, the server's (its etag) and the one its record keeps from
// when it was added or fetched. Only a local copy that still matches its
// record is trusted enough to overwrite the server's.
class InfoConsistencyCheck {
public:
    // One file whose local copy differs from the server's (or that the
    // server does not hold).
    struct Finding {
        AttachmentsPtr item;
        QString localMd5;
        // The server's etag, none when the listing has no entry for it.
        std::optional<QString> serverEtag;
        // The local file has the digest its record keeps.
        bool localMatchesRecord = false;
    };
    struct Result {
        // The server's listing arrived; without it nothing was compared.
        bool listed = false;
        // The differing files, the last one found first.
        std::vector<Finding> differing;
    };
    enum class Repair { upload, download, none };

    // Lists the server's files of the book and compares each local file of
    // a file item with them, one digest after another.
    static QCoro::Task<Result> check(BookPtr book);
    // What Fix does for one finding: the local copy goes up only when it
    // matches its record and the user may edit the book; otherwise the
    // server's copy replaces it, when the server has one.
    static Repair repairFor(const Finding &finding, int permission);
    // Starts the repairs (not awaited) for `account`, whose copy of the book
    // was checked: nothing goes or comes once another account has signed
    // in. Answers what was started, in order.
    static std::vector<Repair> fix(const std::vector<Finding> &findings, int permission, const QString &account);
    // Fetches the server's copy of the file beside the local one and puts it
    // in its place only when it arrived whole with the digest the listing
    // gave (`etag`); otherwise the local file stays as it is. True when the
    // file was replaced.
    static QCoro::Task<bool> restoreFromServer(FilePtr file, QString etag, QString account);
};
