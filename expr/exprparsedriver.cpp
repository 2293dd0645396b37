#include "expr/exprparsedriver.h"

#include "expr/exprtypemgr.h"

#include <optional>

namespace norda::config_toolkit::expressions {

namespace {

// Decimal digits without a leading zero (which would read as octal), few
// enough that they cannot overflow: most literals, whose value needs none of
// the string conversion's classifying.
std::optional<qulonglong> plainDecimalValue(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 18 || (digits.size() > 1 && digits.front() == u'0'))
        return std::nullopt;
    qulonglong value = 0;
    for (const QChar digit : digits) {
        if (digit < u'0' || digit > u'9')
            return std::nullopt;
        value = value * 10 + (digit.unicode() - u'0');
    }
    return value;
}

} // namespace

// The converted value is stored even when it is an error value, so an integer
// that does not fit reports its conversion error at each evaluation.
ZvExprAstNodePtr ZvExprParseDriver::integerLiteral(const QString& text) const
{
    const bool isUnsigned = text.endsWith(QLatin1Char('u'), Qt::CaseInsensitive);
    if (const auto value = plainDecimalValue(isUnsigned ? QStringView(text).chopped(1) : QStringView(text))) {
        // The same value and payload as the string conversion below gives.
        return std::make_unique<ZvExprAstLiteral>(isUnsigned ? ZvExprValue(types->uint64Type(), *value)
                                                             : ZvExprValue(types->int64Type(), qlonglong(*value)));
    }
    const ZvExprValue source(types->stringType(), text);
    return std::make_unique<ZvExprAstLiteral>(isUnsigned ? source.toUint64() : source.toInt64());
}

ZvExprAstNodePtr ZvExprParseDriver::floatLiteral(const QString& text) const
{
    return std::make_unique<ZvExprAstLiteral>(ZvExprValue(types->stringType(), text).toFloat());
}

ZvExprAstNodePtr ZvExprParseDriver::stringLiteral(const QString& text) const
{
    return std::make_unique<ZvExprAstLiteral>(ZvExprValue(types->stringType(), text));
}

ZvExprAstNodePtr ZvExprParseDriver::boolLiteral(bool value) const
{
    return std::make_unique<ZvExprAstLiteral>(ZvExprValue(types->boolType(), value));
}

} // namespace norda::config_toolkit::expressions
