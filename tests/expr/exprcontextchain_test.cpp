/*
 * Tests how a chain of contexts resolves names and function calls. The chain asks its contexts in
 * order and takes the first answer; an empty result means that nobody knew the name, which differs
 * from an answer that is an error value. It handles lookupExpression itself, by looking up the
 * name given as a string. The first two tests build chains by hand, the last evaluates whole
 * expressions through the fixture's chain.
 */
#include "expr/exprcontextchain.h"
#include "exprtesthelpers.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit::expressions;
using exprtest::describe;
using exprtest::ExpressionFixture;
using exprtest::TableContext;

namespace {

// Without contexts even toUpper is unknown, so the built-in functions come from a context and not
// from the chain. lookupExpression still answers, with an error value rather than an empty result.
TEST(ExprContextChainTest, EmptyChainKnowsNothingButLookupExpression)
{
    const ZvExprTypeMgr types;
    ZvExprContextChain chain({});
    EXPECT_FALSE(chain.lookupIdentifier(types, QStringLiteral("x")));
    EXPECT_FALSE(chain.callFunction(types, QStringLiteral("toUpper"), {}));
    const auto answer = chain.callFunction(types, QStringLiteral("lookupExpression"),
                                           {ZvExprValue(types.stringType(), QStringLiteral("x"))});
    ASSERT_TRUE(answer);
    EXPECT_EQ(describe(*answer), "error:lookupExpression: \"x\" not found");
}

TEST(ExprContextChainTest, EarlierContextAnswersFirst)
{
    const ZvExprTypeMgr types;
    TableContext first, second;
    first.defineInt(QStringLiteral("a"), 1);
    second.defineInt(QStringLiteral("a"), 2);
    second.defineInt(QStringLiteral("b"), 3);
    // The chain is given the addresses of local contexts, which are declared before it and so
    // outlive it.
    ZvExprContextChain chain({&first, &second});
    // Both contexts define a, and the first one's 1 hides the 2; b is missing from the first, so
    // the second supplies 3.
    EXPECT_EQ(describe(*chain.lookupIdentifier(types, QStringLiteral("a"))), "int64:1");
    EXPECT_EQ(describe(*chain.lookupIdentifier(types, QStringLiteral("b"))), "int64:3");

    // A function unknown to every context is asked of each in turn.
    EXPECT_FALSE(chain.callFunction(types, QStringLiteral("nothing"), {}));
    // Each context records the calls it receives, which shows that the search went on past the
    // first and asked each one once.
    EXPECT_EQ(first.calledFunctions, QStringList{QStringLiteral("nothing")});
    EXPECT_EQ(second.calledFunctions, QStringList{QStringLiteral("nothing")});
}

TEST(ExprContextChainTest, LookupExpressionAndBuiltInFailures)
{
    ExpressionFixture fixture;
    fixture.contexts.parameters.defineInt(QStringLiteral("width"), 8);
    fixture.contexts.parameters.defineString(QStringLiteral("which"), QStringLiteral("width"));
    // This name is found but its value is an error, unlike "height" below, which is not found at
    // all.
    fixture.contexts.parameters.define(QStringLiteral("broken"), [](const ZvExprTypeMgr& types) {
        return types.makeError(QStringLiteral("bad parameter"));
    });
    // The argument is evaluated first and its text is then looked up: which gives "width", and
    // width gives 8. A second argument replaces a missing name, a name whose value is an error,
    // and an error in the first argument itself. Without it, each of these keeps its own message.
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"lookupExpression(\"width\")", "int64:8"},
        {"lookupExpression(which)", "int64:8"},
        {"lookupExpression(\"wid\" . \"th\") + 1", "int64:9"},
        {"lookupExpression(\"PI\")", "float:3.141592653589793"},
        {"lookupExpression(\"height\")", "error:lookupExpression: \"height\" not found"},
        {"lookupExpression(\"height\", 5)", "int64:5"},
        {"lookupExpression(\"broken\", 5)", "int64:5"},
        {"lookupExpression(\"broken\")", "error:bad parameter"},
        {"lookupExpression(nosuch, \"d\")", "string:d"},
        {"lookupExpression(nosuch)", "error:Undefined identifier \"nosuch\""},
        {"lookupExpression(1, 2, 3)", "error:lookupExpression: Expected 1 or 2 arguments but got 3"},
        {"lookupExpression()", "error:lookupExpression: Expected 1 or 2 arguments but got 0"},
        // Count errors of built-ins become error values inside the chain.
        {"toUpper()", "error:Expected 1 arguments for toUpper but got 0"},
        {"padLeft(\"a\", 2)", "error:Expected 3 arguments for padLeft but got 2"},
        {"splitAt(\"a\")", "error:Expected 2-3 arguments for splitAt but got 1"},
        {"nosuchfunction(1)", "error:Unsupported function \"nosuchfunction\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fixture.evaluate(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
}

} // namespace
