#pragma once

#include "expr/exprcontext.h"

namespace norda::config_toolkit::expressions {

// Text, list, wire and number-formatting functions. Knows no identifiers.
class ZvExprContextFormatting final : public IZvExprContext
{
public:
    std::optional<ZvExprValue> lookupIdentifier(const ZvExprTypeMgr& types, const QString& identifier) override;
    std::optional<ZvExprValue> callFunction(const ZvExprTypeMgr& types, const QString& name,
                                            const std::vector<ZvExprValue>& arguments) override;
};

} // namespace norda::config_toolkit::expressions
