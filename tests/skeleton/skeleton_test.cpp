// Checks that the test harness itself works: GoogleTest, Qt and the
// sanitizers are wired up.
#include <QString>
#include <gtest/gtest.h>

TEST(Harness, QtStringsWork)
{
    EXPECT_EQ(QString::fromUtf8("lumivex").toUpper(), QStringLiteral("LUMIVEX"));
}
