/*
 * Presents several contexts as one by asking them in the order given until one answers. Function
 * calls pass through a handler that turns ZvExprException into an error value, while identifier
 * lookups let exceptions through. lookupExpression joins the two paths: it is called as a function
 * but resolves its text as an identifier over the whole chain.
 */
#include "expr/exprcontextchain.h"

#include "expr/exprexception.h"
#include "expr/exproperators.h"
#include "expr/exprtypemgr.h"

namespace norda::config_toolkit::expressions {

ZvExprContextChain::ZvExprContextChain(std::vector<IZvExprContext*> contexts)
    : m_contexts(std::move(contexts))
{
}

std::optional<ZvExprValue> ZvExprContextChain::lookupIdentifier(const ZvExprTypeMgr& types,
                                                                const QString& identifier)
{
    for (IZvExprContext* context : m_contexts) {
        if (auto value = context->lookupIdentifier(types, identifier))
            return value;
    }
    return std::nullopt;
}

std::optional<ZvExprValue> ZvExprContextChain::callFunction(const ZvExprTypeMgr& types, const QString& name,
                                                            const std::vector<ZvExprValue>& arguments)
{
    try {
        // Tested before the contexts are asked, so none of them can replace this built-in.
        if (name == QLatin1String("lookupExpression"))
            return lookupExpression(types, name, arguments);
        return askContexts(types, name, arguments);
    } catch (const ZvExprException& exception) {
        // Other exceptions, such as the std::out_of_range of createWireList, pass on to the
        // caller. A budget refusal also becomes a plain error value here, but the budget itself
        // stays refused.
        return types.makeError(QString::fromUtf8(exception.what()));
    }
}

std::optional<ZvExprValue> ZvExprContextChain::askContexts(const ZvExprTypeMgr& types, const QString& name,
                                                           const std::vector<ZvExprValue>& arguments)
{
    for (IZvExprContext* context : m_contexts) {
        // An error value counts as an answer too and ends the search.
        if (auto value = context->callFunction(types, name, arguments))
            return value;
    }
    return std::nullopt;
}

// Turns a text computed at run time into an identifier reference; the second
// argument, when given, stands in for anything that ends as an error value.
ZvExprValue ZvExprContextChain::lookupExpression(const ZvExprTypeMgr& types, const QString& name,
                                                 const std::vector<ZvExprValue>& arguments)
{
    const std::size_t count = arguments.size();
    if (count != 1 && count != 2)
        return types.makeError(
            QStringLiteral("%1: Expected 1 or 2 arguments but got %2").arg(name, QString::number(count)));
    // Skipped when a default is given, so that an error in the first argument reaches the fallback
    // below.
    if (count == 1)
        convertFunctionArguments(name, arguments, {types.stringType()});

    ZvExprValue result = arguments.front();
    if (!result.isError()) {
        const QString text = result.toString().text();
        // The text is looked up as a name and not parsed, so the cache and its mutex are not
        // entered again.
        std::optional<ZvExprValue> found = lookupIdentifier(types, text);
        result = found ? *found : types.makeError(QStringLiteral("%1: \"%2\" not found").arg(name, text));
    }
    // If no context knows "x", lookupExpression("x", 5) gives 5, while lookupExpression("x") gives
    // the "not found" error.
    if (count == 2 && result.isError())
        return arguments[1];
    return result;
}

} // namespace norda::config_toolkit::expressions
