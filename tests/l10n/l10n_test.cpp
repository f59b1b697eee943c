/*
 * Checks which language the program picks and what its messages then read. A device locale goes
 * through L10n::resolve, which also loads the language it picks, while the message tests load one
 * directly through L10n::load. Both change one language shared by the whole process, so the tests
 * run on a fixture that puts English back.
 */
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>

namespace {

// TearDown also runs after a failed ASSERT, so a test that stops in Japanese doesn't pass that
// language on to the next.
struct L10nBackToEnglish : ::testing::Test {
    void TearDown() override { L10n::load(QLocale(QStringLiteral("en"))); }
};

TEST_F(L10nBackToEnglish, DeviceLocaleResolvesToASupportedLanguage)
{
    struct Case {
        QLocale device;
        const char *expected;
        bool japanese;
    };
    // French isn't supported and falls back to English. The region is dropped, so Chinese for
    // Taiwan resolves to plain "zh", whose text for "Sorting" is still the English one.
    const Case cases[] = {
        {QLocale(QLocale::French, QLocale::France), "en", false},
        {QLocale(QLocale::Japanese, QLocale::Japan), "ja", true},
        {QLocale(QLocale::Chinese, QLocale::Taiwan), "zh", false},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "en", false},
    };
    for (const Case &c : cases) {
        // The checks below rely on this call having loaded the language, as nothing else in the
        // loop does.
        EXPECT_EQ(L10n::resolve(c.device), QString::fromLatin1(c.expected));
        ASSERT_TRUE(L10n::current());
        EXPECT_EQ(L10n::current()->localeName, QString::fromLatin1(c.expected));
        EXPECT_EQ(L10n::isJapanese(), c.japanese);
        // The catalogue of the language is installed with it.
        EXPECT_EQ(QCoreApplication::translate("AppLocalizations", "Sorting"),
                  QString::fromUtf8(c.japanese ? "並べ替え" : "Sorting"));
    }
}

TEST_F(L10nBackToEnglish, UnsupportedLocaleIsRefusedByLookupAndDelegate)
{
    const QLocale french(QLocale::French);
    EXPECT_FALSE(AppLocalizationsDelegate::isSupported(french));
    EXPECT_TRUE(AppLocalizationsDelegate::isSupported(QLocale(QLocale::Chinese, QLocale::China)));
    // Caught by hand because the start of the message is checked as well as the type.
    try {
        lookupAppLocalizations(french);
        FAIL() << "no error";
    } catch (const std::invalid_argument &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            "AppLocalizations.delegate failed to load unsupported locale \""));
    }
}

TEST_F(L10nBackToEnglish, PluralAndTableMessagesFollowTheLoadedLanguage)
{
    struct Case {
        const char *locale;
        int n;
        QString (AppLocalizations::*message)(int) const;
        const char *expected;
    };
    // English uses the singular for 1 only, so 0 reads "Items" in the plural form's rule
    // everywhere but here, where the expected text is "0 Item Selected". Japanese has a separate
    // sentence for 0.
    const Case cases[] = {
        {"en", 0, &AppLocalizations::item_select, "0 Item Selected"},
        {"en", 1, &AppLocalizations::item_select, "1 Item Selected"},
        {"en", 2, &AppLocalizations::item_select, "2 Items Selected"},
        {"zh", 3, &AppLocalizations::book_select, "3 Books Selected"},
        {"en", 1, &AppLocalizations::section_select, "1 Section Selected"},
        {"ja", 0, &AppLocalizations::item_select, "アイテムが選択されていません"},
        {"ja", 1, &AppLocalizations::book_select, "1 ブックが選択されています"},
        {"ja", 2, &AppLocalizations::section_select, "2 セクションが選択されています"},
    };
    for (const Case &c : cases) {
        L10n::load(QLocale(QString::fromLatin1(c.locale)));
        // The outer parentheses are needed because a call binds tighter than .* does.
        EXPECT_EQ((L10n::get().*c.message)(c.n), QString::fromUtf8(c.expected)) << c.locale << " " << c.n;
    }

    L10n::load(QLocale(QStringLiteral("en")));
    EXPECT_EQ(L10n::get().sort_list("BookSize"), "Book Size");
    // An unknown key gives "Others", in Japanese too, while an unknown question type gives a
    // single space.
    EXPECT_EQ(L10n::get().sort_list("Whatever"), "Others");
    EXPECT_EQ(L10n::get().copy_progress(1, 4), "Copying… 25%");
    L10n::load(QLocale(QStringLiteral("ja")));
    EXPECT_EQ(L10n::get().sort_list("Updated"), QString::fromUtf8("更新日順"));
    EXPECT_EQ(L10n::get().sort_list("Whatever"), "Others");
    EXPECT_EQ(L10n::get().questionType("Scale"), QString::fromUtf8("10点評価の質問"));
    EXPECT_EQ(L10n::get().questionType("Nope"), " ");
    EXPECT_EQ(L10n::get().copy_progress(3, 4), QString::fromUtf8("コピー中… 75%"));
    // Back to English, the Japanese catalogue is gone.
    L10n::load(QLocale(QStringLiteral("en")));
    EXPECT_EQ(L10n::get().questionType("Scale"), "10-Point Scale");
}

} // namespace
