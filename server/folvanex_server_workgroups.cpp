/*
 * Registers the handlers behind the workgroup requests and builds the listing that clients read. A
 * handler gets the signed-in user's id, looks the group up in _workgroups, measures the caller
 * with standing(), edits the stored Json in place, saves it and answers with a copy that carries
 * no invitation code. Membership moves through the "state" text of a member entry: "inviting" ends
 * as "accepted" or "rejected", "joining" as "join-approved" or "join-rejected". The group in
 * _workgroups is what later requests read, so a change has to reach both it and the store, and the
 * checks must come before the first write.
 */
#include "server/sync_repository.h"
#include "server/folvanex_server.h"
#include "server/json_text.h"
#include "server/server_store.h"
#include "server/workgroup_member.h"

#include "account/account_rules.h"

#include <QRandomGenerator>
#include <QUrlQuery>
#include <QUuid>

#include <algorithm>

// The workgroups: the listing "/api/listWorkgroup" answers from the
// server's workgroups, users and repository, and the requests that change a
// workgroup and its members. Every change is checked here against the
// caller's standing in the workgroup (owner, administrator, the member
// itself), whatever the program offered: a forged request is refused.

namespace {

// A flag of the request; absent or not a boolean: the given default.
bool flag(const Json &body, const char *key, bool fallback)
{
    if (!body.is_object())
        return fallback;
    const auto it = body.find(key);
    // The type must match exactly: a request that sends "isPublic" as the text "true" gets the
    // fallback, not true.
    return it != body.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

using WorkgroupMember::ownerName;
using WorkgroupMember::sameName;
using WorkgroupMember::stateIn;

// Two overloads of one lookup: the const one serves checks and the listing, the other returns a
// pointer into the group itself, so that a handler writing through it changes the stored entry.
// Both give null when nobody of that name is listed, and callers test for it.
const Json *memberEntry(const Json &group, const QString &userName) { return WorkgroupMember::entry(group, userName); }
Json *memberEntry(Json &group, const QString &userName) { return WorkgroupMember::entry(group, userName); }

// A member entry as the listing shows it: without its invitation code.
Json publicForm(Json member)
{
    // The parameter is a copy, so the stored entry keeps its code for acceptManagedUser to
    // compare. The test comes first because erasing by key throws on a Json value that is not an
    // object.
    if (member.is_object())
        member.erase("invitationCode");
    return member;
}

// The caller's standing: 2 the owner, 1 an accepted administrator, else 0.
int standing(const Json &group, const QString &userName)
{
    // The owner is looked for first and apart from the members, so an entry that also names the
    // owner in the member list cannot lower the result to 1 or 0.
    if (sameName(ownerName(group), userName))
        return 2;
    const Json *member = memberEntry(group, userName);
    // Role and state must both fit. An entry with role "admin" and state "inviting" yields 0, so a
    // promoted user has no rights before accepting. An empty state counts as accepted.
    if (member && jsonText(*member, "role") == QLatin1String("admin")
        && stateIn(*member, {"", "accepted", "join-approved"}))
        return 1;
    return 0;
}

// Draws a number from 0 to 999999 out of the system's random source and pads it to six digits: 42
// becomes "000042". The padding matters because the code is stored, mailed and compared as text,
// so "42" would not match.
QString drawInvitationCode()
{
    return QString::number(QRandomGenerator::system()->bounded(1000000)).rightJustified(6, QLatin1Char('0'));
}

// Refusals for what the request asks (bad address, unknown role, no such invitation) carry 500 and
// a message of their own; a caller whose standing is too low gets the 403 of forbidden() instead.
FolvanexServer::Reply refusedWith(const QString &message)
{
    return FolvanexServer::Reply::envelope(500, message, nullptr);
}

FolvanexServer::Reply forbidden() { return FolvanexServer::Reply::envelope(403, QStringLiteral("Permission denied"), nullptr); }

} // namespace

// Works in two passes: the first picks the groups and notes the user's state in each, the second
// cuts every picked group down to what this user may see and asked for. It changes copies only, so
// nothing removed here is lost from _workgroups.
Json FolvanexServer::workgroupListing(const QString &userId, const Json &body) const
{
    // A request that sets no flags gets the owned and administered groups, with members and
    // without shared books.
    const bool listUsers = flag(body, "listUsers", true);
    const bool listJoined = flag(body, "listJoined", false);
    const bool listBooks = flag(body, "listSharedBooks", false);
    const QString userName = _users.value(userId).userName;

    // Owned: the groups the user owns or administers (an administrator
    // manages them too). Joined: the other groups that name the user as a
    // member, whatever the state of that membership (the client keeps the
    // active ones). Each group is in one of the two lists only, so nothing
    // that joins them (the book list's tabs, the message receivers) meets a
    // group twice.
    std::vector<std::pair<QString, Json>> chosen; // (state of the user in it, group)
    for (const Json &group : _workgroups) {
        const int level = standing(group, userName);
        if (!listJoined) {
            if (level == 2)
                chosen.emplace_back(jsonText(group["owner"], "state"), group);
            else if (level == 1)
                chosen.emplace_back(jsonText(*memberEntry(group, userName), "state"), group);
            continue;
        }
        // An administrator who has not accepted yet has standing 0, passes this test and shows up
        // among the joined groups, where the second pass shows only the user's own entry.
        if (level > 0)
            continue;
        if (const Json *member = memberEntry(group, userName))
            chosen.emplace_back(jsonText(*member, "state"), group);
    }
    // Ordered by the user's state in each group, ascending.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });

    Json list = Json::array();
    for (auto &[state, group] : chosen) {
        // The edits below go to this copy, while own and the shared books are read from group, so
        // removing or replacing a field of entry does not disturb what is still to be read.
        Json entry = group;
        // Someone invited, asking to join or refused is not in the group:
        // they see their own entry, never the roster or the group's books.
        const Json *own = listJoined ? memberEntry(group, userName) : nullptr;
        // own stays null in the owned listing, since a standing of 1 or 2 already proves full
        // membership. This branch must end with its own push and continue, or the code below would
        // fill in the roster and the books.
        if (own && !WorkgroupMember::joined(*own)) {
            if (listUsers)
                entry["members"] = Json::array({publicForm(*own)});
            else
                entry.erase("members");
            if (listBooks)
                entry["sharedBooks"] = Json::array();
            else
                entry.erase("sharedBooks");
            list.push_back(std::move(entry));
            continue;
        }
        if (!listUsers) {
            entry.erase("members");
        } else {
            // The owner is listed as the first member, so that a card can
            // tell its viewer's standing from the members alone.
            Json members = Json::array();
            // The owner is added only when no member entry carries that name, so the owner never
            // appears twice by this step. The new array is built aside and moved in afterwards
            // because the loop still reads the old members from entry.
            if (entry.contains("owner") && entry["owner"].is_object()
                && !memberEntry(entry, jsonText(entry["owner"], "userName")))
                members.push_back(entry["owner"]);
            if (entry.contains("members") && entry["members"].is_array())
                for (const Json &member : entry["members"])
                    members.push_back(publicForm(member));
            entry["members"] = std::move(members);
        }
        if (listBooks) {
            // Only books the repository still holds: a book deleted since it
            // was shared is no longer one of the group's books.
            Json books = Json::array();
            if (group.contains("sharedBooks") && group["sharedBooks"].is_array()) {
                for (const Json &id : group["sharedBooks"]) {
                    // An id that is not text is skipped before get<std::string>() is called, which
                    // would throw on it and fail the whole listing for one bad element.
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

// Sets up the small helpers first, then one route per request. The helpers are captured by value,
// since the handlers outlive this call.
void FolvanexServer::registerWorkgroups()
{
    auto authed = [this](UserHandler handler) { return signedIn(std::move(handler)); };
    // Writes the group as a whole under its own id and does nothing when there is no store.
    // Handlers edit the group in memory, so a change not followed by this call would be missing
    // from the store.
    auto save = [this](const Json &group) {
        if (_store)
            _store->putWorkgroup(jsonText(group, "workgroupId"), group);
    };
    // Gives a pointer into _workgroups, not a copy, or null for an unknown id. It must not be used
    // after an entry has been inserted or removed. Handlers answer null with the same refusal as a
    // lack of standing where they test both, so the caller does not learn which one it was.
    auto groupOf = [this](const Json &body) -> Json * {
        auto it = _workgroups.find(jsonText(body, "workgroupId"));
        return it == _workgroups.end() ? nullptr : &*it;
    };
    auto mail = [this](const QString &to, const QString &text) {
        if (_mailer)
            _mailer(to, text);
    };
    // A new invitation code on the member entry, mailed to the member.
    auto invite = [mail](Json &member, const Json &group) {
        // A new code overwrites the earlier one, so only the latest mail can be used to accept.
        // The code goes out by mail alone; replies strip it through publicForm. Saving is left to
        // the caller.
        const QString code = drawInvitationCode();
        member["invitationCode"] = toStd(code);
        member["state"] = "inviting";
        mail(jsonText(member, "userName"),
             QStringLiteral("You are invited to the workgroup \"%1\" of %2; your invitation code is %3")
                 .arg(WorkgroupMember::groupName(group), ownerName(group), code));
    };

    _routes.insert(QStringLiteral("/api/listWorkgroup"), authed([this](const Request &request, const QString &userId) {
        return Reply::ok(workgroupListing(userId, request.json()));
    }));
    _routes.insert(QStringLiteral("/api/createWorkgroupEx"), authed([this, save](const Request &request, const QString &userId) {
        const Json body = request.json();
        const User owner = _users.value(userId);
        // The length is that of a QString, counted in UTF-16 units: a character outside the basic
        // plane, such as an emoji, counts as two.
        if (jsonText(body, "name").size() > _limits.nameCharacters)
            return tooLarge(QStringLiteral("Workgroup name"));
        // Refuses once the limit is reached, before the new group exists: with a limit of 3, the
        // third group is created and the fourth refused. Groups the user only administers or has
        // joined do not count.
        if (holdsAtLeast(_workgroups, _limits.ownedWorkgroups,
                         [&](const Json &group) { return ownerName(group) == owner.userName; }))
            return overHolding(QStringLiteral("workgroups"));
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const auto flagOf = [&body](const char *key) { return flag(body, key, false); };
        // The owner is stored with the same fields as a member entry, which lets workgroupListing
        // put it into the member list unchanged. The owner is not added to "members"; code that
        // walks that array alone will not meet the owner.
        Json group{{"workgroupId", toStd(id)},
                   {"name", toStd(jsonText(body, "name"))},
                   {"owner", Json{{"userName", toStd(owner.userName)}, {"firstName", toStd(owner.firstName)},
                                  {"lastName", toStd(owner.lastName)}, {"role", "owner"}, {"state", "accepted"}}},
                   {"isPublic", flagOf("isPublic")},
                   {"autoApprove", flagOf("autoApprove")},
                   {"members", Json::array()},
                   {"sharedBooks", Json::array()}};
        _workgroups.insert(id, group);
        save(group);
        return Reply::ok(Json::array({group}));
    }));
    _routes.insert(QStringLiteral("/api/modifyWorkgroup"), authed([this, groupOf, save](const Request &request, const QString &userId) {
        const Json body = request.json();
        Json *group = groupOf(body);
        // Asks for standing 2, so an administrator cannot open the group to join requests or
        // switch on automatic approval.
        if (!group || standing(*group, _users.value(userId).userName) < 2)
            return forbidden();
        // Only these two keys are taken from the request. A key that is absent or not a boolean
        // leaves the stored value alone, so a client may send just the one it changes.
        for (const char *key : {"isPublic", "autoApprove"})
            if (body.contains(key) && body[key].is_boolean())
                (*group)[key] = body[key];
        save(*group);
        return Reply::ok(Json::array({*group}));
    }));
    _routes.insert(QStringLiteral("/api/deleteWorkgroup"), authed([this, groupOf](const Request &request, const QString &userId) {
        Json *group = groupOf(request.json());
        if (!group || standing(*group, _users.value(userId).userName) < 2)
            return forbidden();
        // The id is copied out first because group points into _workgroups and is no longer valid
        // after the removal, while the store and the repository still need the id.
        const QString id = jsonText(*group, "workgroupId");
        _workgroups.remove(id);
        if (_store)
            _store->removeWorkgroup(id);
        // No book keeps naming a group that is gone.
        _repo->forgetGroup(id);
        return Reply::ok();
    }));

    // ---- members, by the owner or an administrator ----
    _routes.insert(QStringLiteral("/api/addManagedUser"), authed([this, groupOf, save, invite](const Request &request, const QString &userId) {
        const Json body = request.json();
        Json *group = groupOf(body);
        if (!group || standing(*group, _users.value(userId).userName) < 1)
            return forbidden();
        QString userName = jsonText(body, "userName").trimmed();
        if (!AccountRules::emailFormOk(userName))
            return refusedWith(QStringLiteral("Invalid e-mail address"));
        // An address in any letter case is the account's own name.
        const User *account = userByName(userName);
        if (account)
            userName = account->userName;
        if (sameName(userName, ownerName(*group)))
            return refusedWith(QStringLiteral("The user is already a member"));
        Json *existing = memberEntry(*group, userName);
        // Members and people with an open invitation or join request are refused here. An entry in
        // another state, such as "rejected", "join-rejected" or "expired", does not stand in the
        // way and is replaced below.
        if (existing && stateIn(*existing, {"", "accepted", "join-approved", "inviting", "joining"}))
            return refusedWith(QStringLiteral("The user is already a member"));
        // The entry starts afresh with the lowest role: someone who was an editor and is invited
        // again after declining comes back as a reader. Names are added only if the address
        // belongs to an account; an address without one can be invited too.
        Json member{{"userName", toStd(userName)}, {"role", "reader"}, {"state", "inviting"}};
        if (account) {
            member["firstName"] = toStd(account->firstName);
            member["lastName"] = toStd(account->lastName);
        }
        // Must run before the entry is copied into the group, since it sets the code and the state
        // on this local object; the stored copy would otherwise lack the code that was mailed.
        invite(member, *group);
        // Overwriting the old entry keeps one entry per user, which matters because lookups by
        // name return a single entry.
        if (existing)
            *existing = member;
        else
            (*group)["members"].push_back(member);
        save(*group);
        return Reply::ok(Json::array({publicForm(member)}));
    }));
    _routes.insert(QStringLiteral("/api/modifyManagedUser"), authed([this, groupOf, save, invite](const Request &request, const QString &userId) {
        const Json body = request.json();
        Json *group = groupOf(body);
        if (!group)
            return forbidden();
        const int level = standing(*group, _users.value(userId).userName);
        Json *member = memberEntry(*group, jsonText(body, "userName"));
        // A name that is not in the group gets the same refusal as a caller without standing.
        if (level < 1 || !member)
            return forbidden();
        const QString role = jsonText(body, "role");
        const QString state = jsonText(body, "state");
        // Every part of the change is checked before any is written: a
        // refused change leaves the member as it was.
        if (body.contains("role")) {
            const bool known = role == QLatin1String("admin") || role == QLatin1String("editor")
                || role == QLatin1String("reader");
            if (!known)
                return refusedWith(QStringLiteral("Unknown role"));
            // An administrator manages the sharing privilege of the others,
            // never makes or unmakes an administrator.
            if (level < 2 && (role == QLatin1String("admin") || jsonText(*member, "role") == QLatin1String("admin")))
                return forbidden();
        }
        if (body.contains("state")) {
            // The only state that can be asked for is "inviting", and it means sending the
            // invitation again. An administrator may do so while the invitation is open, the owner
            // also once it has expired; a request to set "accepted" is refused, so nobody is made
            // a member here without their own answer.
            const bool resend = state == QLatin1String("inviting")
                && (stateIn(*member, {"inviting"}) || (level >= 2 && stateIn(*member, {"expired"})));
            if (!resend)
                return forbidden();
        }
        if (body.contains("role"))
            (*member)["role"] = toStd(role);
        // No state is copied from the request: invite() sets "inviting" itself, together with a
        // new code and a new mail.
        if (body.contains("state"))
            invite(*member, *group);
        save(*group);
        return Reply::ok(Json::array({publicForm(*member)}));
    }));
    _routes.insert(QStringLiteral("/api/deleteManagedUser"), authed([this, groupOf, save](const Request &request, const QString &userId) {
        const Json body = request.json();
        Json *group = groupOf(body);
        if (!group)
            return forbidden();
        const QString caller = _users.value(userId).userName;
        const QString target = jsonText(body, "userName");
        // Standing first: a caller who may remove nobody but himself gets
        // one refusal for every other name, in the group or not.
        const int level = standing(*group, caller);
        if (level == 0 && !sameName(target, caller))
            return forbidden();
        if (sameName(target, ownerName(*group)))
            return refusedWith(QStringLiteral("The owner cannot leave the workgroup"));
        // Tested before the reference below is taken, because operator[] on a missing key would
        // add an empty "members" value to the stored group.
        if (!(*group).contains("members") || !(*group)["members"].is_array())
            return refusedWith(QStringLiteral("No such member"));
        Json &members = (*group)["members"];
        // Searches by hand rather than through memberEntry because erase needs the position in the
        // array, not a pointer to the entry.
        const auto it = std::find_if(members.begin(), members.end(),
                                     [&](const Json &m) { return sameName(jsonText(m, "userName"), target); });
        if (it == members.end())
            return refusedWith(QStringLiteral("No such member"));
        // Anyone may leave, the owner may remove every member, and an administrator may remove
        // editors and readers. An administrator naming another administrator is refused, but
        // naming himself passes by the first test.
        const bool allowed = sameName(target, caller) || level >= 2
            || (level == 1 && jsonText(*it, "role") != QLatin1String("admin"));
        if (!allowed)
            return forbidden();
        members.erase(it);
        save(*group);
        return Reply::ok();
    }));
    // Builds the handler for both answers to a join request; they differ only in the state
    // written. The outcome is kept as a bare pointer, so it must be text that lives as long as the
    // route, as the two literals below do.
    const auto decideJoin = [this, groupOf, save](const char *outcome) {
        return [this, groupOf, save, outcome](const Request &request, const QString &userId) {
            const Json body = request.json();
            Json *group = groupOf(body);
            if (!group || standing(*group, _users.value(userId).userName) < 1)
                return forbidden();
            Json *member = memberEntry(*group, jsonText(body, "userName"));
            // Only an entry still in "joining" can be decided, so a second approval or a rejection
            // after an approval is refused instead of changing a settled membership.
            if (!member || !stateIn(*member, {"joining"}))
                return refusedWith(QStringLiteral("No join request of this user"));
            (*member)["state"] = outcome;
            save(*group);
            return Reply::ok(Json::array({publicForm(*member)}));
        };
    };
    _routes.insert(QStringLiteral("/api/approveManagedUserJoin"), authed(decideJoin("join-approved")));
    _routes.insert(QStringLiteral("/api/rejectManagedUserJoin"), authed(decideJoin("join-rejected")));

    // ---- the invited user's answers ----
    _routes.insert(QStringLiteral("/api/acceptManagedUser"), authed([this, save](const Request &request, const QString &userId) {
        const QString key = QStringLiteral("accept:") + userId;
        // Checked before the code is looked at: once an account has used up its failures, the
        // correct code is turned away as well, so further guesses tell nothing. The key holds the
        // user id, so one account's failures do not block another.
        if (auto limit = overLimit({{key, _limits.invitationFailuresPerAccount}}))
            return *limit;
        const QString caller = _users.value(userId).userName;
        const QString code = jsonText(request.json(), "invitationCode");
        // The request names no group; the code is compared with the caller's own open invitations
        // in all groups, and the first match wins. The code of another user's invitation therefore
        // does not work.
        for (Json &group : _workgroups) {
            Json *member = memberEntry(group, caller);
            if (member && stateIn(*member, {"inviting"}) && !code.isEmpty() && jsonText(*member, "invitationCode") == code) {
                // The code is removed with the change of state, so it serves once.
                member->erase("invitationCode");
                (*member)["state"] = "accepted";
                save(group);
                return Reply::ok(Json::array({publicForm(*member)}));
            }
        }
        // Reached only when no invitation matched, so accepting successfully does not count toward
        // the limit.
        noteAttempt({key});
        return refusedWith(QStringLiteral("Invalid invitation code"));
    }));
    _routes.insert(QStringLiteral("/api/rejectManagedUser"), authed([this, groupOf, save](const Request &request, const QString &userId) {
        Json *group = groupOf(request.json());
        Json *member = group ? memberEntry(*group, _users.value(userId).userName) : nullptr;
        // Covers an unknown group, a caller not listed in it and an invitation already answered.
        // Only the caller's own entry is looked up, so nobody can decline for someone else.
        if (!member || !stateIn(*member, {"inviting"}))
            return refusedWith(QStringLiteral("No invitation to decline"));
        member->erase("invitationCode");
        (*member)["state"] = "rejected";
        save(*group);
        return Reply::ok();
    }));
    // Changes nothing in the group, hence no save: it only mails the owner, who can then send the
    // invitation again through modifyManagedUser.
    _routes.insert(QStringLiteral("/api/requestReinvitation"), authed([this, groupOf, mail](const Request &request, const QString &userId) {
        Json *group = groupOf(request.json());
        const QString caller = _users.value(userId).userName;
        const Json *member = group ? memberEntry(*group, caller) : nullptr;
        if (!member || !stateIn(*member, {"expired"}))
            return refusedWith(QStringLiteral("No expired invitation"));
        mail(ownerName(*group), QStringLiteral("%1 asks for a new invitation to your workgroup").arg(caller));
        return Reply::ok();
    }));

    // ---- the join link: GET /join/workgroup?id=...&name=... (both
    // percent-encoded) asks to join an open workgroup ----
    _routes.insert(QStringLiteral("/join/workgroup"), authed([this, save](const Request &request, const QString &userId) {
        const QUrlQuery query(request.url);
        // Decoded in full so that the values compare with the stored ones: "%40" in the link
        // becomes "@" in the owner's name.
        const QString id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
        const QString name = query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded);
        auto it = _workgroups.find(id);
        // The link has to carry both the id and the name of the group's owner. An unknown id and a
        // wrong name get the same answer.
        if (it == _workgroups.end() || !sameName(ownerName(*it), name))
            return refusedWith(QStringLiteral("No such workgroup"));
        Json &group = *it;
        if (!flag(group, "isPublic", false))
            return refusedWith(QStringLiteral("This workgroup does not take join requests"));
        const User caller = _users.value(userId);
        if (sameName(caller.userName, name))
            return refusedWith(QStringLiteral("You are already a member of this workgroup"));
        Json *existing = memberEntry(group, caller.userName);
        // As in addManagedUser, an entry in a refused or expired state does not block a new
        // request; it is replaced below, not doubled.
        if (existing && stateIn(*existing, {"", "accepted", "join-approved", "joining", "inviting"}))
            return refusedWith(QStringLiteral("You are already a member of this workgroup"));
        // With "autoApprove" set the caller is a member at once. Otherwise the entry waits in
        // "joining" until the owner or an administrator decides through the approve or reject
        // route.
        Json member{{"userName", toStd(caller.userName)},
                    {"firstName", toStd(caller.firstName)},
                    {"lastName", toStd(caller.lastName)},
                    {"role", "reader"},
                    {"state", flag(group, "autoApprove", false) ? "join-approved" : "joining"}};
        if (existing)
            *existing = member;
        else
            group["members"].push_back(member);
        save(group);
        // The entry was built here without an invitation code, so it can be returned without
        // publicForm.
        return Reply::ok(Json::array({member}));
    }));
}
