/*
 * Implements the expression operators, the pairwise min and max, and the argument checks shared by
 * built-in functions. A binary numeric operator asks the left operand for the kind it shares with
 * the right one, converts both to it, computes, and wraps the result in a type from the left
 * operand's manager. Text operators convert both sides to strings instead. Unsupported types, bad
 * shift counts and bad arguments are reported by throwing ZvExprException, so callers need a
 * handler above them.
 */
#include "expr/exproperators.h"

#include "expr/detail/safearithmetic.h"
#include "expr/exprbudget.h"
#include "expr/exprexception.h"
#include "expr/exprtypemgr.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace norda::config_toolkit::expressions {

namespace {

using namespace detail;

// The operand passed as like supplies just the type manager; its own value and type do not affect
// the result. The same holds for the three helpers below.
ZvExprValue makeFloat(const ZvExprValue& like, double value)
{
    return ZvExprValue(like.manager().floatType(), value);
}

ZvExprValue makeInt64(const ZvExprValue& like, qint64 value)
{
    return ZvExprValue(like.manager().int64Type(), qlonglong(value));
}

ZvExprValue makeUint64(const ZvExprValue& like, quint64 value)
{
    return ZvExprValue(like.manager().uint64Type(), qulonglong(value));
}

ZvExprValue makeBool(const ZvExprValue& like, bool value)
{
    return ZvExprValue(like.manager().boolType(), value);
}

// Being noreturn, it can end a switch case without a break or a return.
[[noreturn]] void throwUnsupported(const QString& op, const ZvExprValue& left, const ZvExprValue& right)
{
    throw ZvExprException(QStringLiteral("Operator %1 not supported for types %2 and %3")
                              .arg(op, left.type()->name(), right.type()->name()));
}

// One operator given per kind; the operands are combined in their arithmetic kind.
template<typename FloatOp, typename IntOp, typename UintOp>
ZvExprValue arithmetic(const QString& op, const ZvExprValue& left, const ZvExprValue& right,
                       FloatOp floatOp, IntOp intOp, UintOp uintOp)
{
    // Each operand converted in its own statement: the left one fails first,
    // whatever order a compiler gives to a call's arguments.
    switch (left.arithmeticKind(right)) {
    case ZvExprKind::FLOAT: {
        const double a = left.asFloat(op);
        return floatOp(a, right.asFloat(op));
    }
    // If either side needs the unsigned kind, both are computed unsigned, and results wrap modulo
    // 2^64.
    case ZvExprKind::UINT64: {
        const quint64 a = left.asUint64(op);
        return uintOp(a, right.asUint64(op));
    }
    // Whatever kind is neither FLOAT nor UINT64 is computed in signed 64 bits.
    default: {
        const qint64 a = left.asInt64(op);
        return intOp(a, right.asInt64(op));
    }
    }
}

// The one comparison routine: the predicate applied in the combined kind.
template<typename Predicate>
ZvExprValue compare(const QString& op, const ZvExprValue& left, const ZvExprValue& right, Predicate predicate)
{
    // The operands are compared in their combined kind, but the result is a bool in all three
    // branches. The predicate must therefore accept double, qint64 and quint64 pairs.
    return arithmetic(
        op, left, right,
        [&](double a, double b) { return makeBool(left, predicate(a, b)); },
        [&](qint64 a, qint64 b) { return makeBool(left, predicate(a, b)); },
        [&](quint64 a, quint64 b) { return makeBool(left, predicate(a, b)); });
}

// UTF-16 code-unit order, case-sensitive.
template<typename Predicate>
ZvExprValue compareStrings(const QString& op, const ZvExprValue& left, const ZvExprValue& right,
                           Predicate predicate)
{
    const QString a = left.asString(op);
    const QString b = right.asString(op);
    // The predicate sees the comparison's sign against 0, so std::less means "a sorts before b".
    // Digits compare as characters: "10" sorts before "9", because '1' comes before '9'.
    return makeBool(left, predicate(QString::compare(a, b, Qt::CaseSensitive), 0));
}

// Like arithmetic, but without a floating-point form: a FLOAT combined kind is refused even when
// one operand is an integer. The result takes the combined kind, not the left operand's type.
template<typename IntOp, typename UintOp>
ZvExprValue bitwise(const QString& op, const ZvExprValue& left, const ZvExprValue& right,
                    IntOp intOp, UintOp uintOp)
{
    switch (left.arithmeticKind(right)) {
    case ZvExprKind::FLOAT: throwUnsupported(op, left, right);
    case ZvExprKind::UINT64: {
        const quint64 a = left.asUint64(op);
        return makeUint64(left, uintOp(a, right.asUint64(op)));
    }
    default: {
        const qint64 a = left.asInt64(op);
        return makeInt64(left, intOp(a, right.asInt64(op)));
    }
    }
}

template<typename IntShift, typename UintShift>
ZvExprValue shift(const QString& op, const ZvExprValue& left, const ZvExprValue& right,
                  IntShift intShift, UintShift uintShift)
{
    // The count is converted and checked before the left operand is looked at, so a bad count is
    // reported ahead of an unsupported left type.
    const qint64 count = right.asInt64(op);
    // Shifting a 64-bit integer by 64 or more, or by a negative count, is undefined in C++, so the
    // callbacks rely on a count from 0 to 63.
    if (count < 0 || count > 63)
        throw ZvExprException(QStringLiteral("Cannot shift by %1 bits").arg(count));
    // The result keeps the left operand's own type.
    switch (left.arithmeticKind(left)) {
    // Pairing the left operand with itself gives its own arithmetic kind; the count's type has no
    // say in the result.
    case ZvExprKind::FLOAT: throwUnsupported(op, left, right);
    case ZvExprKind::UINT64: return ZvExprValue(left.type(), qulonglong(uintShift(left.asUint64(op), int(count))));
    default: return ZvExprValue(left.type(), qlonglong(intShift(left.asInt64(op), int(count))));
    }
}

// Returns the second value when pickSecond says so, otherwise the first. The callers pass strict
// comparisons, so a tie keeps the first. A NaN makes these comparisons false, so it also keeps the
// first: max(NaN, 1) is NaN, but max(1, NaN) is 1.
template<typename Pick>
ZvExprValue fold(const QString& name, const ZvExprValue& a, const ZvExprValue& b, Pick pickSecond)
{
    // The common kind comes from minMaxKind, not from arithmeticKind as in the operators, and the
    // fallback here is unsigned rather than signed.
    switch (a.minMaxKind(b)) {
    case ZvExprKind::FLOAT: {
        const double x = a.asFloat(name), y = b.asFloat(name);
        return makeFloat(a, pickSecond(x, y) ? y : x);
    }
    case ZvExprKind::INT64: {
        const qint64 x = a.asInt64(name), y = b.asInt64(name);
        return makeInt64(a, pickSecond(x, y) ? y : x);
    }
    default: {
        const quint64 x = a.asUint64(name), y = b.asUint64(name);
        return makeUint64(a, pickSecond(x, y) ? y : x);
    }
    }
}

} // namespace

// Defines division for doubles, zero divisors included, so that the integer operators can borrow
// the same results when they divide by zero.
ZvQuotientRemainder floatQuotientRemainder(double a, double b)
{
    // std::fmod gives the remainder the sign of the dividend: -7 and 3 leave -1.
    if (b != 0.0 || std::isnan(b))
        return {a / b, std::fmod(a, b)};
    const double infinity = std::numeric_limits<double>::infinity();
    // The quotient's sign follows the dividend alone, so 5 over -0.0 is positive infinity. The
    // remainder is positive infinity for either sign.
    if (a != 0.0)
        return {std::copysign(infinity, a), infinity};
    // Zero over zero has neither a quotient nor a remainder, so both are NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    return {nan, nan};
}

// Signed overflow is undefined in C++, so the signed branch must not use a plain +. The unsigned
// branch may, as it wraps by definition: 2^64 - 1 plus 1 gives 0.
ZvExprValue addValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return arithmetic(
        QStringLiteral("+"), left, right, [&](double a, double b) { return makeFloat(left, a + b); },
        [&](qint64 a, qint64 b) { return makeInt64(left, wrappingAdd(a, b)); },
        [&](quint64 a, quint64 b) { return makeUint64(left, a + b); });
}

// An unsigned difference below zero wraps: 3 - 5 gives 18446744073709551614.
ZvExprValue subtractValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return arithmetic(
        QStringLiteral("-"), left, right, [&](double a, double b) { return makeFloat(left, a - b); },
        [&](qint64 a, qint64 b) { return makeInt64(left, wrappingSubtract(a, b)); },
        [&](quint64 a, quint64 b) { return makeUint64(left, a - b); });
}

// The signed branch uses the wrapping helper for the same reason as in addValues. Floating-point
// products may overflow to infinity.
ZvExprValue multiplyValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return arithmetic(
        QStringLiteral("*"), left, right, [&](double a, double b) { return makeFloat(left, a * b); },
        [&](qint64 a, qint64 b) { return makeInt64(left, wrappingMultiply(a, b)); },
        [&](quint64 a, quint64 b) { return makeUint64(left, a * b); });
}

// The result's type depends on the divisor's value as well as on the operand types: 7 / 2 is the
// integer 3, while 7 / 0 is the float infinity.
ZvExprValue divideValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return arithmetic(
        QStringLiteral("/"), left, right,
        [&](double a, double b) { return makeFloat(left, floatQuotientRemainder(a, b).quotient); },
        [&](qint64 a, qint64 b) {
            // Testing for zero first avoids an integer division by zero, which is undefined in
            // C++. Plain / is undefined as well for the lowest qint64 divided by -1. With a zero
            // divisor, -7 gives negative infinity and 0 gives NaN.
            return b != 0 ? makeInt64(left, truncatingDivide(a, b))
                          : makeFloat(left, floatQuotientRemainder(double(a), 0.0).quotient);
        },
        [&](quint64 a, quint64 b) {
            return b != 0 ? makeUint64(left, a / b)
                          : makeFloat(left, floatQuotientRemainder(double(a), 0.0).quotient);
        });
}

// Follows divideValues, including the switch to a float for a zero divisor: 7 % 2 is the integer
// 1, 7 % 0 is infinity and 0 % 0 is NaN.
ZvExprValue remainderValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return arithmetic(
        QStringLiteral("%"), left, right,
        [&](double a, double b) { return makeFloat(left, floatQuotientRemainder(a, b).remainder); },
        [&](qint64 a, qint64 b) {
            return b != 0 ? makeInt64(left, truncatingRemainder(a, b))
                          : makeFloat(left, floatQuotientRemainder(double(a), 0.0).remainder);
        },
        [&](quint64 a, quint64 b) {
            // Unsigned operands need no helper, since no pair with a nonzero divisor can overflow.
            return b != 0 ? makeUint64(left, a % b)
                          : makeFloat(left, floatQuotientRemainder(double(a), 0.0).remainder);
        });
}

// The functors are given for qint64 and quint64 separately, so no operand is converted between
// signed and unsigned here. For example, 6 & 3 gives 2.
ZvExprValue bitAndValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return bitwise(QStringLiteral("&"), left, right, std::bit_and<qint64>(), std::bit_and<quint64>());
}

// With the same operands, 6 | 3 gives 7.
ZvExprValue bitOrValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return bitwise(QStringLiteral("|"), left, right, std::bit_or<qint64>(), std::bit_or<quint64>());
}

// With the same operands, 6 ^ 3 gives 5.
ZvExprValue bitXorValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return bitwise(QStringLiteral("^"), left, right, std::bit_xor<qint64>(), std::bit_xor<quint64>());
}

// Shifts of signed values are defined in C++20: << wraps, >> copies the sign.
ZvExprValue shiftLeftValues(const ZvExprValue& left, const ZvExprValue& right)
{
    // Bits pushed past the top are lost, so a signed 1 shifted by 63 becomes the lowest qint64.
    // The result has the left operand's type.
    return shift(
        QStringLiteral("<<"), left, right, [](qint64 a, int n) { return qint64(quint64(a) << n); },
        [](quint64 a, int n) { return a << n; });
}

ZvExprValue shiftRightValues(const ZvExprValue& left, const ZvExprValue& right)
{
    // The two callbacks differ in what fills the top: a signed -8 >> 1 is -4, while an unsigned
    // value is filled with zeros.
    return shift(
        QStringLiteral(">>"), left, right, [](qint64 a, int n) { return a >> n; },
        [](quint64 a, int n) { return a >> n; });
}

// A numeric comparison; stringEqualValues is the one that compares text. Floats are compared
// exactly, without a tolerance, so 0.1 + 0.2 does not equal 0.3.
ZvExprValue equalValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return compare(QStringLiteral("=="), left, right, [](auto a, auto b) { return a == b; });
}

// A NaN operand makes this true, even when NaN is compared with itself.
ZvExprValue notEqualValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return compare(QStringLiteral("!="), left, right, [](auto a, auto b) { return a != b; });
}

// With a NaN on either side the four ordering operators yield false, so "not less" does not imply
// "greater or equal".
ZvExprValue lessValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return compare(QStringLiteral("<"), left, right, [](auto a, auto b) { return a < b; });
}

ZvExprValue greaterValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return compare(QStringLiteral(">"), left, right, [](auto a, auto b) { return a > b; });
}

// Uses <= directly rather than negating >, which would turn a NaN comparison true.
ZvExprValue lessEqualValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return compare(QStringLiteral("<="), left, right, [](auto a, auto b) { return a <= b; });
}

ZvExprValue greaterEqualValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return compare(QStringLiteral(">="), left, right, [](auto a, auto b) { return a >= b; });
}

// Both operands are compared as text, so values that are equal as numbers can differ here if their
// texts differ.
ZvExprValue stringEqualValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return compareStrings(QStringLiteral("eq"), left, right, std::equal_to<int>());
}

ZvExprValue stringNotEqualValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return compareStrings(QStringLiteral("ne"), left, right, std::not_equal_to<int>());
}

// Ordering follows the text and not the numeric value, so numbers of different lengths may sort
// unexpectedly.
ZvExprValue stringLessValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return compareStrings(QStringLiteral("lt"), left, right, std::less<int>());
}

ZvExprValue stringGreaterValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return compareStrings(QStringLiteral("gt"), left, right, std::greater<int>());
}

ZvExprValue stringLessEqualValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return compareStrings(QStringLiteral("le"), left, right, std::less_equal<int>());
}

ZvExprValue stringGreaterEqualValues(const ZvExprValue& left, const ZvExprValue& right)
{
    return compareStrings(QStringLiteral("ge"), left, right, std::greater_equal<int>());
}

// Both operands are converted before they are combined. A right side that cannot become a bool
// therefore fails even when the left is false; there is no short cut here.
ZvExprValue logicalAndValues(const ZvExprValue& left, const ZvExprValue& right)
{
    const QString op = QStringLiteral("&&");
    const bool a = left.asBool(op);
    const bool b = right.asBool(op);
    return makeBool(left, a && b);
}

// As with &&, the right operand is converted even when the left is already true.
ZvExprValue logicalOrValues(const ZvExprValue& left, const ZvExprValue& right)
{
    const QString op = QStringLiteral("||");
    const bool a = left.asBool(op);
    const bool b = right.asBool(op);
    return makeBool(left, a || b);
}

// A chain of exactly two terms; longer chains can keep one ZvExprConcatenation and append to it,
// which avoids copying the growing text into a new value at each step.
ZvExprValue concatenateValues(const ZvExprValue& left, const ZvExprValue& right)
{
    ZvExprConcatenation concatenation(left);
    concatenation.append(right);
    return concatenation.result();
}

// The first term is stored unconverted, so that a chain to which nothing is appended can hand it
// back unchanged.
ZvExprConcatenation::ZvExprConcatenation(ZvExprValue first)
    : m_first(std::move(first))
{
}

void ZvExprConcatenation::append(const ZvExprValue& term)
{
    const QString op = QStringLiteral(".");
    // The left side converts first, as each operator of the chain converts it.
    qint64 copied = 0;
    // The first term's text is charged once, with the first append. For "ab", "cde" and "f" the
    // charges are 5 and then 1, which adds up to the final length of 6.
    if (!m_started) {
        m_text = m_first.asString(op);
        copied = m_text.size();
    }
    const QString text = term.asString(op);
    // Charged before the text grows, and after the term has converted.
    chargeExprCharacters(copied + text.size());
    // Set after the conversions and the charge: if one of them throws on the first append,
    // result() still returns the first term as it was.
    m_started = true;
    m_text += text;
}

// Without an append the first term keeps its own type, so a lone number stays a number; after one
// the result is a string.
ZvExprValue ZvExprConcatenation::result() const
{
    return m_started ? ZvExprValue(m_first.manager().stringType(), m_text) : m_first;
}

// Pairing the operand with itself gives the kind to compute in, as in the other unary operators on
// numbers.
ZvExprValue negateValue(const ZvExprValue& operand)
{
    const QString op = QStringLiteral("-");
    switch (operand.arithmeticKind(operand)) {
    case ZvExprKind::FLOAT: return makeFloat(operand, -operand.asFloat(op));
    // Unsigned values stay unsigned and wrap: negating 1 gives 18446744073709551615.
    case ZvExprKind::UINT64: return makeUint64(operand, quint64(0) - operand.asUint64(op));
    // The lowest qint64 has no positive counterpart, so a plain minus on it would be undefined.
    default: return makeInt64(operand, wrappingNegate(operand.asInt64(op)));
    }
}

ZvExprValue complementValue(const ZvExprValue& operand)
{
    const QString op = QStringLiteral("~");
    switch (operand.arithmeticKind(operand)) {
    case ZvExprKind::FLOAT:
        // Thrown here rather than through throwUnsupported, whose message names two operand types.
        throw ZvExprException(QStringLiteral("Operator %1 not supported for type %2").arg(op, operand.type()->name()));
    // The kind decides how the same bits read: the complement of an unsigned 0 is 2^64 - 1, that
    // of a signed 0 is -1.
    case ZvExprKind::UINT64: return makeUint64(operand, ~operand.asUint64(op));
    default: return makeInt64(operand, ~operand.asInt64(op));
    }
}

ZvExprValue logicalNotValue(const ZvExprValue& operand)
{
    return makeBool(operand, !operand.asBool(QStringLiteral("!")));
}

// The strict comparison keeps a on a tie, though the result is still built in the common kind and
// may not have a's type.
ZvExprValue maxValue(const ZvExprValue& a, const ZvExprValue& b)
{
    return fold(QStringLiteral("max"), a, b, [](auto x, auto y) { return y > x; });
}

ZvExprValue minValue(const ZvExprValue& a, const ZvExprValue& b)
{
    return fold(QStringLiteral("min"), a, b, [](auto x, auto y) { return y < x; });
}

// The overload that does the work; the others forward to it. The result holds as many values as
// were given, without defaults for omitted ones, so callers must check its size before reading an
// optional argument.
std::vector<ZvExprValue> convertFunctionArguments(const QString& function,
                                                  const std::vector<ZvExprValue>& values,
                                                  std::span<const ZvExprType* const> expectedTypes,
                                                  std::size_t minimum)
{
    const std::size_t given = values.size();
    if (given < minimum || given > expectedTypes.size()) {
        // With no optional arguments the message names one count; otherwise it gives a range such
        // as 1-2.
        if (minimum == expectedTypes.size()) {
            throw ZvExprException(QStringLiteral("Expected %1 arguments for %2 but got %3")
                                      .arg(QString::number(minimum), function, QString::number(given)));
        }
        throw ZvExprException(QStringLiteral("Expected %1-%2 arguments for %3 but got %4")
                                  .arg(QString::number(minimum), QString::number(expectedTypes.size()), function,
                                       QString::number(given)));
    }
    std::vector<ZvExprValue> converted;
    converted.reserve(given);
    for (std::size_t i = 0; i < given; ++i) {
        // Conversion reports failure as an error value, which is turned into an exception here.
        // Arguments convert in order, so the first bad one decides the message.
        ZvExprValue value = expectedTypes[i]->convert(values[i]);
        if (value.isError())
            throw ZvExprException(value.text());
        converted.push_back(std::move(value));
    }
    return converted;
}

std::vector<ZvExprValue> convertFunctionArguments(const QString& function,
                                                  const std::vector<ZvExprValue>& values,
                                                  std::initializer_list<const ZvExprType*> expectedTypes,
                                                  std::size_t minimum)
{
    // The span only views the list's array, which lives until the call returns, so it must not be
    // kept.
    return convertFunctionArguments(function, values, std::span(expectedTypes.begin(), expectedTypes.size()),
                                    minimum);
}

std::vector<ZvExprValue> convertFunctionArguments(const QString& function,
                                                  const std::vector<ZvExprValue>& values,
                                                  const std::vector<const ZvExprType*>& expectedTypes,
                                                  std::size_t minimum)
{
    return convertFunctionArguments(function, values, std::span(expectedTypes), minimum);
}

// Leaving out the minimum makes every listed argument required.
std::vector<ZvExprValue> convertFunctionArguments(const QString& function,
                                                  const std::vector<ZvExprValue>& values,
                                                  std::initializer_list<const ZvExprType*> expectedTypes)
{
    return convertFunctionArguments(function, values, expectedTypes, expectedTypes.size());
}

std::vector<ZvExprValue> convertFunctionArguments(const QString& function,
                                                  const std::vector<ZvExprValue>& values,
                                                  const std::vector<const ZvExprType*>& expectedTypes)
{
    return convertFunctionArguments(function, values, expectedTypes, expectedTypes.size());
}

int functionWidthArgument(const QString& function, const ZvExprValue& width)
{
    // An unsigned width is compared as unsigned: read as signed, a value of 2^63 or more would
    // turn negative and slip under the limit.
    const bool tooWide = width.kind() == ZvExprKind::UINT64 ? width.value().toULongLong() > quint64(maxFunctionWidth)
                                                : width.value().toLongLong() > maxFunctionWidth;
    if (tooWide) {
        throw ZvExprException(QStringLiteral("Illegal width '%1' for %2. Expected width <= %3.")
                                  .arg(width.text(), function, QString::number(maxFunctionWidth)));
    }
    // A negative width counts as 0, so -5 asks for no padding instead of failing.
    return int(std::max<qint64>(width.value().toLongLong(), 0));
}

} // namespace norda::config_toolkit::expressions
