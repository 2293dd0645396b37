/*
 * Looks up names used in template expressions among the parameters of one device. TemplateJson
 * creates one for each evaluation and chains it with the formatting and math contexts.
 */
#include "bsp/exprcontextparams.h"

#include "expr/exprtypemgr.h"

namespace norda::config_toolkit {

using namespace expressions;

ZvExprContextParams::ZvExprContextParams(const QHash<QString, QString> *parameters)
    : m_parameters(parameters)
{
}

std::optional<ZvExprValue> ZvExprContextParams::lookupIdentifier(const ZvExprTypeMgr &types,
                                                                 const QString &identifier)
{
    const auto found = m_parameters->constFind(identifier);
    // A parameter that exists with an empty value is still an answer; only an absent one gives
    // nullopt.
    if (found == m_parameters->constEnd())
        return std::nullopt;
    return ZvExprValue(types.stringType(), QVariant(*found));
}

std::optional<ZvExprValue> ZvExprContextParams::callFunction(const ZvExprTypeMgr &, const QString &,
                                                             const std::vector<ZvExprValue> &)
{
    return std::nullopt;
}

} // namespace norda::config_toolkit
