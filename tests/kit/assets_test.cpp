/*
 * Checks that the logo's SVG can be read from the Qt resources.
 */
#include <gtest/gtest.h>

#include <QFile>

TEST(Assets, CompiledInUnderTheirPath)
{
    QFile logo(QStringLiteral(":/logo/logo.svg"));
    ASSERT_TRUE(logo.open(QIODevice::ReadOnly));
    EXPECT_TRUE(logo.readAll().contains("<svg"));
}
