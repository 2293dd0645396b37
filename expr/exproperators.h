#pragma once

#include "expr/exprvalue.h"

#include <QString>

#include <initializer_list>
#include <span>
#include <vector>

namespace norda::config_toolkit::expressions {

class ZvExprType;

// Operators applied by the syntax tree to evaluated operands. Each throws
// ZvExprException for operands of the wrong type; results are typed with the
// left operand's type manager.

struct ZvQuotientRemainder
{
    double quotient;
    double remainder;
};
// a / b and fmod(a, b); a zero divisor gives infinities or NaN, never a trap.
ZvQuotientRemainder floatQuotientRemainder(double a, double b);

ZvExprValue addValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue subtractValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue multiplyValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue divideValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue remainderValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue bitAndValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue bitOrValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue bitXorValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue shiftLeftValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue shiftRightValues(const ZvExprValue& left, const ZvExprValue& right);

ZvExprValue equalValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue notEqualValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue lessValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue greaterValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue lessEqualValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue greaterEqualValues(const ZvExprValue& left, const ZvExprValue& right);

ZvExprValue stringEqualValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue stringNotEqualValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue stringLessValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue stringGreaterValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue stringLessEqualValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue stringGreaterEqualValues(const ZvExprValue& left, const ZvExprValue& right);

ZvExprValue logicalAndValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue logicalOrValues(const ZvExprValue& left, const ZvExprValue& right);
ZvExprValue concatenateValues(const ZvExprValue& left, const ZvExprValue& right);

// The text of a chain of concatenations, a . b . c ..., built in one place:
// each term is appended once, where concatenating a term at a time copies the
// growing left side for every term. The evaluation's budget is charged for
// each term before it is appended. Conversions and their messages are those
// of concatenateValues applied term by term.
class ZvExprConcatenation
{
public:
    explicit ZvExprConcatenation(ZvExprValue first);

    void append(const ZvExprValue& term);
    // The text so far as a string value; the first term itself before any append.
    ZvExprValue result() const;

private:
    ZvExprValue m_first;
    QString m_text;
    bool m_started = false;
};

ZvExprValue negateValue(const ZvExprValue& operand);
ZvExprValue complementValue(const ZvExprValue& operand);
ZvExprValue logicalNotValue(const ZvExprValue& operand);

// The folds behind the built-ins max and min: b when it is greater (less)
// than a, else a, as a new value of ZvExprValue::minMaxKind.
ZvExprValue maxValue(const ZvExprValue& a, const ZvExprValue& b);
ZvExprValue minValue(const ZvExprValue& a, const ZvExprValue& b);

// Checks the count of a built-in's arguments and converts each to its expected
// type; throws ZvExprException for a wrong count or a failed conversion. The
// forms without a minimum require every expected argument. The expected types
// are mostly written in place, as a list that needs no storage of its own.
std::vector<ZvExprValue> convertFunctionArguments(const QString& function,
                                                  const std::vector<ZvExprValue>& values,
                                                  std::span<const ZvExprType* const> expectedTypes,
                                                  std::size_t minimum);
std::vector<ZvExprValue> convertFunctionArguments(const QString& function,
                                                  const std::vector<ZvExprValue>& values,
                                                  std::initializer_list<const ZvExprType*> expectedTypes,
                                                  std::size_t minimum);
std::vector<ZvExprValue> convertFunctionArguments(const QString& function,
                                                  const std::vector<ZvExprValue>& values,
                                                  const std::vector<const ZvExprType*>& expectedTypes,
                                                  std::size_t minimum);
std::vector<ZvExprValue> convertFunctionArguments(const QString& function,
                                                  const std::vector<ZvExprValue>& values,
                                                  std::initializer_list<const ZvExprType*> expectedTypes);
std::vector<ZvExprValue> convertFunctionArguments(const QString& function,
                                                  const std::vector<ZvExprValue>& values,
                                                  const std::vector<const ZvExprType*>& expectedTypes);

// The widest field a built-in pads to, so that one call cannot ask for gigabytes.
inline constexpr qint64 maxFunctionWidth = 65536;

// A converted int64 or uint64 width argument of a built-in, checked in 64 bits
// before it is narrowed: above maxFunctionWidth throws ZvExprException, below
// zero reads as 0 (nothing to pad).
int functionWidthArgument(const QString& function, const ZvExprValue& width);

} // namespace norda::config_toolkit::expressions
