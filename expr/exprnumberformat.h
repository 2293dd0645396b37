#pragma once

#include "expr/exprvalue.h"

#include <QString>

#include <vector>

namespace norda::config_toolkit::expressions {

class ZvExprTypeMgr;

// formatSiMultiple(value [, multiple]): the quantity with the SI prefix that
// keeps its figure at or above 1; an unsupported multiple answers an error value.
ZvExprValue formatSiMultiple(const ZvExprTypeMgr& types, const QString& name,
                             const std::vector<ZvExprValue>& arguments);

// formatFrequency(hz [, tolerancePercent [, digits [, toleranceDigits]]]).
ZvExprValue formatFrequency(const ZvExprTypeMgr& types, const QString& name,
                            const std::vector<ZvExprValue>& arguments);

} // namespace norda::config_toolkit::expressions
