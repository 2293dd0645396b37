/*
 * Evaluates the mathematical functions and constants, and the helpers for hexadecimal numbers, bit
 * counts and wire indexes, comparing kind and value with tables. Most cases go through the full
 * fixture; the last test calls the math context directly, to see what it answers for names that
 * are not its own. Wrapping of large numbers and the limit on widths get cases of their own.
 */
#include "exprtesthelpers.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit::expressions;
using exprtest::describe;
using exprtest::ExpressionFixture;

namespace {

// Segment 2 of width 8 spans the bits from 2 * 8 = 16 to 16 + 8 - 1 = 23. For "a[3:0] b[15:8]" the
// wire width is 8, not the sum 12. Bounds 0 and 2^63 - 1 span 2^63 wires, whose low 32 bits are 0.
// Functions outside their domain give nan or -inf and no error. min and max keep int64 when all
// arguments are integers, and one float among them makes the result a float.
TEST(ExprMathTest, FunctionsAndConstants)
{
    ExpressionFixture fixture;
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"PI", "float:3.141592653589793"},
        {"E", "float:2.718281828459045"},
        {"pi", "error:Undefined identifier \"pi\""},
        {"sqrt(16)", "float:4"},
        {"sqrt(-1)", "float:nan"},
        {"ceil(1.2)", "float:2"},
        {"floor(-1.2)", "float:-2"},
        {"abs(-3)", "float:3"},
        {"exp(0)", "float:1"},
        {"log(0)", "float:-inf"},
        {"log10(1000)", "float:3"},
        {"pow(2, 10)", "float:1024"},
        {"sqrt()", "error:Expected 1 arguments for sqrt but got 0"},
        {"sqrt(\"x\")", "error:Unable to convert \"x\" to float."},
        {"toHex(255)", "string:0xFF"},
        {"toHex(255, 4)", "string:0x00FF"},
        {"toHex(10)", "string:0xA"},
        {"calcLeftIndex(8, 2)", "uint64:23"},
        {"calcRightIndex(8, 2)", "uint64:16"},
        {"calcLeftIndex(0, 2)", "error:Illegal segment width '0'. Expected width > 0."},
        {"calcRightIndex(0, 1)", "error:Illegal segment width '0'. Expected width > 0."},
        {"calcWireWidth(\"data[7:0]\")", "uint64:8"},
        {"calcWireWidth(\"a[3:0] b[15:8]\")", "uint64:8"},
        {"calcWireWidth(\"clk\")", "uint64:1"},
        // Bounds near the 64-bit limit wrap in 32 bits instead of overflowing.
        {"calcWireWidth(\"a[0:9223372036854775807]\")", "uint64:0"},
        {"popCount(255)", "uint64:8"},
        {"popCount(0)", "uint64:0"},
        {"min(3, 1.5, 2)", "float:1.5"},
        {"min(3)", "int64:3"},
        {"max(1, 5, 2)", "int64:5"},
        {"min()", "error:Function \"min\" requires at least 1 argument"},
        {"max()", "error:Function \"max\" requires at least 1 argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fixture.evaluate(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
}

// The width is checked in 64 bits before it becomes a field width: 2^31 must
// not turn negative (padding on the right) nor 2^32 + 2 into 2.
TEST(ExprMathTest, HexWidthsAreCapped)
{
    ExpressionFixture fixture;
    // A negative width is refused as well: -1 is read as unsigned and so appears in the message as
    // 2^64 - 1.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"toHex(1, 2147483648)", "error:Illegal width '2147483648' for toHex. Expected width <= 65536."},
        {"toHex(1, 4294967298)", "error:Illegal width '4294967298' for toHex. Expected width <= 65536."},
        {"toHex(1, 65537)", "error:Illegal width '65537' for toHex. Expected width <= 65536."},
        {"toHex(1, -1)", "error:Illegal width '18446744073709551615' for toHex. Expected width <= 65536."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Cut to 100 characters, so that a width wrongly let through does not print a huge text.
        EXPECT_EQ(fixture.evaluate(QString::fromUtf8(c.text)).left(100), QString::fromUtf8(c.expected));
    }
    // 171 is AB in hexadecimal, so 65534 zeros fill the 65536 digits. The prefix 0x is not part of
    // the width.
    EXPECT_EQ(fixture.evaluate(QStringLiteral("toHex(171, 65536)")),
              QStringLiteral("string:0x") + QString(65534, QLatin1Char('0')) + QStringLiteral("AB"));
}

TEST(ExprMathTest, SingleArgumentOfMinIsAnsweredUnchanged)
{
    const ZvExprTypeMgr types;
    ZvExprContextMath math;
    // A text that is no number, so any conversion on the way through min would show as an error.
    const ZvExprValue text(types.stringType(), QStringLiteral("abc"));
    EXPECT_EQ(describe(*math.callFunction(types, QStringLiteral("min"), {text})), "string:abc");
    // For a name it does not know the context gives an empty answer, not an error value. The
    // answer must therefore be tested before it is dereferenced, as the line above may do because
    // min is known.
    EXPECT_FALSE(math.callFunction(types, QStringLiteral("toUpper"), {text}));
    // Names are case-sensitive: the constant is "E".
    EXPECT_FALSE(math.lookupIdentifier(types, QStringLiteral("e")));
}

} // namespace
