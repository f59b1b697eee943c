/*
 * Checks the choice of language and the message texts. Resolving a device locale sets a
 * process-wide current localization that later calls read, so the fixture resets it after each
 * test. The message classes also work on their own, without a current language.
 */
#include "l10n/app_localizations.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

struct L10nReset : ::testing::Test {
    void TearDown() override { L10n::resetForTest(); }
};

TEST_F(L10nReset, DeviceLocaleResolvesToASupportedLanguage)
{
    struct Case {
        QLocale device;
        const char *expected;
        bool japanese;
    };
    // French has no texts and falls back to English. The others go by language alone: Chinese for
    // Taiwan gives plain "zh".
    const Case cases[] = {
        {QLocale(QLocale::French, QLocale::France), "en", false},
        {QLocale(QLocale::Japanese, QLocale::Japan), "ja", true},
        {QLocale(QLocale::Chinese, QLocale::Taiwan), "zh", false},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "en", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(L10n::resolve(c.device), QString::fromLatin1(c.expected));
        ASSERT_TRUE(L10n::current());
        EXPECT_EQ(L10n::current()->localeName, QString::fromLatin1(c.expected));
        EXPECT_EQ(L10n::isJapanese(), c.japanese);
        // The choice is only between Japanese and everything else, so a Chinese device gets the
        // English text.
        EXPECT_EQ(tr2("Cancel", "キャンセル"), QString::fromUtf8(c.japanese ? "キャンセル" : "Cancel"));
    }
}

TEST_F(L10nReset, UnsupportedLocaleIsRefusedByLookupAndDelegate)
{
    const QLocale french(QLocale::French);
    EXPECT_FALSE(AppLocalizationsDelegate::isSupported(french));
    EXPECT_TRUE(AppLocalizationsDelegate::isSupported(QLocale(QLocale::Chinese, QLocale::China)));
    // Here an unsupported locale throws, where resolve() would fall back to English.
    try {
        lookupAppLocalizations(french);
        FAIL() << "no error";
    } catch (const std::invalid_argument &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
            "AppLocalizations.delegate failed to load unsupported locale \""));
    }
}

TEST_F(L10nReset, PluralAndTableMessages)
{
    AppLocalizationsEn en;
    AppLocalizationsJa ja;
    AppLocalizationsZh zh;
    // Zero shares the singular form with one; the plural starts at two.
    EXPECT_EQ(en.item_select(0), "0 Item Selected");
    EXPECT_EQ(en.item_select(1), "1 Item Selected");
    EXPECT_EQ(en.item_select(2), "2 Items Selected");
    EXPECT_EQ(zh.book_select(3), "3 Books Selected");
    // Japanese has a sentence of its own for zero, without the number.
    EXPECT_EQ(ja.item_select(0), QString::fromUtf8("アイテムが選択されていません"));
    EXPECT_EQ(ja.section_select(2), QString::fromUtf8("2 セクションが選択されています"));
    EXPECT_EQ(en.sort_list("BookSize"), "Book Size");
    EXPECT_EQ(ja.sort_list("Updated"), QString::fromUtf8("更新日順"));
    // Unknown sort keys give the English word in Japanese too; an unknown question type gives a
    // single space, not an empty string.
    EXPECT_EQ(en.sort_list("Whatever"), "Others");
    EXPECT_EQ(ja.sort_list("Whatever"), "Others");
    EXPECT_EQ(ja.questionType("Scale"), QString::fromUtf8("10点評価の質問"));
    EXPECT_EQ(en.questionType("Nope"), " ");
}

} // namespace
