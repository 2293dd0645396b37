// Expanding a board-support style template: warm (trees cached) against cold
// (every placeholder parsed again).
#include "expr/exprcache.h"
#include "expr/exprcontextchain.h"
#include "expr/exprcontextformatting.h"
#include "expr/exprcontextmath.h"
#include "expr/expreval.h"
#include "expr/exprparse.h"
#include "expr/exprtypemgr.h"

#include <QMap>

#include <benchmark/benchmark.h>

using namespace norda::config_toolkit::expressions;

namespace {

// Built on the first call and shared from then on, so calling this inside a timed loop adds no
// string construction.
const QString& boardTemplate()
{
    static const QString text = QStringLiteral(
        "/* Generated for `${toUpper(board)}` */\n"
        "#define `${convertToCIdentifier(toUpper(name))}`_BASE `${toHex(base, 8)}`\n"
        "#define `${convertToCIdentifier(toUpper(name))}`_CLOCK \"`${formatFrequency(clock, tolerance)}`\"\n"
        "#define `${convertToCIdentifier(toUpper(name))}`_MSB `${calcLeftIndex(width, segment)}`\n"
        "#define `${convertToCIdentifier(toUpper(name))}`_LSB `${calcRightIndex(width, segment)}`\n"
        "/* pins: `${createWireList(segment, \"8,8\", \"d[0:15]\")}` */\n"
        "#define USE_DMA `${dma ? 1 : 0}`\n"
        "#define FIFO `${max(4, splitCount(fifos))}`\n"
        "#define SIZE `${formatSiMultiple(base / 4096, \"kilo\")}`\n");
    return text;
}

// Supplies a fixed value for each identifier the template uses, so every run expands the same
// text. An identifier added to the template needs a value here too.
class BoardParameters final : public IZvExprContext
{
public:
    std::optional<ZvExprValue> lookupIdentifier(const ZvExprTypeMgr& types, const QString& identifier) override
    {
        if (identifier == QLatin1String("board"))
            return ZvExprValue(types.stringType(), QStringLiteral("devkit-a"));
        // The space cannot stand in a C identifier, which gives convertToCIdentifier something to
        // replace.
        if (identifier == QLatin1String("name"))
            return ZvExprValue(types.stringType(), QStringLiteral("uart 0"));
        // A multiple of 4096, so the template's base / 4096 comes out whole: 0x40010000 / 4096 =
        // 262160.
        if (identifier == QLatin1String("base"))
            return ZvExprValue(types.uint64Type(), qulonglong(0x40010000));
        if (identifier == QLatin1String("clock"))
            return ZvExprValue(types.floatType(), 48000000.0);
        if (identifier == QLatin1String("tolerance"))
            return ZvExprValue(types.floatType(), 0.5);
        if (identifier == QLatin1String("width"))
            return ZvExprValue(types.uint64Type(), qulonglong(8));
        if (identifier == QLatin1String("segment"))
            return ZvExprValue(types.uint64Type(), qulonglong(1));
        if (identifier == QLatin1String("dma"))
            return ZvExprValue(types.boolType(), true);
        if (identifier == QLatin1String("fifos"))
            return ZvExprValue(types.stringType(), QStringLiteral("rx;tx;err"));
        return std::nullopt;
    }
    std::optional<ZvExprValue> callFunction(const ZvExprTypeMgr&, const QString&,
                                            const std::vector<ZvExprValue>&) override
    {
        // No function is known here, so the template's calls depend on the formatting and math
        // contexts in Chain.
        return std::nullopt;
    }
};

struct Chain
{
    BoardParameters parameters;
    ZvExprContextFormatting formatting;
    ZvExprContextMath math;
    // Takes the addresses of the three members above, which are declared first so that they are
    // constructed before it and destroyed after it.
    ZvExprContextChain chain{{&parameters, &formatting, &math}};
};

// Collects the text inside each placeholder, in template order and with repeats kept: 13 bodies,
// 10 of them different, since the identifier built from name occurs four times.
QStringList placeholderBodies()
{
    QStringList bodies;
    auto matches = placeholderRegex().globalMatch(boardTemplate());
    while (matches.hasNext())
        bodies.append(matches.next().captured(u"expr"));
    return bodies;
}

void BM_ExpandTemplateWarm(benchmark::State& state)
{
    Chain contexts;
    // This untimed expansion fills the cache before the first measured pass. It also checks the
    // template: after SkipWithError the loop below runs no iterations, so a failed expansion
    // yields an error and not a time.
    if (!expandExpressionsInText(contexts.chain, boardTemplate()).hasValue())
        state.SkipWithError("template does not expand");
    for (auto _ : state)
        benchmark::DoNotOptimize(expandExpressionsInText(contexts.chain, boardTemplate()));
}
BENCHMARK(BM_ExpandTemplateWarm);

// Evaluates the bodies directly, so finding the placeholders and joining the result are not timed
// here, as they are in BM_ExpandTemplateWarm. Keep that in mind when comparing the two figures.
void BM_ExpandTemplateCold(benchmark::State& state)
{
    Chain contexts;
    const QStringList bodies = placeholderBodies();
    for (auto _ : state) {
        // Declared inside the loop, so its construction and destruction count towards each pass.
        ZvExprCache cache; // empty: every placeholder is parsed again
        for (const QString& body : bodies)
            benchmark::DoNotOptimize(evaluateCachedExpression(cache, contexts.chain, body));
    }
}
BENCHMARK(BM_ExpandTemplateCold);

// Parses the same bodies with neither cache nor context, so nothing is looked up or evaluated; set
// against BM_ExpandTemplateCold, it shows how much of a cold pass is parsing.
void BM_ParsePlaceholders(benchmark::State& state)
{
    const ZvExprTypeMgr types;
    const QStringList bodies = placeholderBodies();
    for (auto _ : state) {
        for (const QString& body : bodies)
            benchmark::DoNotOptimize(parseExpressionText(body, types));
    }
}
BENCHMARK(BM_ParsePlaceholders);

} // namespace
