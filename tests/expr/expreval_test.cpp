/*
 * Checks how placeholders of the form `${...}` in a text are evaluated and put back as text, and
 * how a text that is one whole placeholder gives a typed value instead. A fixture defines a few
 * parameters in a chain of contexts, and tables of cases send texts through the entry points for
 * text, typed values, bools and integers. Each result is flattened to one string with a prefix for
 * success or failure, so that a single comparison covers the value as well as the exact error
 * message. The last tests cover appending to an output that already holds text, and the form of
 * the placeholders.
 */
#include "expr/expreval.h"
#include "exprtesthelpers.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit::expressions;
using norda::config_toolkit::ZvResultOrError;
using norda::config_toolkit::ZvStatus;
using exprtest::describe;
using exprtest::TemplateChain;

namespace {

// "ok:<value>" or "fail:<message>" of a result-or-error.
template<typename T>
QString outcome(const ZvResultOrError<T>& result)
{
    // The value is not touched on this path; a failure is described by its message alone.
    if (!result.hasValue())
        return QStringLiteral("fail:") + result.status().message();
    // A result that has a value must not carry a failing status as well. EXPECT records a mismatch
    // and goes on, so the caller still gets its string.
    EXPECT_EQ(result.status().code(), 0);
    // QVariant gives one text form for the value types used here: a bool reads "true" or "false",
    // an integer its decimal digits.
    return QStringLiteral("ok:") + QVariant::fromValue(result.value()).toString();
}

// gtest builds a new fixture object for each test, so the parameters are defined afresh and no
// test sees what another did to the contexts.
class ExprEvalTest : public ::testing::Test
{
protected:
    ExprEvalTest()
    {
        // x and y differ so that a mixed-up placeholder shows: "`${x}``${y}`" must give "12".
        contexts.parameters.defineInt(QStringLiteral("x"), 1);
        contexts.parameters.defineInt(QStringLiteral("y"), 2);
        // A text that counts as true but is no number, which sets the bool and the integer
        // evaluation apart.
        contexts.parameters.defineString(QStringLiteral("answer"), QStringLiteral("yes"));
    }

    TemplateChain contexts;
};

// A text without a complete placeholder comes back unchanged, be it that the backticks are missing
// or the end. Syntax errors get the failing expression appended to their message, errors of
// evaluation such as an undefined identifier do not. Line breaks within a placeholder count as
// blanks.
TEST_F(ExprEvalTest, ExpandsPlaceholdersInText)
{
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", "ok:"},
        {"no placeholders", "ok:no placeholders"},
        {"${x} without backticks", "ok:${x} without backticks"},
        {"`${x + 1 and no end", "ok:`${x + 1 and no end"},
        {"a `${x + 1}` b", "ok:a 2 b"},
        {"`${x}``${y}`", "ok:12"},
        {"[`${x}`-`${y}`]", "ok:[1-2]"},
        {"`${\"}\" . x}`", "ok:}1"},
        {"`${x +\n y}` lines", "ok:3 lines"},
        {"`${toHex(255, 4)}`: `${formatFrequency(32768)}`", "ok:0x00FF: 32.768 kHz"},
        // The first brace-backtick ends the placeholder, even inside a string.
        {"`${\"a}`\"}`", "fail:Empty expression. Expression: '\"a'"},
        {"x `${nosuch}` y", "fail:Undefined identifier \"nosuch\""},
        {"`${x 2}`", "fail:syntax error, unexpected INTEGER, expecting end of input. Expression: 'x 2'"},
        {"`${splitAt(\"\", 0)}`",
         "fail:Index out of range. splitAt called with an index (0) not within the legal range (<empty>). Note: the "
         "split process skips empty parts. Value: '' SplitSeparator: ';'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(outcome(expandExpressionsInText(contexts.chain, QString::fromUtf8(c.text))),
                  QString::fromUtf8(c.expected));
    }
}

// The requested kind decides the conversion: x + 1 is 2 as INT64 and "float:2" as FLOAT, and -1 as
// UINT64 wraps to 2^64 - 1. A text with no placeholder is converted as it stands, so "42" becomes
// an integer and "abc" fails as a float.
TEST_F(ExprEvalTest, EvaluatesWholeExpressionsAsKinds)
{
    const struct
    {
        const char* text;
        // A plain int, so that a case can ask for 42, which is no kind; the message then shows the
        // number where it would show a name.
        int kind;
        const char* expected;
    } cases[] = {
        {"`${x + 1}`", int(ZvExprKind::INT64), "int64:2"},
        {"`${x + 1}`", int(ZvExprKind::FLOAT), "float:2"},
        {"`${x}`", int(ZvExprKind::BOOL), "bool:true"},
        {"`${-1}`", int(ZvExprKind::UINT64), "uint64:18446744073709551615"},
        {"42", int(ZvExprKind::INT64), "int64:42"},
        {"a `${x}` b", int(ZvExprKind::STRING), "string:a 1 b"},
        {"a `${nosuch}` b", int(ZvExprKind::STRING), "error:Undefined identifier \"nosuch\""},
        {"`${x}`", int(ZvExprKind::ENUM), "error:Unsupported expression result type ENUM"},
        {"`${x}`", int(ZvExprKind::ERROR), "error:Unsupported expression result type ERROR"},
        {"`${x}`", 42, "error:Unsupported expression result type 42"},
        {"`${nosuch}`", int(ZvExprKind::INT64), "error:Undefined identifier \"nosuch\""},
        {"abc", int(ZvExprKind::FLOAT), "error:Unable to convert \"abc\" to float."},
        // One placeholder at each end makes one whole expression that cannot parse.
        {"`${x}` and `${y}`", int(ZvExprKind::INT64),
         "error:syntax error, unexpected ERROR, expecting end of input. Expression: 'x}` and `${y'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(describe(evaluateExpressionAs(contexts.chain, QString::fromUtf8(c.text), c.kind)),
                  QString::fromUtf8(c.expected));
    }
}

// Plain text and placeholders follow different rules. Outside a placeholder just the exact text
// "true" is true, so "12" is false, and "0x10" is no integer. Inside one, 0x10 is parsed as 16,
// and as a bool any of the nonzero numbers tried here is true.
TEST_F(ExprEvalTest, EvaluatesToBoolAndInteger)
{
    const struct
    {
        const char* text;
        const char* asBool;
        const char* asInteger;
    } cases[] = {
        {"true", "ok:true", "fail:Invalid integer format 'true'."},
        {"True", "ok:false", "fail:Invalid integer format 'True'."},
        {"12", "ok:false", "ok:12"},
        {"0x10", "ok:false", "fail:Invalid integer format '0x10'."},
        {"`${0x10}`", "ok:true", "ok:16"},
        {"`${answer}`", "ok:true", "fail:Unable to convert \"yes\" to int64."},
        {"`${x - 1}`", "ok:false", "ok:0"},
        {"`${nosuch}`", "fail:Undefined identifier \"nosuch\"", "fail:Undefined identifier \"nosuch\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        // The same text takes both ways, so each row shows where the two readings part.
        EXPECT_EQ(outcome(evaluateExpressionToBool(contexts.chain, text)), QString::fromUtf8(c.asBool));
        EXPECT_EQ(outcome(evaluateExpressionToInteger(contexts.chain, text)), QString::fromUtf8(c.asInteger));
    }
}

TEST_F(ExprEvalTest, AppendsOnlyExpandedText)
{
    // The output starts with some text, so that appending can be told from overwriting.
    QString output = QStringLiteral("head ");
    EXPECT_EQ(appendExpandedText(contexts.chain, QStringLiteral("`${x}`"), output).code(), 0);
    // The second call fails after the first has succeeded; the output must keep what the first one
    // added and gain nothing, not even part of a text.
    const ZvStatus failed = appendExpandedText(contexts.chain, QStringLiteral("`${nosuch}`"), output);
    EXPECT_EQ(failed.code(), -1);
    EXPECT_EQ(failed.message(), QStringLiteral("Undefined identifier \"nosuch\""));
    EXPECT_EQ(output, QStringLiteral("head 1"));
}

TEST(ExprEvalFormsTest, PlaceholderFormsAndTexts)
{
    EXPECT_EQ(placeholderPattern().size(), 20);
    EXPECT_TRUE(isWholeExpression(QStringLiteral("`${a}`")));
    EXPECT_FALSE(isWholeExpression(QStringLiteral("`${a}")));
    // One leading blank is enough: the text must begin with the opening mark and end with the
    // closing one.
    EXPECT_FALSE(isWholeExpression(QStringLiteral(" `${a}`")));
    EXPECT_EQ(wholeExpressionBody(QStringLiteral("`${a + b}`")), QStringLiteral("a + b"));
    // The trailing blank is part of the text and is compared too.
    EXPECT_EQ(parameterEvaluationFailedText(), QStringLiteral("Parameter evaluation failed. "));
}

} // namespace
