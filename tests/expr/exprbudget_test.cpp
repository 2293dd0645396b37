// One budget per evaluation: what its built-ins, operators and placeholders
// produce in all, each call within its own cap.
#include "expr/exprbudget.h"
#include "expr/expreval.h"
#include "expr/exproperators.h"
#include "exprtesthelpers.h"
#include "support/expr/budgetshapes.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit::expressions;
using namespace lvxtest::exprshapes;
using exprtest::ExpressionFixture;

namespace {

const QString charactersRefusal = QStringLiteral("The expressions of one evaluation may produce at most %1 characters.")
                                      .arg(ZvExprBudget::maxCharacters);
const QString namesRefusal =
    QStringLiteral("The expressions of one evaluation may expand at most %1 names.").arg(ZvExprBudget::maxNames);

// Wire lists that pick nothing from a range at the call's cap: names, no characters.
QString emptyWireLists(int terms)
{
    return repeatedTerm(QStringLiteral(R"(createWireList(0, "0", "w[0:65535]"))"), terms, QStringLiteral(" . "));
}

// The limits where an evaluation at them costs a few hundred milliseconds
// under the sanitizers. Each pad at the width cap is charged once made and
// once appended: 16 of them are the character limit exactly, a range at the
// call's cap the name limit exactly.
TEST(ExprBudgetTest, EvaluationsReachTheLimitsAndNotOnePast)
{
    const struct
    {
        const char* name;
        QString expression;
        QString expected; // "type:text", the text's length for long ones
    } cases[] = {
        {"pads at the limit", cappedPadsConcatenated(16), "string:1048576"},
        {"one pad past it", cappedPadsConcatenated(17), "error:" + charactersRefusal},
        {"a range at the limit", emptyWireLists(1), "string:0"},
        {"one range past it", emptyWireLists(2), "error:" + namesRefusal},
        // A match at the length cap is charged 256 readings of its text: 7 fit
        // (and find nothing: "false").
        {"matches at the limit", backtrackingMatches(7), "bool:5"},
        {"one match past it", backtrackingMatches(8), "error:" + charactersRefusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpressionFixture fixture;
        const ZvExprValue value = evaluateCachedExpression(fixture.cache, fixture.contexts.chain, c.expression);
        EXPECT_EQ(value.isError() ? exprtest::describe(value)
                                  : value.type()->name() + ":" + QString::number(value.text().size()),
                  c.expected);
    }
}

TEST(ExprBudgetTest, ARefusalEndsTheEvaluationAndNamesTheLimit)
{
    const struct
    {
        const char* name;
        QString expression;
        QString refusal;
    } cases[] = {
        {"split and joined", splitJoinProduct(), charactersRefusal},
        {"500 pads concatenated", cappedPadsConcatenated(500), charactersRefusal},
        {"900 wire lists in one min", wireListsInOneMin(900), namesRefusal},
        // Each match is charged 256 readings of its text: 7 at the length cap.
        {"64 backtracking matches", backtrackingMatches(64), charactersRefusal},
        // A refused evaluation stays refused, whatever its expression does with the error.
        {"refusal taken for a default", "getOrDefault(" + splitJoinProduct() + ", \"small\")", charactersRefusal},
        {"refusal looked up with a default", "lookupExpression(" + splitJoinProduct() + ", 1)", charactersRefusal},
        {"refusal in a branch taken", "splitCount(" + splitJoinProduct() + ") > 0 ? 1 : 2", charactersRefusal},
        // Each split twice into 32768 items: one is the name limit.
        {"list items split past the limit",
         repeatedTerm("splitCount(splitJoin(padLeft(\"\", 32768, \"a\"), \";\", \"\"))", 2, " + "), namesRefusal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpressionFixture fixture;
        EXPECT_EQ(fixture.evaluate(c.expression), "error:" + c.refusal);
    }
}

// The placeholders of one text share a budget, and the copy of each result
// into the text is charged: a parameter named a thousand times is a thousand
// copies of it.
TEST(ExprBudgetTest, PlaceholdersOfOneTextShareTheBudget)
{
    exprtest::TemplateChain contexts;
    contexts.parameters.defineString("LONG", QString(64 * 1024, QLatin1Char('p')));
    // Made, appended and copied into the text: 983040 characters charged.
    const QString third = placeholder(cappedPadsConcatenated(5));
    const struct
    {
        const char* name;
        QString text;
        bool expanded;
    } cases[] = {
        {"two thirds", third + ":" + third, true},
        {"three thirds and more", third + ":" + third + ":" + third, false},
        {"a parameter named 32 times", placeholder("LONG").repeated(32), true},
        {"named 33 times", placeholder("LONG").repeated(33), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expanded = expandExpressionsInText(contexts.chain, c.text);
        EXPECT_EQ(expanded.hasValue(), c.expanded);
        if (!c.expanded)
            EXPECT_EQ(expanded.status().message(), charactersRefusal);
    }
    // Each text has a budget of its own.
    EXPECT_TRUE(expandExpressionsInText(contexts.chain, third + third).hasValue());
}

// A budget made with a file's name names it; one made inside a budget's
// scope is that budget.
TEST(ExprBudgetTest, AScopeJoinsTheBudgetOfTheEvaluationAroundIt)
{
    ExpressionFixture fixture;
    const ZvExprBudgetScope outer(QStringLiteral("/boards/x/props.json"));
    EXPECT_EQ(fixture.evaluate(cappedPadsConcatenated(10)).size(), 7 + 10 * 65536);
    EXPECT_EQ(fixture.evaluate(cappedPadsConcatenated(10)),
              "error:/boards/x/props.json: " + charactersRefusal);
    // Refused once, refused for good.
    EXPECT_EQ(fixture.evaluate("toLower(\"A\")"), "error:/boards/x/props.json: " + charactersRefusal);
    EXPECT_EQ(outer.budget().refusal(), "/boards/x/props.json: " + charactersRefusal);
}

// A chain of concatenations is built in one text: it gives what applying the
// operator pair by pair gives, its conversions and failures in the same order.
TEST(ExprBudgetTest, ChainsConcatenateAsTheOperatorDoes)
{
    ExpressionFixture fixture;
    fixture.contexts.parameters.defineInt("n", 7);
    const struct
    {
        QString expression;
        QString expected;
    } cases[] = {
        {"1 . 2 . 3", "string:123"},
        {"\"a\" . n . (1 + 2) . 1.5 . true", "string:a731.5true"},
        {"\"x\" . (\"y\" . \"z\") . \"w\"", "string:xyzw"},
        {"1 . 2 + 3", "int64:15"},
        {"(1 . 2) * 2 . 0", "string:240"},
        {"n . \"\"", "string:7"},
        {"\"a\" . missing . \"b\"", "error:Undefined identifier \"missing\""},
        {"\"a\" . 1 + \"b\" . \"c\"", "error:int expected for operator +: Unable to convert \"a1\" to int64."},
        {"missing . (1 << 64)", "error:Undefined identifier \"missing\""},
        {"\"a\" . (1 << 64) . missing", "error:Cannot shift by 64 bits"},
        {"\"a\" . \"b\" . (\"c\" + 1)", "error:int expected for operator +: Unable to convert \"c\" to int64."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression.toStdString());
        EXPECT_EQ(fixture.evaluate(c.expression), c.expected);
    }
    EXPECT_EQ(fixture.evaluate(shortTextsConcatenated(999)), "string:" + QStringLiteral("abcdefgh").repeated(999));

    // The operator alone, outside any evaluation, is held to the limit per call.
    const ZvExprTypeMgr types;
    const ZvExprValue half(types.stringType(), QString(ZvExprBudget::maxCharacters / 2, QLatin1Char('h')));
    EXPECT_EQ(concatenateValues(half, half).text().size(), ZvExprBudget::maxCharacters);
    EXPECT_THROW(concatenateValues(half, ZvExprValue(types.stringType(), half.text() + "!")), ZvExprException);
}

} // namespace
