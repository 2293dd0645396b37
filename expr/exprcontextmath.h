#pragma once

#include "expr/exprcontext.h"

namespace norda::config_toolkit::expressions {

// The constants PI and E, floating-point functions and the integer helpers for
// register fields and bus segments.
class ZvExprContextMath final : public IZvExprContext
{
public:
    std::optional<ZvExprValue> lookupIdentifier(const ZvExprTypeMgr& types, const QString& identifier) override;
    std::optional<ZvExprValue> callFunction(const ZvExprTypeMgr& types, const QString& name,
                                            const std::vector<ZvExprValue>& arguments) override;
};

} // namespace norda::config_toolkit::expressions
