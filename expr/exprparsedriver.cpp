#include "expr/exprparsedriver.h"

#include "expr/exprtypemgr.h"

namespace norda::config_toolkit::expressions {

// The converted value is stored even when it is an error value, so an integer
// that does not fit reports its conversion error at each evaluation.
ZvExprAstNodePtr ZvExprParseDriver::integerLiteral(const QString& text) const
{
    const ZvExprValue source(types.stringType(), text);
    const bool isUnsigned = text.endsWith(QLatin1Char('u'), Qt::CaseInsensitive);
    return std::make_unique<ZvExprAstLiteral>(isUnsigned ? source.toUint64() : source.toInt64());
}

ZvExprAstNodePtr ZvExprParseDriver::floatLiteral(const QString& text) const
{
    return std::make_unique<ZvExprAstLiteral>(ZvExprValue(types.stringType(), text).toFloat());
}

ZvExprAstNodePtr ZvExprParseDriver::stringLiteral(const QString& text) const
{
    return std::make_unique<ZvExprAstLiteral>(ZvExprValue(types.stringType(), text));
}

ZvExprAstNodePtr ZvExprParseDriver::boolLiteral(bool value) const
{
    return std::make_unique<ZvExprAstLiteral>(ZvExprValue(types.boolType(), value));
}

} // namespace norda::config_toolkit::expressions
