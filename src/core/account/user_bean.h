#pragma once

#include "account/groups.h"
#include "base/records/db_row.h"
#include "account/storage_play_list.h"
#include "base/json.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// The user account as the program knows it: the record of the account
// endpoints, the signed-in user, and the User row of every account kept on
// this machine. Every field may be null.
class UserBean {
public:
    // The arguments of the plain constructor; every other field stays null.
    struct Args {
        std::optional<QStringList> accessCodes{};
        std::optional<QString> accessToken{};
        std::optional<QString> digitalNumber{};
        std::optional<QString> firstName{};
        std::optional<QString> idToken{};
        std::optional<QString> lastName{};
        std::optional<QString> newPassword{};
        std::optional<QString> password{};
        std::optional<QString> userId{};
        std::optional<QString> userName{};
    };

    UserBean() = default;
    explicit UserBean(const Args &args);

    std::optional<QString> userId;
    // Base URL of the server the account belongs to (row form only).
    std::optional<QString> url;
    std::optional<QString> userName;
    std::optional<QString> password;
    std::optional<QString> newPassword;
    std::optional<QString> firstName;
    std::optional<QString> lastName;
    std::optional<QString> orgId;
    std::optional<QString> orgName;
    // The language the server holds for the user (read, never sent).
    std::optional<QString> language;
    std::optional<bool> verified;
    std::optional<bool> clientCertificateEnabled;
    std::optional<bool> pwNeedsChanged;
    std::optional<std::vector<Groups>> groups;
    std::optional<QStringList> accessCodes;
    std::optional<QStringList> excludedDefaultBooks;
    // Ids of the workgroups whose tabs the user hid (row form only).
    std::optional<QStringList> ignoreTabs;
    std::optional<QString> accessToken;
    std::optional<QString> digitalNumber;
    // The profile picture, base64 text.
    std::optional<QString> profileImage;
    // The server's property object of the user, kept unchanged.
    std::optional<Json> property;
    // The play lists stored on the server, by book id, decoded from property.
    std::optional<StoragePlayListMap> playlists;
    std::optional<QString> idToken;

    // The one shared guest record (user id "-1"), made on first use.
    static std::shared_ptr<UserBean> guest();

    // "Folvane X " followed by the platform text.
    QString platform() const;
    // Appends `code` to accessCodes (creating the list) unless it is there.
    void setAccessCode(const QString &code);

    // The request object of the account endpoints: the set fields up to
    // "accessToken", then always "platform", "language" and "deviceId".
    Json toJson() const;
    // Reads a server user object. A value of the wrong JSON type fails the
    // whole read (no record); an undecodable "playlists" text inside
    // "property" only leaves playlists null.
    static std::optional<UserBean> fromJson(const Json &json, QString *error = nullptr);
    static UserBean readJson(const Json &json);

    // The User row: "userId" always, the other columns only when set, so the
    // map updates exactly the columns of the fields that are set.
    DbRow toDBJson() const;
    static UserBean fromDBJson(const DbRow &row);

    bool operator==(const UserBean &) const = default;
};
