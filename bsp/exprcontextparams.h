#pragma once

#include "expr/exprcontext.h"

#include <QHash>
#include <QString>

namespace norda::config_toolkit {

// Answers identifiers with a device's parameter values, as strings. Offers no
// functions. The hash is not owned and must outlive the context.
class ZvExprContextParams final : public expressions::IZvExprContext
{
public:
    explicit ZvExprContextParams(const QHash<QString, QString> *parameters);

    std::optional<expressions::ZvExprValue> lookupIdentifier(const expressions::ZvExprTypeMgr &types,
                                                             const QString &identifier) override;
    std::optional<expressions::ZvExprValue> callFunction(const expressions::ZvExprTypeMgr &types,
                                                         const QString &name,
                                                         const std::vector<expressions::ZvExprValue> &arguments) override;

private:
    const QHash<QString, QString> *m_parameters;
};

} // namespace norda::config_toolkit
