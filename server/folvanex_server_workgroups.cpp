#include "server/sync_repository.h"
#include "server/folvanex_server.h"
#include "server/json_text.h"

#include <algorithm>

// The workgroup listing: what "/api/listWorkgroup" answers from the
// server's workgroups, users and repository.

namespace {

// A flag of the request; absent or not a boolean: the given default.
bool flag(const Json &body, const char *key, bool fallback)
{
    if (!body.is_object())
        return fallback;
    const auto it = body.find(key);
    return it != body.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// The member entry of `userName` in the group, or null.
const Json *memberEntry(const Json &group, const QString &userName)
{
    const auto it = group.find("members");
    if (it == group.end() || !it->is_array())
        return nullptr;
    for (const Json &member : *it)
        if (member.is_object() && jsonText(member, "userName") == userName)
            return &member;
    return nullptr;
}

} // namespace

Json FolvanexServer::workgroupListing(const QString &userId, const Json &body) const
{
    const bool listUsers = flag(body, "listUsers", true);
    const bool listJoined = flag(body, "listJoined", false);
    const bool listBooks = flag(body, "listSharedBooks", false);
    const QString userName = _users.value(userId).userName;

    // Owned: the groups the user owns. Joined: the groups that name the user
    // as a member, whatever the state of that membership (the client keeps
    // the active ones).
    std::vector<std::pair<QString, Json>> chosen; // (state of the user in it, group)
    for (const Json &group : _workgroups) {
        const bool owner = group.contains("owner") && group["owner"].is_object()
            && jsonText(group["owner"], "userName") == userName;
        if (!listJoined) {
            if (owner)
                chosen.emplace_back(jsonText(group["owner"], "state"), group);
            continue;
        }
        if (owner)
            continue;
        if (const Json *member = memberEntry(group, userName))
            chosen.emplace_back(jsonText(*member, "state"), group);
    }
    // Ordered by the user's state in each group, ascending.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });

    Json list = Json::array();
    for (auto &[state, group] : chosen) {
        Json entry = group;
        if (!listUsers)
            entry.erase("members");
        else if (!entry.contains("members") || !entry["members"].is_array())
            entry["members"] = Json::array();
        if (listBooks) {
            // Only books the repository still holds: a book deleted since it
            // was shared is no longer one of the group's books.
            Json books = Json::array();
            if (group.contains("sharedBooks") && group["sharedBooks"].is_array()) {
                for (const Json &id : group["sharedBooks"]) {
                    if (!id.is_string())
                        continue;
                    const SyncRepository::Item *item = _repo->item(fromStd(id.get<std::string>()));
                    if (item && !item->deleted)
                        books.push_back(id);
                }
            }
            entry["sharedBooks"] = std::move(books);
        } else {
            entry.erase("sharedBooks");
        }
        list.push_back(std::move(entry));
    }
    return list;
}
