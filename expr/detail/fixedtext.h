#pragma once

#include <QString>

namespace norda::config_toolkit::expressions::detail {

// A fixed-point number text without trailing fraction zeros and without a
// trailing point ("2.500" -> "2.5", "3.000" -> "3"); texts without a point
// stay as they are.
inline QString withoutTrailingFractionZeros(QString text)
{
    if (!text.contains(QLatin1Char('.')))
        return text;
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

} // namespace norda::config_toolkit::expressions::detail
