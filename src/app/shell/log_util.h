#pragma once

#include <QCoroTask>
#include <QString>

// The operation log: books and sections opened and closed, stored in the
// Log table and sent to the server.
class LogUtil {
public:
    // Stores an OPEN (or CLOSE) entry and then sends the stored entries.
    static QCoro::Task<> recordOperation(QString targetId, QString targetName, bool open = true);
    // Sends the signed-in account's stored entries in one request; deletes
    // exactly those sent once the server accepted them (code 200).
    static QCoro::Task<> uploadLog();
    // The local wall-clock time as "yyyy-MM-ddTHH:mm:ss" and "Z".
    static QString operationTime(const QDateTime &local);
};
