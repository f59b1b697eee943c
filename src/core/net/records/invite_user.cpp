/*
 * Writes an invited user's details as JSON; the language is not a field of the record but is read
 * from RecordContext at the time of the call.
 */
#include "net/records/invite_user.h"

#include "account/record_context.h"
#include "base/records/record_json.h"

Json InviteUser::toJson() const
{
    Json out = Json::object();
    out["userName"] = RecordJson::text(userName);
    out["invitationCode"] = RecordJson::text(invitationCode);
    out["newPassword"] = RecordJson::text(newPassword);
    out["firstName"] = RecordJson::text(firstName);
    out["lastName"] = RecordJson::text(lastName);
    out["language"] = RecordJson::text(RecordContext::languageCode());
    return out;
}
