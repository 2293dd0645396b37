#pragma once

#include "expr/exprvalue.h"

#include <QString>

#include <optional>
#include <vector>

namespace norda::config_toolkit::expressions {

class ZvExprTypeMgr;

// Resolves an expression's identifiers and function calls. An empty answer
// means the name is not this context's own.
//
// Contexts are called while the parsed-expression cache holds its mutex, which
// is not recursive: an implementation must never evaluate an expression through
// the cache (evaluateCachedExpression or the entry points of expreval.h) from
// inside these callbacks, or the calling thread deadlocks.
class IZvExprContext
{
public:
    IZvExprContext() = default;
    virtual ~IZvExprContext() = default;
    IZvExprContext(const IZvExprContext&) = delete;
    IZvExprContext& operator=(const IZvExprContext&) = delete;

    virtual std::optional<ZvExprValue> lookupIdentifier(const ZvExprTypeMgr& types, const QString& identifier) = 0;
    // The arguments are already evaluated and may be error values. May throw
    // ZvExprException for a bad call; a context chain answers it as an error value.
    virtual std::optional<ZvExprValue> callFunction(const ZvExprTypeMgr& types, const QString& name,
                                                    const std::vector<ZvExprValue>& arguments) = 0;
};

} // namespace norda::config_toolkit::expressions
