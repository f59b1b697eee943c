/*
 * Checks, from one table of cases, that the joined form and the two-part form of a person's name
 * agree on order and on the single space between the parts.
 */
#include "account/person_name.h"

#include <gtest/gtest.h>

TEST(PersonName, GivenOrFamilyNameFirstWithOneSpaceEvenWhenOneIsMissing)
{
    const struct {
        const char *first;
        const char *last;
        bool givenFirst;
        const char *full;
    } cases[] = {
        {"Ann", "Lee", true, "Ann Lee"},
        {"Ann", "Lee", false, "Lee Ann"},
        {"花子", "山田", false, "山田 花子"},
        {"", "Lee", true, " Lee"},
        {"Ann", "", false, " Ann"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.full);
        const QString first = QString::fromUtf8(c.first);
        const QString last = QString::fromUtf8(c.last);
        EXPECT_EQ(PersonName::full(first, last, c.givenFirst), QString::fromUtf8(c.full));
        // Joining the two parts by hand must give the same text as full(), leading space included.
        const auto [shownFirst, shownSecond] = PersonName::ordered(first, last, c.givenFirst);
        EXPECT_EQ(shownFirst + QLatin1Char(' ') + shownSecond, QString::fromUtf8(c.full));
    }
}
