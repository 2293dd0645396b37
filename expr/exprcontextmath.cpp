/*
 * Answers the constants and numeric functions of an expression by name. A call is looked up among
 * the one-argument floating-point functions first, then among the helpers dispatched by a switch;
 * a name in neither table gives nullopt, which is distinct from an error. Arguments pass through
 * convertFunctionArguments, which throws ZvExprException on a bad count or a failed conversion,
 * while min and max fold the raw values pairwise.
 */
#include "expr/exprcontextmath.h"

#include "expr/detail/nametable.h"
#include "expr/exprbudget.h"
#include "expr/exprexception.h"
#include "expr/exproperators.h"
#include "expr/exprtypemgr.h"

#include <QRegularExpression>

#include <bit>
#include <cmath>

namespace norda::config_toolkit::expressions {

namespace {

using FloatFunction = double (*)(double);

// The lambdas choose the double overload of each std function and convert to plain function
// pointers. Domain errors are not refused: sqrt of -1 gives NaN and log of 0 gives negative
// infinity.
const detail::NameTable<FloatFunction, 7>& floatFunctions()
{
    static const detail::NameTable<FloatFunction, 7> table({{
        {u"sqrt", [](double x) { return std::sqrt(x); }},
        {u"ceil", [](double x) { return std::ceil(x); }},
        {u"floor", [](double x) { return std::floor(x); }},
        {u"abs", [](double x) { return std::fabs(x); }},
        {u"exp", [](double x) { return std::exp(x); }},
        {u"log", [](double x) { return std::log(x); }},
        {u"log10", [](double x) { return std::log10(x); }},
    }});
    return table;
}

enum class MathFunction { ToHex, CalcLeftIndex, CalcRightIndex, CalcWireWidth, PopCount, Pow, Min, Max };

const detail::NameTable<MathFunction, 8>& mathFunctions()
{
    static const detail::NameTable<MathFunction, 8> table({{
        {u"toHex", MathFunction::ToHex},
        {u"calcLeftIndex", MathFunction::CalcLeftIndex},
        {u"calcRightIndex", MathFunction::CalcRightIndex},
        {u"calcWireWidth", MathFunction::CalcWireWidth},
        {u"popCount", MathFunction::PopCount},
        {u"pow", MathFunction::Pow},
        {u"min", MathFunction::Min},
        {u"max", MathFunction::Max},
    }});
    return table;
}

// Register helpers compute in 32 bits, as the generated code they feed does.
uint uint32Argument(const std::vector<ZvExprValue>& values, std::size_t i)
{
    // An absent argument reads as 0, so callers that need it must check the count first. Bits
    // above the low 32 are dropped without an error.
    return i < values.size() ? values[i].value().toUInt() : 0;
}

// The width is tested after the cut to 32 bits, so a multiple of 2^32 is refused as 0 too. A zero
// width would make calcLeftIndex wrap below zero.
uint segmentWidth(const std::vector<ZvExprValue>& values)
{
    const uint width = uint32Argument(values, 0);
    if (width == 0)
        throw ZvExprException(QStringLiteral("Illegal segment width '%1'. Expected width > 0.").arg(width));
    return width;
}

int wireWidth(const QString& range)
{
    // The greedy prefix makes the last range on the line win: "d[7:0][3:0]" captures 3 and 0.
    static const QRegularExpression lastRange(QStringLiteral(".*\\[([0-9]+):([0-9]+)\\]"));
    const QRegularExpressionMatch match = lastRange.match(range);
    // A name without a numeric range counts as a single wire.
    if (!match.hasMatch())
        return 1;
    // Unsigned: a difference of bounds near the 64-bit limit must not overflow.
    const qulonglong a = match.captured(1).toULongLong();
    const qulonglong b = match.captured(2).toULongLong();
    // Bounds may come in either order: [7:0] and [0:7] both give 8.
    return int(uint((a > b ? a - b : b - a) + 1));
}

// Folds from left to right. A single argument is returned unconverted, with its own type.
ZvExprValue fold(const QString& name, const std::vector<ZvExprValue>& arguments,
                 ZvExprValue (*pick)(const ZvExprValue&, const ZvExprValue&))
{
    if (arguments.empty())
        throw ZvExprException(QStringLiteral("Function \"%1\" requires at least 1 argument").arg(name));
    ZvExprValue result = arguments.front();
    for (std::size_t i = 1; i < arguments.size(); ++i)
        result = pick(result, arguments[i]);
    return result;
}

} // namespace

// Names match exactly, including case.
std::optional<ZvExprValue> ZvExprContextMath::lookupIdentifier(const ZvExprTypeMgr& types, const QString& identifier)
{
    if (identifier == QLatin1String("PI"))
        return ZvExprValue(types.floatType(), 3.141592653589793);
    if (identifier == QLatin1String("E"))
        return ZvExprValue(types.floatType(), 2.718281828459045);
    return std::nullopt;
}

std::optional<ZvExprValue> ZvExprContextMath::callFunction(const ZvExprTypeMgr& types, const QString& name,
                                                           const std::vector<ZvExprValue>& arguments)
{
    const ZvExprType* uint64 = types.uint64Type();
    if (const std::optional<FloatFunction> floatFunction = floatFunctions().find(name)) {
        // Without a minimum, the count must equal the list's size, so args[0] exists below.
        const auto args = convertFunctionArguments(name, arguments, {types.floatType()});
        return ZvExprValue(types.floatType(), (*floatFunction)(args[0].value().toDouble()));
    }
    const std::optional<MathFunction> found = mathFunctions().find(name);
    if (!found)
        return std::nullopt;

    switch (*found) {
    case MathFunction::ToHex: {
        const auto args = convertFunctionArguments(name, arguments, {uint64, uint64}, 1);
        // The width is optional; without it the digits are not padded.
        const int width = args.size() > 1 ? functionWidthArgument(name, args[1]) : 0;
        // Upper-case hex digits padded on the left with zeros to the width.
        const QString digits = QString::number(uint32Argument(args, 0), 16).toUpper();
        // Charged before the padded text is built; the 2 stands for "0x". The width counts digits
        // alone, so toHex(255, 4) gives 0x00FF, and longer numbers are not cut.
        chargeExprCharacters(2 + std::max<qint64>(width, digits.size()));
        return ZvExprValue(types.stringType(), QStringLiteral("0x") + digits.rightJustified(width, u'0'));
    }
    case MathFunction::CalcLeftIndex: {
        const auto args = convertFunctionArguments(name, arguments, {uint64, uint64}, 2);
        const uint width = segmentWidth(args);
        // Highest bit of the segment: width 8 and index 2 give 8 * 3 - 1 = 23.
        return ZvExprValue(uint64, int(width * (uint32Argument(args, 1) + 1) - 1));
    }
    case MathFunction::CalcRightIndex: {
        const auto args = convertFunctionArguments(name, arguments, {uint64, uint64}, 2);
        const uint width = segmentWidth(args);
        // Lowest bit of the same segment: width 8 and index 2 give 16.
        return ZvExprValue(uint64, int(width * uint32Argument(args, 1)));
    }
    case MathFunction::CalcWireWidth: {
        const auto args = convertFunctionArguments(name, arguments, {types.stringType()}, 1);
        return ZvExprValue(uint64, wireWidth(args[0].text()));
    }
    case MathFunction::PopCount: {
        const auto args = convertFunctionArguments(name, arguments, {uint64}, 1);
        // Counts within the low 32 bits, so the result is at most 32.
        return ZvExprValue(uint64, uint(std::popcount(uint32Argument(args, 0))));
    }
    case MathFunction::Pow: {
        const auto args = convertFunctionArguments(name, arguments, {types.floatType(), types.floatType()}, 2);
        return ZvExprValue(types.floatType(), std::pow(args[0].value().toDouble(), args[1].value().toDouble()));
    }
    case MathFunction::Min:
        // No conversion here: minValue picks a common kind for each pair.
        return fold(name, arguments, &minValue);
    case MathFunction::Max:
        return fold(name, arguments, &maxValue);
    }
    return std::nullopt;
}

} // namespace norda::config_toolkit::expressions
