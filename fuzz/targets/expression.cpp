// An expression parsed and evaluated against a small context with the math
// and formatting built-ins, through a parsed-expression cache as the program
// evaluates. Evaluation never throws, and the cached tree gives the value
// the first parse gave.
//
// Each input gets a cache of its own: the process-wide one keeps every text
// it has seen, which over millions of inputs is memory, not a fault.

#include "expr/exprcache.h"
#include "expr/exprcontext.h"
#include "expr/exprcontextchain.h"
#include "expr/exprcontextformatting.h"
#include "expr/exprcontextmath.h"
#include "expr/exprtype.h"
#include "expr/exprtypemgr.h"
#include "fuzz/fuzzcheck.h"

#include <cstddef>
#include <cstdint>
#include <optional>

using namespace norda::config_toolkit::expressions;

namespace {

// A few names of each value type, as a device's parameters provide them.
class ParameterContext final : public IZvExprContext
{
public:
    std::optional<ZvExprValue> lookupIdentifier(const ZvExprTypeMgr &types, const QString &identifier) override
    {
        if (identifier == QLatin1String("count"))
            return ZvExprValue(types.int64Type(), qlonglong(7));
        if (identifier == QLatin1String("mask"))
            return ZvExprValue(types.uint64Type(), qulonglong(0xF0));
        if (identifier == QLatin1String("ratio"))
            return ZvExprValue(types.floatType(), 0.5);
        if (identifier == QLatin1String("enabled"))
            return ZvExprValue(types.boolType(), true);
        if (identifier == QLatin1String("name"))
            return ZvExprValue(types.stringType(), QStringLiteral("uart0,spi1"));
        return std::nullopt;
    }

    std::optional<ZvExprValue> callFunction(const ZvExprTypeMgr &, const QString &,
                                            const std::vector<ZvExprValue> &) override
    {
        return std::nullopt;
    }
};

QString describe(const ZvExprValue &value)
{
    return value.type()->name() + QLatin1Char(':') + value.text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    ParameterContext parameters;
    ZvExprContextMath math;
    ZvExprContextFormatting formatting;
    ZvExprContextChain context({&parameters, &math, &formatting});
    ZvExprCache cache;
    const QString parsed = describe(evaluateCachedExpression(cache, context, text));
    const QString cached = describe(evaluateCachedExpression(cache, context, text));
    LVX_FUZZ_CHECK(parsed == cached);
    return 0;
}
