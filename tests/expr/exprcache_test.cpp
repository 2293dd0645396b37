/*
 * Tests the cache that keeps parsed expressions by their text, and evaluation through it. A text
 * is parsed when first asked for, and its tree is then evaluated against whichever context the
 * caller passes, so one entry serves different contexts. Parse and evaluation failures both come
 * back as error values, but a text that fails to parse leaves no entry. The cache size is what the
 * tests use to tell a reused tree from a new one.
 */
#include "expr/exprcache.h"
#include "expr/expreval.h"
#include "exprtesthelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace norda::config_toolkit::expressions;
using exprtest::describe;
using exprtest::ExpressionFixture;
using exprtest::TableContext;

namespace {

// The first three texts fail to parse and the last three fail in evaluation, which is why the
// final size is 3. The oversized uint64 literal counts among the parsed ones: its conversion error
// is a result of evaluation.
TEST(ExprCacheTest, FailuresBecomeErrorValues)
{
    ExpressionFixture fixture;
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"", "error:Empty expression. Expression: ''"},
        {"a +", "error:syntax error, unexpected end of input. Expression: 'a +'"},
        {"1 $x",
         "error:syntax error, unexpected EXT_IDENT, expecting end of input. Possible causes: mismatched "
         "brackets/quotes/parenthesis, unsupported use of '$idx', use of '<' or '>' instead of '&lt;' or '&gt;', "
         "etc. Expression: '1 $x'"},
        {"\"a\" + 1", "error:int expected for operator +: Unable to convert \"a\" to int64."},
        {"cast(nosuchtype, 1)", "error:Unknown type \"nosuchtype\""},
        {"99999999999999999999u", "error:Unable to convert \"99999999999999999999u\" to uint64."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fixture.evaluate(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
        // Asking again gives the same answer: failed parses are retried, trees reused.
        EXPECT_EQ(fixture.evaluate(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected));
    }
    // Only the texts that parsed are kept, evaluation failures included.
    EXPECT_EQ(fixture.cache.size(), 3U);
}

TEST(ExprCacheTest, DeepNestingIsAnErrorValue)
{
    // One literal with 999 additions is 1000 levels deep, exactly the limit, and sums to 1000.
    ExpressionFixture fixture;
    // The deepest accepted trees still evaluate.
    EXPECT_EQ(fixture.evaluate(QStringLiteral("1") + QStringLiteral("+1").repeated(999)), "int64:1000");
    EXPECT_EQ(fixture.evaluate(QStringLiteral("toLower(").repeated(999) + QStringLiteral("\"A\"")
                               + QStringLiteral(")").repeated(999)),
              "string:a");
    // The error goes on after the limit, so just its first 55 characters are compared.
    EXPECT_EQ(fixture.evaluate(QStringLiteral("1") + QStringLiteral("+1").repeated(100000)).left(55),
              "error:Expression nested deeper than 1000 levels. Expres");
    // Never closed: the syntax error comes before any deep tree is built.
    EXPECT_EQ(fixture.evaluate(QStringLiteral("(").repeated(5000) + QStringLiteral("1")).left(55),
              "error:syntax error, unexpected end of input. Expression");
}

TEST(ExprCacheTest, ParsesEachTextOnceForAnyContext)
{
    ZvExprCache cache;
    TableContext one, two;
    one.defineInt(QStringLiteral("x"), 1);
    two.defineInt(QStringLiteral("x"), 41);
    // The tree holds the name x, not its value: the same entry gives 1 + 1 = 2 here and 41 + 1 =
    // 42 below.
    EXPECT_EQ(describe(evaluateCachedExpression(cache, one, QStringLiteral("x + 1"))), "int64:2");
    EXPECT_EQ(describe(evaluateCachedExpression(cache, two, QStringLiteral("x + 1"))), "int64:42");
    EXPECT_EQ(cache.size(), 1U);
    // The key is the text as written, so dropping the spaces makes a second entry for the same
    // sum.
    evaluateCachedExpression(cache, one, QStringLiteral("x+1"));
    EXPECT_EQ(cache.size(), 2U);
}

TEST(ExprCacheTest, SerialisesEvaluationsFromSeveralThreads)
{
    ZvExprCache cache;
    exprtest::TemplateChain contexts;
    constexpr int threadCount = 4;
    constexpr int rounds = 50;
    // Sized before the threads start, so each one appends to its own list and the vector never
    // reallocates under them.
    std::vector<QStringList> results(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        // The index is captured by value because the loop changes it while earlier threads run;
        // the rest is captured by reference and outlives the joins.
        threads.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                // Each pair of round and thread gives a different text, so 4 * 50 = 200 entries
                // are expected. The last round is 49, which is 0x31.
                const QString text = QStringLiteral("toHex(%1) . \"/\" . %2").arg(i).arg(t);
                results[t].append(evaluateCachedExpression(cache, contexts.chain, text).text());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < threadCount; ++t) {
        // Fatal on a mismatch, since last() needs a list that is not empty.
        ASSERT_EQ(results[t].size(), rounds);
        EXPECT_EQ(results[t].last(), QStringLiteral("0x31/%1").arg(t));
    }
    EXPECT_EQ(cache.size(), std::size_t(threadCount * rounds));
}

TEST(ExprCacheTest, ProcessWideCacheIsOneInstance)
{
    EXPECT_EQ(&expressionCacheInstance(), &expressionCacheInstance());
    ZvExprEval evaluator; // an evaluator of its own builds and releases cleanly
}

} // namespace
