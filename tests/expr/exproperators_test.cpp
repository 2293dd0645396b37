/*
 * Evaluates expression texts in bulk and compares the results with "type:text" strings. Errors
 * come back as values of type error, so failing expressions can stand in the same tables as
 * working ones. Checking the type along with the text matters because most operators choose their
 * result kind from the operands. The last tests bypass the evaluator and call the operator
 * functions on hand-built values or plain doubles; there a bad argument list is reported by an
 * exception.
 */
#include "expr/exprexception.h"
#include "expr/exproperators.h"
#include "exprtesthelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace norda::config_toolkit::expressions;
using exprtest::describe;
using exprtest::ExpressionFixture;

namespace {

struct Case
{
    const char* text;
    const char* expected;
};

// One fixture serves the whole half-open range, so the rows share its cache. EXPECT is non-fatal,
// so later rows still run after a mismatch.
void expectAll(const Case* begin, const Case* end)
{
    ExpressionFixture fixture;
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->text);
        EXPECT_EQ(fixture.evaluate(QString::fromUtf8(c->text)), QString::fromUtf8(c->expected));
    }
}

TEST(ExprOperatorsTest, ArithmeticCombinesInTheArithmeticKind)
{
    // A float operand makes the result float, two unsigned operands keep it uint64, and other
    // mixes here give int64. So "1u - 2u" wraps to 2^64 - 1 while "1u - 2" is -1. Strings take the
    // kind their text reads as: "7.5" / 2 is 3.75. Integer division truncates toward zero, hence
    // -7 % 3 is -1.
    const Case cases[] = {
        {"7 / 2", "int64:3"},
        {"7 / 2.0", "float:3.5"},
        {"7u / 2u", "uint64:3"},
        {"\"7\" / 2", "int64:3"},
        {"\"7.5\" / 2", "float:3.75"},
        {"-7 % 3", "int64:-1"},
        {"7.5 % 2", "float:1.5"},
        {"1u - 2u", "uint64:18446744073709551615"},
        {"1u - 2", "int64:-1"},
        {"true + true", "int64:2"},
        {"2 * 3 + 1", "int64:7"},
        {"1 . 2", "string:12"},
        {"\"a\" . 1.5", "string:a1.5"},
        {"-\"3\"", "int64:-3"},
        {"-1u", "uint64:18446744073709551615"},
        {"-2.5", "float:-2.5"},
    };
    expectAll(std::begin(cases), std::end(cases));
}

TEST(ExprOperatorsTest, DivisionByZeroGivesFloats)
{
    // A zero divisor turns even an integer operation into a float, so the result type depends on
    // the divisor's value. The quotient keeps the dividend's sign, but -5 % 0 is positive
    // infinity.
    const Case cases[] = {
        {"1 / 0", "float:inf"},   {"-1 / 0", "float:-inf"}, {"0 / 0", "float:nan"},  {"1u / 0u", "float:inf"},
        {"5 % 0", "float:inf"},   {"-5 % 0", "float:inf"},  {"0 % 0", "float:nan"},  {"5.0 % 0", "float:inf"},
        {"1.0 / 0", "float:inf"}, {"0.0 / 0", "float:nan"},
    };
    expectAll(std::begin(cases), std::end(cases));
}

TEST(ExprOperatorsTest, IntegerOverflowWrapsWithoutUndefinedBehaviour)
{
    // Results are taken modulo 2^64: 9223372036854775807 * 2 is 2^64 - 2, which reads as -2.
    // Dividing the smallest int64 by -1 needs a special path, because 2^63 does not fit and plain
    // C++ division is undefined there.
    const Case cases[] = {
        {"9223372036854775807 + 1", "int64:-9223372036854775808"},
        {"-9223372036854775807 - 2", "int64:9223372036854775807"},
        {"9223372036854775807 * 2", "int64:-2"},
        {"-(-9223372036854775807 - 1)", "int64:-9223372036854775808"},
        {"(-9223372036854775807 - 1) / -1", "int64:-9223372036854775808"},
        {"(-9223372036854775807 - 1) % -1", "int64:0"},
        {"18446744073709551615u + 1u", "uint64:0"},
        {"-1 << 63", "int64:-9223372036854775808"},
        {"1u << 63", "uint64:9223372036854775808"},
    };
    expectAll(std::begin(cases), std::end(cases));
}

TEST(ExprOperatorsTest, BitsAndShifts)
{
    // Right shift of a negative number copies the sign, so -8 >> 1 is -4. Counts of 64 or below
    // zero give an error value, since C++ leaves such shifts undefined.
    const Case cases[] = {
        {"5 & 3", "int64:1"},
        {"5 | 3", "int64:7"},
        {"5 ^ 3", "int64:6"},
        {"~0", "int64:-1"},
        {"~0u", "uint64:18446744073709551615"},
        {"-8 >> 1", "int64:-4"},
        {"16u >> 4", "uint64:1"},
        // A shift keeps the left operand's own type.
        {"true << 2", "bool:4"},
        {"1 << 64", "error:Cannot shift by 64 bits"},
        {"1 << -1", "error:Cannot shift by -1 bits"},
        {"1.5 << 1", "error:Operator << not supported for types float and int64"},
        {"1.5 & 1", "error:Operator & not supported for types float and int64"},
        {"~1.5", "error:Operator ~ not supported for type float"},
    };
    expectAll(std::begin(cases), std::end(cases));
}

TEST(ExprOperatorsTest, ComparisonsNumericAndTextual)
{
    // Symbol operators compare numbers, so two equal words still fail under ==; the word operators
    // compare text, where "B" sorts before "a" by character code. In "1 gt 02" the literal becomes
    // the number 2 before it becomes text: "1" against "2" is false, whereas "1" against "02"
    // would be true.
    const Case cases[] = {
        {"1 < 2", "bool:true"},
        {"2 <= 1", "bool:false"},
        {"1.5 == 1.5", "bool:true"},
        {"1u >= 2", "bool:false"},
        {"(0 / 0) == (0 / 0)", "bool:false"},
        {"(0 / 0) != (0 / 0)", "bool:true"},
        {"\"abc\" == \"abc\"", "error:int expected for operator ==: Unable to convert \"abc\" to int64."},
        {"\"abc\" eq \"abc\"", "bool:true"},
        {"\"abc\" ne \"abd\"", "bool:true"},
        {"\"B\" lt \"a\"", "bool:true"},
        {"\"b\" ge \"b\"", "bool:true"},
        {"1 gt 02", "bool:false"},
    };
    expectAll(std::begin(cases), std::end(cases));
}

TEST(ExprOperatorsTest, LogicalOperatorsAndMinMax)
{
    // Logical operators accept "abc" because non-empty text counts as true, while max needs a
    // number and gives an error. min(1u, 2) returns its first operand converted to the common
    // kind, int64.
    const Case cases[] = {
        {"!0", "bool:true"},
        {"!\"\"", "bool:true"},
        {"1 && 2", "bool:true"},
        {"0 || 0.5", "bool:true"},
        {"1 && \"abc\"", "bool:true"},
        {"max(1, 2.5)", "float:2.5"},
        {"min(1u, 2)", "int64:1"},
        {"max(1u, 2u)", "uint64:2"},
        {"max(3, \"abc\")", "error:int expected for operator max: Unable to convert \"abc\" to int64."},
    };
    expectAll(std::begin(cases), std::end(cases));
}

TEST(ExprOperatorsTest, MinAndMaxKeepTheFirstOperandAgainstNaN)
{
    // Comparisons with NaN are false, so the second operand never displaces the first and argument
    // order decides the result. The kept int64 1 is still converted to the common float kind.
    const ZvExprTypeMgr types;
    const ZvExprValue nan(types.floatType(), std::numeric_limits<double>::quiet_NaN());
    const ZvExprValue one(types.int64Type(), qlonglong(1));
    EXPECT_EQ(describe(maxValue(one, nan)), "float:1");
    EXPECT_EQ(describe(minValue(nan, one)), "float:nan");
}

TEST(ExprOperatorsTest, FloatQuotientRemainder)
{
    EXPECT_EQ(floatQuotientRemainder(7, 2).quotient, 3.5);
    EXPECT_EQ(floatQuotientRemainder(-7, 2).remainder, -1);
    EXPECT_EQ(floatQuotientRemainder(-3, 0).quotient, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(floatQuotientRemainder(-3, 0).remainder, std::numeric_limits<double>::infinity());
    // NaN is not equal to itself, so these two need isnan rather than EXPECT_EQ.
    EXPECT_TRUE(std::isnan(floatQuotientRemainder(0, 0).remainder));
    EXPECT_TRUE(std::isnan(floatQuotientRemainder(1, std::nan("")).quotient));
}

TEST(ExprOperatorsTest, ConvertFunctionArgumentsChecksCountAndTypes)
{
    const ZvExprTypeMgr types;
    const ZvExprValue one(types.int64Type(), qlonglong(1));
    const ZvExprValue text(types.stringType(), QStringLiteral("x"));
    const ZvExprValue error = types.makeError(QStringLiteral("earlier failure"));
    // The parameter list has two entries, and minimum says how many must be given. With minimum 2
    // the message states an exact count; with 1 it states the range 1-2.
    const std::vector<const ZvExprType*> two{types.int64Type(), types.stringType()};

    const struct
    {
        std::vector<ZvExprValue> given;
        std::size_t minimum;
        const char* message;
    } failures[] = {
        {{one}, 2, "Expected 2 arguments for f but got 1"},
        {{one, one, one}, 1, "Expected 1-2 arguments for f but got 3"},
        {{}, 1, "Expected 1-2 arguments for f but got 0"},
        {{text}, 1, "Unable to convert \"x\" to int64."},
        {{error}, 1, "earlier failure"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.message);
        try {
            convertFunctionArguments(QStringLiteral("f"), c.given, two, c.minimum);
            ADD_FAILURE() << "no exception";
        } catch (const ZvExprException& exception) {
            EXPECT_STREQ(exception.what(), c.message);
        }
    }
    const auto converted = convertFunctionArguments(QStringLiteral("f"), {text, one}, {types.stringType(), types.floatType()});
    ASSERT_EQ(converted.size(), 2U);
    EXPECT_EQ(describe(converted[1]), "float:1");
}

} // namespace
