/*
 * Evaluates an expression text through a tree that is parsed at its first use and kept under that
 * text. Parser, evaluation and budget failures all end as error values made by the cache's type
 * manager. The mutex is held from the lookup to the end of the evaluation.
 */
#include "expr/exprcache.h"

#include "expr/exprbudget.h"
#include "expr/exprparse.h"
#include "expr/exprparser.hh"

namespace norda::config_toolkit::expressions {

ZvExprCache::ZvExprCache()
{
    m_trees.max_load_factor(1.0F);
    m_trees.rehash(8);
}

std::size_t ZvExprCache::size() const
{
    // Waits for a running evaluation to finish, so a context callback must not call this on the
    // evaluating thread.
    const std::lock_guard lock(m_mutex);
    return m_trees.size();
}

namespace {

QString syntaxErrorText(const QString& parserMessage, QStringView text)
{
    // Unexpected extended identifiers mostly come from template mistakes.
    if (parserMessage.contains(QLatin1String("EXT_IDENT"))) {
        return parserMessage
            + QStringLiteral(". Possible causes: mismatched brackets/quotes/parenthesis, unsupported use of "
                             "'$idx', use of '<' or '>' instead of '&lt;' or '&gt;', etc. Expression: '%1'")
                  .arg(text);
    }
    // Only the literal goes through arg(), so a percent sequence in the parser's message stays as
    // it is.
    return parserMessage + QStringLiteral(". Expression: '%1'").arg(text);
}

} // namespace

ZvExprValue evaluateCachedExpression(ZvExprCache& cache, IZvExprContext& context, QStringView text)
{
    const ZvExprBudgetScope budgetScope;
    const std::lock_guard lock(cache.m_mutex);
    const ZvExprTypeMgr& types = cache.m_types;

    auto entry = cache.m_trees.find(text);
    if (entry == cache.m_trees.end()) {
        try {
            // The tree is stored only once parsing succeeds; a text that fails is parsed again at
            // its next use.
            entry = cache.m_trees.emplace(text.toString(), parseExpressionText(text, types)).first;
        } catch (const parser::ZvExprParser::syntax_error& error) {
            return types.makeError(syntaxErrorText(QString::fromUtf8(error.what()), text));
        } catch (const std::exception& error) {
            return types.makeError(QStringLiteral("%1 Expression: %2").arg(QString::fromUtf8(error.what()), text));
        }
    }
    ZvExprValue value = [&] {
        try {
            // The entry stays valid without a copy, since the mutex is held and entries are never
            // removed.
            return entry->second->evaluate(context, types);
        } catch (const std::exception& error) {
            return types.makeError(QString::fromUtf8(error.what()));
        }
    }();
    // A refused evaluation fails, also where its expression took the refusal
    // for an error to replace with a default.
    if (budgetScope.budget().refused())
        return types.makeError(budgetScope.budget().refusal());
    return value;
}

ZvExprCache& expressionCacheInstance()
{
    static ZvExprCache instance;
    return instance;
}

} // namespace norda::config_toolkit::expressions
