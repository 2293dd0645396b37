// The cost law of evaluating expressions from outside: for every shape that
// asks for much with a few bytes, the thread CPU time grows about linearly
// with the expression, and the larger costs at most a small multiple of an
// expression as long that asks for nothing, so that the evaluation's budget
// is reached in milliseconds, not in the minutes and gigabytes its calls
// would take one cap at a time.
//
// CPU time of the evaluating thread, a fresh cache each time so that the
// parse counts, the best of a few rounds, generous factors and a floor below
// which time is not judged: the law holds on a loaded machine and under the
// sanitizers, and a cost that grows with the square of the expression, or
// with the evaluation's calls at their caps, breaks it by far.
#include "expr/exprbudget.h"
#include "exprtesthelpers.h"
#include "support/expr/budgetshapes.h"
#include "support/timing/costmeasure.h"
#include "support/timing/testtime.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace norda::config_toolkit::expressions;
using namespace lvxtest::exprshapes;

namespace {

// For eight times the expression: linear with room for noise, far below square.
constexpr double growthLimit = 24;
constexpr int maxRounds = 3;

struct Shape
{
    const char* name;
    QString (*expression)(int terms);
    // Terms of the larger expression; the smaller has an eighth.
    int terms;
    // Whether the larger expression passes the budget.
    bool refused;
};

// A term that asks for nothing: a short list split and counted.
QString modestTerms(int terms)
{
    return repeatedTerm(QStringLiteral(R"(splitCount("a;b;c"))"), terms, QStringLiteral(" + "));
}

struct Measured
{
    double seconds;
    bool refused;
};

Measured measure(const QString& expression)
{
    exprtest::ExpressionFixture fixture;
    const double start = lvxtest::threadCpuSeconds();
    const ZvExprValue value = evaluateCachedExpression(fixture.cache, fixture.contexts.chain, expression);
    const double seconds = lvxtest::threadCpuSeconds() - start;
    return {seconds, value.isError() && value.text().startsWith(QLatin1String("The expressions of one evaluation"))};
}

class ExpressionCost : public testing::TestWithParam<Shape>
{
};

TEST_P(ExpressionCost, GrowsLinearlyAndStopsAtTheBudget)
{
    const Shape& shape = GetParam();
    const QString small = shape.expression(shape.terms / 8);
    const QString large = shape.expression(shape.terms);
    const QString modest = modestTerms(shape.terms);
    measure(modest); // first use
    // Growth over the floor is not judged: fixed costs and noise.
    const double floor = 0.02 * lvxtest::timeScale();
    Measured smallCost{};
    Measured largeCost{};
    Measured modestCost{};
    for (int round = 0; round < maxRounds; ++round) {
        // Back to back, the smaller twice and taken at its slower run, so that
        // a busy moment weighs on both sizes alike.
        const Measured smallFirst = measure(small);
        largeCost = measure(large);
        modestCost = measure(modest);
        smallCost = measure(small);
        smallCost.seconds = std::max(smallCost.seconds, smallFirst.seconds);
        const double bound = growthLimit * std::max({smallCost.seconds, modestCost.seconds, floor});
        if (largeCost.seconds <= bound || largeCost.seconds > 2 * bound)
            break;
    }
    EXPECT_EQ(largeCost.refused, shape.refused);
    EXPECT_LE(largeCost.seconds, growthLimit * std::max(smallCost.seconds, floor))
        << smallCost.seconds << " s for " << shape.terms / 8 << " terms, " << largeCost.seconds << " s for "
        << shape.terms;
    EXPECT_LE(largeCost.seconds, growthLimit * std::max(modestCost.seconds, floor))
        << modestCost.seconds << " s for " << shape.terms << " modest terms, " << largeCost.seconds << " s";
}

// The larger of the first three cost minutes before the budget (59 bytes a
// term, 12 KB, 42 KB), the fourth as long; the last is valid.
INSTANTIATE_TEST_SUITE_P(Shapes, ExpressionCost,
                         testing::Values(Shape{"split_join_products", &splitJoinProducts, 400, true},
                                         Shape{"capped_pads_concatenated", &cappedPadsConcatenated, 500, true},
                                         Shape{"wire_lists_in_one_min", &wireListsInOneMin, 900, true},
                                         Shape{"empty_wire_lists_in_one_min", &emptyWireListsInOneMin, 900, true},
                                         Shape{"backtracking_matches", &backtrackingMatches, 64, true},
                                         Shape{"long_texts_concatenated", &longTextsConcatenated, 960, false}),
                         [](const testing::TestParamInfo<Shape>& info) { return info.param.name; });

} // namespace
