#include "expr/exprast.h"
#include "expr/exprexception.h"
#include "exprtesthelpers.h"

#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace norda::config_toolkit::expressions;
using exprtest::ExpressionFixture;

namespace {

TEST(ExprAstTest, EvaluatesNodes)
{
    ExpressionFixture fixture;
    fixture.contexts.parameters.defineString(QStringLiteral("text"), QStringLiteral("0.0"));
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        // Short-circuits never evaluate the right operand.
        {"false && f()", "bool:false"},
        {"true || f()", "bool:true"},
        {"0 && x", "bool:false"},
        {"0 || x", "error:Undefined identifier \"x\""},
        {"nosuch && 1", "error:Undefined identifier \"nosuch\""},
        // && and || test the payload itself; the conditional converts to bool.
        {"text || x", "bool:true"},
        {"text ? 1 : 2", "int64:2"},
        {"\"abc\" ? 1 : 2", "int64:1"},
        {"0 ? nosuch : 2", "int64:2"},
        {"1 ? nosuch : 2", "error:Undefined identifier \"nosuch\""},
        {"nosuch ? 1 : 2", "error:Undefined identifier \"nosuch\""},
        // Error values reach functions; as operands they are the result.
        {"getOrDefault(nosuch, 1)", "int64:1"},
        {"nosuch + 1", "error:Undefined identifier \"nosuch\""},
        {"1 + nosuch", "error:Undefined identifier \"nosuch\""},
        {"-nosuch", "error:Undefined identifier \"nosuch\""},
        {"f(1)", "error:Unsupported function \"f\""},
        {"cast(nosuchtype, 1)", "error:Unknown type \"nosuchtype\""},
        {"cast(nosuchtype, nosuch)", "error:Unknown type \"nosuchtype\""},
        {"cast(float, 3)", "float:3"},
        {"cast(string, 1.5)", "string:1.5"},
        {"cast(uint64, -1)", "uint64:18446744073709551615"},
        {"cast(int64, \"abc\")", "error:Unable to convert \"abc\" to int64."},
        {"cast(bool, nosuch)", "error:Undefined identifier \"nosuch\""},
        // Non-ASCII Latin-1 characters in string literals stay as written.
        {"\"caf\xC3\xA9 \xC2\xB5s \xC2\xB1\" . \"\xC3\x84\"", "string:caf\xC3\xA9 \xC2\xB5s \xC2\xB1\xC3\x84"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fixture.evaluate(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
    // Only f(1) asked for f: the short-circuited calls never ran.
    EXPECT_EQ(fixture.contexts.parameters.calledFunctions.count(QStringLiteral("f")), 1);
}

TEST(ExprAstTest, UnknownOperatorCodesThrow)
{
    const ZvExprTypeMgr types;
    exprtest::TableContext context;
    const auto literal = [&] { return std::make_unique<ZvExprAstLiteral>(ZvExprValue(types.int64Type(), 1LL)); };
    EXPECT_THROW(ZvExprAstUnaryOp(7, literal()).evaluate(context, types), ZvExprException);
    EXPECT_THROW(ZvExprAstBinaryOp(99, literal(), literal()).evaluate(context, types), ZvExprException);
}

// Releases the tree on a thread whose stack a frame per level would overflow
// many times over at the depth below, even at a dozen bytes a frame.
void releaseOnSmallStack(ZvExprAstNodePtr& tree)
{
    const std::unique_ptr<QThread> thread(QThread::create([&tree] { tree.reset(); }));
    thread->setStackSize(256 * 1024);
    thread->start();
    thread->wait();
}

// Trees built directly can nest far deeper than the parser allows; releasing
// one must not take a stack frame per level.
TEST(ExprAstTest, DestroysDeepTreesWithoutRecursion)
{
    const ZvExprTypeMgr types;
    const auto leaf = [&] { return std::make_unique<ZvExprAstLiteral>(ZvExprValue(types.int64Type(), 1LL)); };
    using Wrap = std::function<ZvExprAstNodePtr(ZvExprAstNodePtr)>;
    const struct
    {
        const char* kind;
        Wrap wrap;
    } cases[] = {
        {"unary", [](ZvExprAstNodePtr inner) {
             return std::make_unique<ZvExprAstUnaryOp>(ZvExprAstUnaryOp::Negation, std::move(inner));
         }},
        {"binary, left", [&](ZvExprAstNodePtr inner) {
             return std::make_unique<ZvExprAstBinaryOp>(ZvExprAstBinaryOp::Add, std::move(inner), leaf());
         }},
        {"binary, right", [&](ZvExprAstNodePtr inner) {
             return std::make_unique<ZvExprAstBinaryOp>(ZvExprAstBinaryOp::Add, leaf(), std::move(inner));
         }},
        {"conditional", [&](ZvExprAstNodePtr inner) {
             return std::make_unique<ZvExprAstTernaryOp>(leaf(), leaf(), std::move(inner));
         }},
        {"call", [&](ZvExprAstNodePtr inner) {
             ZvExprAstNodeList arguments;
             arguments.push_back(leaf());
             arguments.push_back(std::move(inner));
             return std::make_unique<ZvExprAstFunctionCall>(QStringLiteral("f"), std::move(arguments));
         }},
        {"cast", [](ZvExprAstNodePtr inner) {
             return std::make_unique<ZvExprAstTypeCast>(QStringLiteral("int64"), std::move(inner));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        ZvExprAstNodePtr tree = leaf();
        for (int level = 0; level < 20000; ++level)
            tree = c.wrap(std::move(tree));
        releaseOnSmallStack(tree); // reaching the next case is the test
        EXPECT_EQ(tree, nullptr);
    }
}

} // namespace
