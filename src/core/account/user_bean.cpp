/*
 * Converts a user account to and from the server's JSON and the local User row. Neither form holds
 * the whole record: the JSON written leaves out url and ignoreTabs, and the row carries only the
 * id, names, url, picture and hidden tabs. Writing JSON asks RecordContext for the platform,
 * language and device id at the time of the call, while reading uses nothing but its argument.
 * Throughout, an unset field and a set but empty one are different things and are written
 * differently.
 */
#include "account/user_bean.h"

#include "account/record_context.h"
#include "base/log.h"
#include "base/records/record_json.h"


UserBean::UserBean(const Args &args)
    : userId(args.userId), userName(args.userName), password(args.password), newPassword(args.newPassword),
      firstName(args.firstName), lastName(args.lastName), accessCodes(args.accessCodes),
      accessToken(args.accessToken), digitalNumber(args.digitalNumber), idToken(args.idToken)
{
}

std::shared_ptr<UserBean> UserBean::guest()
{
    // Built once, on the first call, even when several threads arrive together. Callers share this
    // one mutable object, so a change made through one pointer is seen through the others.
    static const std::shared_ptr<UserBean> instance = [] {
        auto user = std::make_shared<UserBean>();
        user->userId = QStringLiteral("-1");
        return user;
    }();
    return instance;
}

QString UserBean::platform() const { return QStringLiteral("Folvane X ") + RecordContext::platformInfo(); }

void UserBean::setAccessCode(const QString &code)
{
    // The list is created only when a code is really added, because toJson leaves out an unset
    // list but writes an empty one. Adding "A1" twice keeps one entry; the comparison is
    // case-sensitive, so "a1" would be a second.
    if (!accessCodes)
        accessCodes = QStringList();
    if (!accessCodes->contains(code))
        accessCodes->append(code);
}

Json UserBean::toJson() const
{
    Json out = Json::object();
    // An unset field gets no member at all rather than a null; a set but empty text is still
    // written.
    const auto put = [&out](const char *key, const std::optional<QString> &value) {
        if (value)
            out[key] = value->toStdString();
    };
    put("userId", userId);
    put("userName", userName);
    put("password", password);
    put("firstName", firstName);
    put("lastName", lastName);
    put("orgId", orgId);
    put("orgName", orgName);
    put("digitalNumber", digitalNumber);
    put("profileImage", profileImage);
    // This tests whether the flag is set, not its value, so a set false is sent as well.
    if (clientCertificateEnabled)
        out["clientCertificateEnabled"] = *clientCertificateEnabled;
    put("newPassword", newPassword);
    // A set list without groups is sent as an empty array, an unset one not at all.
    if (groups) {
        Json array = Json::array();
        for (const Groups &g : *groups)
            array.push_back(g.toJson());
        out["groups"] = std::move(array);
    }
    if (accessCodes)
        out["accessCodes"] = RecordJson::textList(*accessCodes);
    if (excludedDefaultBooks)
        out["excludedDefaultBooks"] = RecordJson::textList(*excludedDefaultBooks);
    put("idToken", idToken);
    put("accessToken", accessToken);
    out["platform"] = platform().toStdString();
    // This is the active locale's language. The language member holds what the server sent and is
    // not used here.
    out["language"] = RecordJson::text(RecordContext::languageCode());
    out["deviceId"] = RecordJson::text(RecordContext::deviceId());
    return out;
}

// newPassword, digitalNumber, idToken and accessToken are not read, so they are unset in the
// result even if the object has them. Code that replaces a user it already holds with this result
// has to carry them over itself.
UserBean UserBean::readJson(const Json &json)
{
    RecordJson::requireObject(json, "user");
    UserBean u;
    u.userId = RecordJson::optText(json, "userId");
    u.userName = RecordJson::optText(json, "userName");
    u.password = RecordJson::optText(json, "password");
    u.firstName = RecordJson::optText(json, "firstName");
    u.lastName = RecordJson::optText(json, "lastName");
    u.orgId = RecordJson::optText(json, "orgId");
    u.orgName = RecordJson::optText(json, "orgName");
    u.language = RecordJson::optText(json, "language");
    u.profileImage = RecordJson::optText(json, "profileImage");
    u.verified = RecordJson::optBool(json, "verified");
    // Unlike verified and clientCertificateEnabled, this flag is always set after a read: an
    // absent member counts as false.
    u.pwNeedsChanged = RecordJson::optBool(json, "pwNeedsChanged").value_or(false);
    u.clientCertificateEnabled = RecordJson::optBool(json, "clientCertificateEnabled");
    // An absent or null member leaves groups unset, while an empty array gives a set, empty list.
    // One group that cannot be read fails the whole user, since Groups::readJson is called
    // unguarded.
    if (const auto it = json.find("groups"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw RecordReadError(QStringLiteral("\"groups\": expected an array"));
        std::vector<Groups> list;
        for (const Json &g : *it)
            list.push_back(Groups::readJson(g));
        u.groups = std::move(list);
    }
    u.accessCodes = RecordJson::optTextList(json, "accessCodes");
    u.excludedDefaultBooks = RecordJson::optTextList(json, "excludedDefaultBooks");
    if (const auto it = json.find("property"); it != json.end() && !it->is_null()) {
        if (!it->is_object())
            throw RecordReadError(QStringLiteral("\"property\": expected an object"));
        // Copied before the play lists are decoded, so the object is kept even when their text
        // turns out to be unreadable.
        u.property = *it;
        const auto lists = it->find("playlists");
        if (lists != it->end() && !lists->is_null()) {
            // The play lists are a JSON text inside the object; a bad one
            // costs only the play lists, never the user record.
            QString error;
            // The guarded map reader is used here because an exception from readMapJson would
            // leave this function and end the whole read.
            std::optional<StoragePlayListMap> map;
            if (lists->is_string())
                map = StoragePlayList::mapFromJsonText(QString::fromStdString(lists->get<std::string>()), &error);
            else
                error = QStringLiteral("\"playlists\" is not a text");
            if (map)
                u.playlists = std::move(map);
            else
                Log::warning(QStringLiteral("UserBean: play lists not read: ") + error);
        }
    }
    return u;
}

std::optional<UserBean> UserBean::fromJson(const Json &json, QString *error)
{
    return RecordJson::guarded([&] { return readJson(json); }, error);
}

DbRow UserBean::toDBJson() const
{
    DbRow row;
    // Written even when unset, unlike the columns below, which are skipped so that an update
    // leaves their stored values alone.
    row.insert(QStringLiteral("userId"), RecordRow::value(userId));
    const auto put = [&row](const QString &column, const std::optional<QString> &value) {
        if (value)
            row.insert(column, *value);
    };
    put(QStringLiteral("userName"), userName);
    put(QStringLiteral("firstName"), firstName);
    put(QStringLiteral("lastName"), lastName);
    put(QStringLiteral("url"), url);
    put(QStringLiteral("profileImage"), profileImage);
    // The ids {"3", "8"} are stored as "3,8". An id must not contain a comma, or fromDBJson would
    // split it in two. A set, empty list still writes the column, which is how hidden tabs are
    // cleared.
    if (ignoreTabs)
        row.insert(QStringLiteral("ignoreTabs"), ignoreTabs->join(QLatin1Char(',')));
    return row;
}

// What the row does not hold, such as passwords, tokens and groups, stays unset in the result.
UserBean UserBean::fromDBJson(const DbRow &row)
{
    UserBean u;
    u.userId = RecordRow::text(row, QStringLiteral("userId"));
    u.userName = RecordRow::text(row, QStringLiteral("userName"));
    u.firstName = RecordRow::text(row, QStringLiteral("firstName"));
    u.lastName = RecordRow::text(row, QStringLiteral("lastName"));
    u.url = RecordRow::text(row, QStringLiteral("url"));
    u.profileImage = RecordRow::text(row, QStringLiteral("profileImage"));
    if (const auto tabs = RecordRow::text(row, QStringLiteral("ignoreTabs"))) {
        // An empty list is stored as the empty text: read it back as empty,
        // not as a list holding one empty id.
        u.ignoreTabs = tabs->isEmpty() ? QStringList() : tabs->split(QLatin1Char(','));
    }
    return u;
}
