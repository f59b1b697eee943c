#pragma once

#include "account/managed_user_group.h"
#include "base/json.h"

#include <QByteArray>

#include <vector>

// The workgroup listing ("/api/listWorkgroup") read straight off the wire
// into its records: an owner's listing of hundreds of workgroups holds a
// hundred thousand members, whose tree the records would only be copied
// out of.
//
// Only a listing that is read exactly as the general reader and
// ManagedUserGroup::fromJson would read it goes this way. Anything else (a
// text that is not JSON, a member of a wrong type, a repeated "response")
// comes back whole, as the general reader's tree, so that the usual rules
// judge it.
class WorkgroupListingReader {
public:
    // The reply's envelope. When its "response" was a list of workgroups,
    // they are in groups() and the list is left out of the envelope
    // (hasGroups()). Throws JsonParseError for a text that is not JSON or
    // nests too deeply. Each call forgets what the previous one read.
    Json read(const QByteArray &body);

    bool hasGroups() const { return _hasGroups; }
    std::vector<ManagedUserGroup> &groups() { return _groups; }

private:
    std::vector<ManagedUserGroup> _groups;
    bool _hasGroups = false;
};
