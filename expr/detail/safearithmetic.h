#pragma once

#include <QtGlobal>

#include <cmath>
#include <limits>

// Integer arithmetic of the expression language without undefined behaviour:
// overflow wraps in two's complement and out-of-range float conversions give
// the value the x86-64 conversion instructions give (the "integer
// indefinite" 0x8000000000000000).
namespace norda::config_toolkit::expressions::detail {

inline constexpr quint64 indefiniteInteger = quint64(1) << 63;

inline qint64 truncateToInt64(double value)
{
    if (std::isnan(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

// Values from 2^63 up convert as unsigned; negative values wrap modulo 2^64.
inline quint64 truncateToUint64(double value)
{
    if (std::isnan(value) || value >= 18446744073709551616.0 || value < -9223372036854775808.0)
        return indefiniteInteger;
    if (value >= 9223372036854775808.0)
        return static_cast<quint64>(value);
    return static_cast<quint64>(static_cast<qint64>(value));
}

inline qint64 wrappingAdd(qint64 a, qint64 b) { return qint64(quint64(a) + quint64(b)); }
inline qint64 wrappingSubtract(qint64 a, qint64 b) { return qint64(quint64(a) - quint64(b)); }
inline qint64 wrappingMultiply(qint64 a, qint64 b) { return qint64(quint64(a) * quint64(b)); }
inline qint64 wrappingNegate(qint64 a) { return qint64(quint64(0) - quint64(a)); }

// b must not be zero. The most negative value divided by -1 wraps to itself
// with remainder 0.
inline qint64 truncatingDivide(qint64 a, qint64 b)
{
    return b == -1 ? wrappingNegate(a) : a / b;
}
inline qint64 truncatingRemainder(qint64 a, qint64 b)
{
    return b == -1 ? 0 : a % b;
}

} // namespace norda::config_toolkit::expressions::detail
