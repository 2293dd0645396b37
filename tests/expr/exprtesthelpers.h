#pragma once

#include "expr/exprcache.h"
#include "expr/exprcontext.h"
#include "expr/exprcontextchain.h"
#include "expr/exprcontextformatting.h"
#include "expr/exprcontextmath.h"
#include "expr/exprtypemgr.h"

#include <QMap>
#include <QString>

#include <functional>
#include <ostream>

// Lets gtest print QStrings in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace norda::config_toolkit::expressions::exprtest {

// "type:text" of a value, the form every table compares.
inline QString describe(const ZvExprValue& value)
{
    return value.type()->name() + QLatin1Char(':') + value.text();
}

// Identifiers from a table of values made on demand with the asking manager;
// counts the functions it is asked for.
class TableContext : public IZvExprContext
{
public:
    using Maker = std::function<ZvExprValue(const ZvExprTypeMgr&)>;

    void define(const QString& name, Maker maker) { m_identifiers.insert(name, std::move(maker)); }
    void defineString(const QString& name, const QString& text)
    {
        define(name, [text](const ZvExprTypeMgr& types) { return ZvExprValue(types.stringType(), text); });
    }
    void defineInt(const QString& name, qlonglong number)
    {
        define(name, [number](const ZvExprTypeMgr& types) { return ZvExprValue(types.int64Type(), number); });
    }

    std::optional<ZvExprValue> lookupIdentifier(const ZvExprTypeMgr& types, const QString& identifier) override
    {
        const auto it = m_identifiers.constFind(identifier);
        if (it == m_identifiers.constEnd())
            return std::nullopt;
        return it.value()(types);
    }

    std::optional<ZvExprValue> callFunction(const ZvExprTypeMgr&, const QString& name,
                                            const std::vector<ZvExprValue>&) override
    {
        calledFunctions.append(name);
        return std::nullopt;
    }

    QStringList calledFunctions;

private:
    QMap<QString, Maker> m_identifiers;
};

// The chain the board-support templates use: parameters, formatting, math.
class TemplateChain
{
public:
    TemplateChain()
        : chain({&parameters, &formatting, &math})
    {
    }

    TableContext parameters;
    ZvExprContextFormatting formatting;
    ZvExprContextMath math;
    ZvExprContextChain chain;
};

// Evaluates texts in the template chain through a cache of its own.
class ExpressionFixture
{
public:
    QString evaluate(const QString& text) { return describe(evaluateCachedExpression(cache, contexts.chain, text)); }

    ZvExprCache cache;
    TemplateChain contexts;
};

} // namespace norda::config_toolkit::expressions::exprtest
