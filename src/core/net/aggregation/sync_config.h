#pragma once

#include "base/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The records exchanged with the local content aggregation tool. The tool is
// another program: everything read from it is checked as it is read, and a
// required key that is missing, null or of the wrong kind fails the whole
// reading (fromJson gives none). Any JSON number is accepted where an
// integer is expected and cut to an integer (3.0 reads as 3).

// One source folder of a job.
struct SyncConfigEntry {
    std::optional<qint64> id;
    // The job's id; none while the job itself has none.
    std::optional<qint64> syncConfigId;
    QString sourceFolder;
    QString targetBookUUID;
    // None or "" means no section chosen.
    std::optional<QString> targetSectionUUID;
    bool isSubSection = false;
    bool isDeleteAllowed = false;
    bool isSubfoldersIncluded = false;

    Json toJson() const;
    static std::optional<SyncConfigEntry> fromJson(const Json &json);
    bool operator==(const SyncConfigEntry &) const = default;
};

// One aggregation job: one user, one target book, its source folders.
struct SyncConfig {
    std::optional<qint64> id;
    int syncInterval = 5;
    QString targetBookUUID;
    QString username;
    QString userid;
    QString accessToken;
    QString refreshToken;
    qint64 lastAPICall = 0;
    QString userFirstName;
    QString userLastName;
    QString serverUrl;
    std::vector<SyncConfigEntry> entries;

    Json toJson() const;
    static std::optional<SyncConfig> fromJson(const Json &json);
    // A JSON array of jobs; one bad job fails the whole list.
    static std::optional<std::vector<SyncConfig>> listFromJson(const Json &json);
    bool operator==(const SyncConfig &) const = default;
};

// What the program hands the tool so that it can act on the server for the
// user. Every field is written as null when absent.
struct CoordinatorLoginUser {
    std::optional<QString> userId;
    std::optional<QString> url;
    std::optional<QString> userName;
    std::optional<QString> password;
    std::optional<QString> language;
    std::optional<QString> platform;
    std::optional<QString> deviceId;

    Json toJson() const;
};

// The body of the tool sign-in.
struct CoordinatorLoginRequest {
    CoordinatorLoginUser user;
    SyncConfig config;

    Json toJson() const;
};

// One query on the tool's log.
struct SyncLogRequest {
    QString userId;
    QStringList operationType;
    int limit = 10;
    qint64 offset = 0;

    Json toJson() const;
    // All four operations, 10 lines, from the first.
    static SyncLogRequest getDefault(const QString &userId);
};

// One line of the tool's log.
struct SyncLog {
    std::optional<qint64> id;
    QDateTime time;
    QString operation;
    QString targetUserID;
    QString targetBookID;
    QString targetSectionID;
    QString sourceFileName;

    Json toJson() const;
    static std::optional<SyncLog> fromJson(const Json &json);
};

// One page of the log and the number of matching lines over all pages.
struct SyncLogResponse {
    std::vector<SyncLog> logs;
    qint64 totalResult = 0;

    Json toJson() const;
    static std::optional<SyncLogResponse> fromJson(const Json &json);
};
