/*
 * Tests the checks that keep outside text from naming a path elsewhere: one for identifiers, one
 * for single file names, one for relative paths joined to a base folder. The rejected inputs
 * matter most, since each stands for a different way a looser check would let something through.
 */
#include "base/path_safety.h"

#include <gtest/gtest.h>

TEST(PathSafety, Uuids)
{
    EXPECT_TRUE(PathSafety::isUuid(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")));
    EXPECT_TRUE(PathSafety::isUuid(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")));
    // Some of these keep the full length of 36: a wrong separator, a hyphen moved by one, a G, and
    // a full-width zero that Unicode counts as a digit. The trailing newline catches a pattern
    // ending in $, which also matches before a final line break.
    for (const char *bad : {"", "0F8FAD5B-D9CB-469F-A165-70867728950", "../../etc/passwd",
                            "0F8FAD5B-D9CB-469F-A165-70867728950E/..", "0F8FAD5B-D9CB-469F-A165-70867728950E\n", "0F8FAD5BXD9CB-469F-A165-70867728950E",
                            "0F8FAD5B-D9CB-469FA-165-70867728950E", "0G8FAD5B-D9CB-469F-A165-70867728950E",
                            "０F8FAD5B-D9CB-469F-A165-70867728950E"})
        EXPECT_FALSE(PathSafety::isUuid(QString::fromUtf8(bad))) << bad;
}

TEST(PathSafety, Names)
{
    for (const char *good : {"report.pdf", "a b", "日本語.txt", "..a", "a.."})
        EXPECT_TRUE(PathSafety::isSafeName(QString::fromUtf8(good))) << good;
    // The literal is split after \x01 because the b would otherwise be read as another hex digit.
    for (const char *bad : {"", ".", "..", "a/b", "a\\b", "a\x01" "b", "line\nbreak"})
        EXPECT_FALSE(PathSafety::isSafeName(QString::fromUtf8(bad))) << bad;
    // Tested apart from the list, where a C string would end at the null character and arrive
    // empty.
    EXPECT_FALSE(PathSafety::isSafeName(QString(QChar(0))));
}

TEST(PathSafety, ResolveInside)
{
    const QString base = QStringLiteral("/data/books");
    // A null expected value means that the path must be refused.
    struct Case { const char *rel; const char *expected; };
    // Dots are judged by where they lead: a/../b.txt goes down and back up and stays inside,
    // a/../../x ends one level above. Backslashes count as separators too. ../books2/x leads to
    // /data/books2/x, which begins with the text of the base but lies outside it.
    for (const Case &c : std::initializer_list<Case>{
             {"a/b.txt", "/data/books/a/b.txt"},
             {"a/../b.txt", "/data/books/b.txt"},
             {"../x", nullptr},
             {"a/../../x", nullptr},
             {"..\\x", nullptr},
             {"a\\..\\..\\x", nullptr},
             {"/etc/passwd", nullptr},
             {"C:/Windows", nullptr},
             {"C:x", nullptr},
             {"../books2/x", nullptr},
         }) {
        const auto r = PathSafety::resolveInside(base, QString::fromUtf8(c.rel));
        if (c.expected) {
            ASSERT_TRUE(r.has_value()) << c.rel;
            EXPECT_EQ(*r, QString::fromUtf8(c.expected));
        } else {
            EXPECT_FALSE(r.has_value()) << c.rel;
        }
    }
}
