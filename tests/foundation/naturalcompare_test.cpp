#include "foundation/naturalcompare.h"
#include "tests/support/foundation/printers.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit;

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

TEST(NaturalCompare, Table)
{
    struct Case
    {
        QString a;
        QString b;
        int order; // sign of the result
    };
    const Case cases[] = {
        {QStringLiteral("item2"), QStringLiteral("item10"), -1},
        {QStringLiteral("Item2"), QStringLiteral("item2"), 0},
        {QStringLiteral("a007"), QStringLiteral("a7"), 0},
        {QStringLiteral("a7b"), QStringLiteral("a07c"), -1},
        {QStringLiteral("abc"), QStringLiteral("abcd"), -1},
        {QString(), QStringLiteral("a"), -1},
        {QString(), QString(), 0},
        {QStringLiteral("1a"), QStringLiteral("a1"), -1},
        {QStringLiteral("x10y2"), QStringLiteral("x10y10"), -1},
        {QStringLiteral("x000"), QStringLiteral("x0"), 0},
        {QStringLiteral("v123456789012345678901"), QStringLiteral("v99999999999999999999"), 1},
        {QStringLiteral("a12b"), QStringLiteral("a13"), -1},
        {QStringLiteral("a1"), QStringLiteral("a1b"), -1},
        // Other scripts' digits are digits too.
        {QString::fromUtf8("n\xd9\xa2"), QStringLiteral("n10"), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a.toStdString() + " vs " + c.b.toStdString());
        EXPECT_EQ(sign(naturalCompare(c.a, c.b)), c.order);
        EXPECT_EQ(sign(naturalCompare(c.b, c.a)), -c.order);
    }
    const QString same = QStringLiteral("abc12");
    EXPECT_EQ(naturalCompare(same, same), 0);
}

TEST(NaturalCompare, NumericResultsAreExactlyPlusOrMinusOne)
{
    EXPECT_EQ(naturalCompare(QStringLiteral("a2"), QStringLiteral("a10")), -1);
    EXPECT_EQ(naturalCompare(QStringLiteral("a10"), QStringLiteral("a2")), 1);
    EXPECT_EQ(naturalCompare(QStringLiteral("a19"), QStringLiteral("a21")), -1);
}
