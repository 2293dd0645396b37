#pragma once

#include "expr/exprcontext.h"

#include <vector>

namespace norda::config_toolkit::expressions {

// Asks its contexts in order; the first answer wins. Adds the built-in
// lookupExpression, and answers every ZvExprException of a function call as an
// error value. The contexts are not owned and must outlive the chain.
class ZvExprContextChain final : public IZvExprContext
{
public:
    explicit ZvExprContextChain(std::vector<IZvExprContext*> contexts);

    std::optional<ZvExprValue> lookupIdentifier(const ZvExprTypeMgr& types, const QString& identifier) override;
    std::optional<ZvExprValue> callFunction(const ZvExprTypeMgr& types, const QString& name,
                                            const std::vector<ZvExprValue>& arguments) override;

private:
    std::optional<ZvExprValue> askContexts(const ZvExprTypeMgr& types, const QString& name,
                                           const std::vector<ZvExprValue>& arguments);
    ZvExprValue lookupExpression(const ZvExprTypeMgr& types, const QString& name,
                                 const std::vector<ZvExprValue>& arguments);

    std::vector<IZvExprContext*> m_contexts;
};

} // namespace norda::config_toolkit::expressions
