#pragma once

#include <QString>

#include <functional>
#include <optional>

class UserBean;

// The few process-wide values that record constructors and conversions read
// but that the application layer owns: the platform text, the language code
// of the active locale, this installation's device id and the signed-in
// user. The application installs its providers at start-up; until then the
// defaults below apply (a platform text with "Unknown" version, no locale, no
// device id, nobody signed in).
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
    // question folder tree); the empty text until that tree is set up. Without
    // a provider, what the fallback gives (the question folder tree hands it
    // down when it is set up).
    static QString publishedRoot();

    static void setPlatformInfoProvider(std::function<QString()> provider);
    static void setLanguageCodeProvider(std::function<std::optional<QString>()> provider);
    static void setDeviceIdProvider(std::function<std::optional<QString>()> provider);
    static void setSignedInUserProvider(std::function<std::optional<UserBean>()> provider);
    static void setPublishedRootProvider(std::function<QString()> provider);
    // The published root without a provider of the application's own: set by
    // the question folder tree when it is initialised (the layers below it
    // do not know that tree). reset() keeps it, as it keeps the tree.
    static void setPublishedRootFallback(std::function<QString()> fallback);
    // Back to the defaults (tests).
    static void reset();

private:
    // The signed-in user's part lives in record_context_user.cpp, the one
    // part that needs the complete UserBean (whose records read the values
    // above).
    static void resetSignedInUser();
};
