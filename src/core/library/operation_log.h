#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

// The operation log: books and sections opened and closed, stored in the
// book store's Log table and sent to the server under the login of the
// account they were recorded for.
class OperationLog {
public:
    // Stores an OPEN (or CLOSE) entry and then sends the stored entries.
    static QCoro::Task<> record(QString targetId, QString targetName, bool open = true);
    // Sends the signed-in account's stored entries in one request; deletes
    // exactly those sent once the server accepted them (code 200).
    static QCoro::Task<> upload();
    // The local wall-clock time as "yyyy-MM-ddTHH:mm:ss" and "Z".
    static QString operationTime(const QDateTime &local);
};
