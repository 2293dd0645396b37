#pragma once

#include "expr/exprcache.h"
#include "expr/exprkind.h"
#include "expr/exprvalue.h"
#include "foundation/resultorerror.h"
#include "foundation/status.h"

#include <QRegularExpression>
#include <QString>

namespace norda::config_toolkit::expressions {

class IZvExprContext;

// Placeholders in texts are a backtick, "${", the expression, "}" and a backtick.
const QString& placeholderPattern();
const QRegularExpression& placeholderRegex();
// A text that starts with a backtick and "${" and ends with "}" and a backtick.
bool isWholeExpression(const QString& text);
QString wholeExpressionBody(const QString& text);

// An evaluator with a cache, mutex and type manager of its own.
class ZvExprEval
{
public:
    ZvExprEval() = default;
    virtual ~ZvExprEval() = default;
    ZvExprEval(const ZvExprEval&) = delete;
    ZvExprEval& operator=(const ZvExprEval&) = delete;

private:
    ZvExprCache m_cache;
};

// The entry points below evaluate through the process-wide cache and may be
// called from any thread; evaluations are serialised. None of them throws.

// STRING expands the text's placeholders; other kinds evaluate a whole
// expression (or take the text as a string) and convert to the kind.
ZvExprValue evaluateExpressionAs(IZvExprContext& context, const QString& text, int kind);
ZvExprValue convertValueToKind(const ZvExprValue& value, int kind);
ZvResultOrError<bool> evaluateExpressionToBool(IZvExprContext& context, const QString& text);
ZvResultOrError<int> evaluateExpressionToInteger(IZvExprContext& context, const QString& text);
// Replaces every placeholder; the first failing one fails the whole text.
ZvResultOrError<QString> expandExpressionsInText(IZvExprContext& context, const QString& text);
// Appends the expanded text to output on success.
ZvStatus appendExpandedText(IZvExprContext& context, const QString& text, QString& output);
const QString& parameterEvaluationFailedText();

} // namespace norda::config_toolkit::expressions
