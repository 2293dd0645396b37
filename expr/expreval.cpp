#include "expr/expreval.h"

#include "expr/exprbudget.h"
#include "expr/exprtypemgr.h"

#include <QCoreApplication>

#include <optional>

namespace norda::config_toolkit::expressions {

const QString& placeholderPattern()
{
    static const QString pattern = QStringLiteral("`\\$\\{(?<expr>.*?)\\}`");
    return pattern;
}

const QRegularExpression& placeholderRegex()
{
    // Compiled up front: expansions match it from any thread, outside the cache's lock.
    static const QRegularExpression regex = [] {
        QRegularExpression compiled(placeholderPattern(), QRegularExpression::DotMatchesEverythingOption);
        compiled.optimize();
        return compiled;
    }();
    return regex;
}

bool isWholeExpression(const QString& text)
{
    return text.startsWith(QLatin1String("`${")) && text.endsWith(QLatin1String("}`"));
}

QString wholeExpressionBody(const QString& text)
{
    return text.mid(3, text.size() - 5);
}

namespace {

ZvExprValue evaluateWholeOrText(IZvExprContext& context, const QString& text)
{
    ZvExprCache& cache = expressionCacheInstance();
    if (isWholeExpression(text))
        return evaluateCachedExpression(cache, context, wholeExpressionBody(text));
    return ZvExprValue(cache.types().stringType(), text);
}

} // namespace

ZvExprValue convertValueToKind(const ZvExprValue& value, int kind)
{
    switch (ZvExprKind(kind)) {
    case ZvExprKind::BOOL: return value.toBool();
    case ZvExprKind::FLOAT: return value.toFloat();
    case ZvExprKind::INT64: return value.toInt64();
    case ZvExprKind::UINT64: return value.toUint64();
    case ZvExprKind::STRING: return value.toString();
    default: return value.manager().makeError(QStringLiteral("Unsupported expression result type %1").arg(kindText(kind)));
    }
}

ZvExprValue evaluateExpressionAs(IZvExprContext& context, const QString& text, int kind)
{
    if (kind == int(ZvExprKind::STRING)) {
        const ZvExprTypeMgr& types = expressionCacheInstance().types();
        const auto expanded = expandExpressionsInText(context, text);
        if (!expanded.hasValue())
            return types.makeError(expanded.status().message());
        return ZvExprValue(types.stringType(), expanded.value());
    }
    return convertValueToKind(evaluateWholeOrText(context, text), kind);
}

ZvResultOrError<bool> evaluateExpressionToBool(IZvExprContext& context, const QString& text)
{
    if (!isWholeExpression(text))
        return text == QLatin1String("true");
    const ZvExprValue value = evaluateWholeOrText(context, text).toBool();
    if (value.isError())
        return ZvResultOrError<bool>(failureStatus(value.text()));
    return value.value().toBool();
}

ZvResultOrError<int> evaluateExpressionToInteger(IZvExprContext& context, const QString& text)
{
    if (!isWholeExpression(text)) {
        bool ok = false;
        const int number = text.toInt(&ok, 10);
        if (!ok)
            return ZvResultOrError<int>(failureStatus(QStringLiteral("Invalid integer format '%1'.").arg(text)));
        return number;
    }
    const ZvExprValue value = evaluateWholeOrText(context, text).toInt64();
    if (value.isError())
        return ZvResultOrError<int>(failureStatus(value.text()));
    return value.value().toInt();
}

namespace {

struct PlaceholderSpan
{
    qsizetype start;
    qsizetype end;
    QStringView body;
};

// The first placeholder at or after from, as placeholderRegex() matches it:
// the shortest body up to the first closing brace and backtick. The regular
// expression engine is the cost of an expansion, and the pattern needs none
// of it. Text that is not valid UTF-16 holds no match for the engine, so none
// is found here either.
std::optional<PlaceholderSpan> findPlaceholder(QStringView text, qsizetype from)
{
    // By the first character, which is the quick search, then the rest.
    const auto find = [text](QStringView needle, qsizetype at) {
        for (at = text.indexOf(needle.front(), at); at >= 0; at = text.indexOf(needle.front(), at + 1)) {
            if (text.sliced(at).startsWith(needle))
                return at;
        }
        return qsizetype(-1);
    };
    const qsizetype start = find(u"`${", from);
    if (start < 0)
        return std::nullopt;
    const qsizetype close = find(u"}`", start + 3);
    if (close < 0)
        return std::nullopt;
    return PlaceholderSpan{start, close + 2, text.sliced(start + 3, close - start - 3)};
}

} // namespace

ZvResultOrError<QString> expandExpressionsInText(IZvExprContext& context, const QString& text)
{
    if (text.isEmpty())
        return text;
    std::optional<PlaceholderSpan> placeholder = findPlaceholder(text, 0);
    if (!placeholder || !QStringView(text).isValidUtf16())
        return text;

    // One budget for every placeholder of the text, unless the text is part
    // of a larger evaluation.
    ZvExprBudgetScope budgetScope;
    ZvExprCache& cache = expressionCacheInstance();
    QString out;
    out.reserve(text.size());
    qsizetype position = 0;
    for (; placeholder; placeholder = findPlaceholder(text, position)) {
        out += QStringView(text).sliced(position, placeholder->start - position);
        ZvExprValue value = evaluateCachedExpression(cache, context, placeholder->body);
        if (value.kind() != ZvExprKind::STRING)
            value = value.toString(); // a string converts to itself
        if (value.isError())
            return ZvResultOrError<QString>(failureStatus(value.text()));
        // The copy into the text is charged too: a parameter's value costs
        // nothing to name, and may be named in every placeholder.
        if (!budgetScope.budget().spendCharacters(value.text().size()))
            return ZvResultOrError<QString>(failureStatus(budgetScope.budget().refusal()));
        out += value.text();
        position = placeholder->end;
    }
    out += QStringView(text).sliced(position);
    return out;
}

ZvStatus appendExpandedText(IZvExprContext& context, const QString& text, QString& output)
{
    const auto expanded = expandExpressionsInText(context, text);
    if (expanded.hasValue())
        output += expanded.value();
    return expanded.status();
}

const QString& parameterEvaluationFailedText()
{
    static const QString text = QCoreApplication::translate("ZvExprEval", "Parameter evaluation failed. ");
    return text;
}

} // namespace norda::config_toolkit::expressions
