#pragma once

#include <QString>

#include <optional>

class UserBean;

// The few values that record constructors and conversions read but that the
// program around the core owns: the platform text, the language code of the
// active locale, this installation's device id, the signed-in user and the
// published root. Each is asked of the live CoreHost's ports at the time of
// the call; without a host, or where a port is empty, the defaults below
// apply (a platform text with "Unknown" version, no locale, the device id
// start-up loaded, nobody signed in, no published root).
//
// Readers of server data (fromJson) never consult this: what they need is
// passed in, so they may run on a background worker.
class RecordContext {
public:
    // "windows/", the OS version text, "/", version, " (", build number, ")".
    static QString platformInfo();
    // The language code of the active locale, none before one is resolved.
    static std::optional<QString> languageCode();
    // This installation's device id, none before it is loaded.
    static std::optional<QString> deviceId();
    // The signed-in user, none while nobody is signed in.
    static std::optional<UserBean> signedInUser();
    // The signed-in user's id, "-1" (the guest) while nobody is signed in.
    static QString signedInUserId();
    // The root of the published question books' folders ("published" in the
    // question folder tree); the empty text until that tree is set up.
    static QString publishedRoot();
};
