// Every validation pattern must hold for the whole text: a pattern that ends
// in "$" also matches before a final line break, so "acme\n" would pass as a
// server label and "ABC123\n" as an access code.

#include "app/account/sign_in_model.h"
#include "app/shell/deep_link_handler.h"
#include "app/sections/items/web_link_check.h"
#include "app/session/server_addresses.h"
#include "account/account_rules.h"
#include "media/common_util.h"
#include "base/path_safety.h"

#include <gtest/gtest.h>

#include <functional>

TEST(ValidationPatterns, ATrailingLineBreakIsRefusedWhereTheTextAloneIsAccepted)
{
    ServerAddresses addresses; // folvanex.example
    const QString accessLink = QStringLiteral("folvanex://") + CommonUtil::productWebDomain
                               + QStringLiteral("/addAccessCode?accessCode=ABCD-EFGH-IJKL");
    struct Case {
        const char *what;
        QString valid;
        std::function<bool(const QString &)> accepts;
    };
    const std::vector<Case> cases = {
        {"dedicated server label", QStringLiteral("acme"),
         [&](const QString &t) { return addresses.dedicatedServerUrl(t).has_value(); }},
        {"access code", QStringLiteral("ABC123"), [](const QString &t) { return DeepLinkHandler::validAccessCode(t); }},
        {"sign-in e-mail", QStringLiteral("ann@example.com"),
         [](const QString &t) {
             SignInModel model;
             model.state = LoginState::forgot_password;
             model.email = t;
             return !model.check().has_value();
         }},
        {"mail address", QStringLiteral("ann@example.com"), [](const QString &t) { return CommonUtil::checkMailAddress(t); }},
        {"access-code link", accessLink, [](const QString &t) { return CommonUtil::checkAccessCode(t); }},
        {"sign-up e-mail", QStringLiteral("ann@example.com"), [](const QString &t) { return AccountRules::emailFormOk(t); }},
        {"video id", QStringLiteral("dQw4w9WgXcQ"), [](const QString &t) { return WebLinkCheck::isVideoId(t); }},
        {"uuid", QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"),
         [](const QString &t) { return PathSafety::isUuid(t); }},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(c.accepts(c.valid)) << c.what;
        for (const QString &tail : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")})
            EXPECT_FALSE(c.accepts(c.valid + tail)) << c.what << " with a line break";
    }
}
