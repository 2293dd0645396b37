#pragma once

#include "expr/exprast.h"
#include "expr/exprtypemgr.h"
#include "expr/exprvalue.h"

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <functional>
#include <mutex>
#include <unordered_map>

namespace norda::config_toolkit::expressions {

class IZvExprContext;

// Parsed expressions by their exact text, with the type manager their
// literals use. Entries are only ever added. One mutex serialises lookups,
// parses and evaluations.
class ZvExprCache
{
public:
    ZvExprCache();
    ZvExprCache(const ZvExprCache&) = delete;
    ZvExprCache& operator=(const ZvExprCache&) = delete;

    const ZvExprTypeMgr& types() const { return m_types; }
    // The number of texts parsed and kept.
    std::size_t size() const;

private:
    friend ZvExprValue evaluateCachedExpression(ZvExprCache& cache, IZvExprContext& context, QStringView text);

    // Looked up by view, so that a placeholder's text is not copied to find its tree.
    struct TextHash
    {
        using is_transparent = void;
        std::size_t operator()(QStringView text) const { return qHash(text); }
    };

    std::unordered_map<QString, ZvExprAstNodePtr, TextHash, std::equal_to<>> m_trees;
    mutable std::mutex m_mutex;
    ZvExprTypeMgr m_types;
};

// Parses the text once, keeps its tree and evaluates it in the context. Never
// throws: every parse and evaluation failure comes back as an error value.
// The context is called with the cache's mutex held and must not come back
// here (see IZvExprContext).
ZvExprValue evaluateCachedExpression(ZvExprCache& cache, IZvExprContext& context, QStringView text);

// The process-wide cache behind the expression entry points, made on first use.
ZvExprCache& expressionCacheInstance();

} // namespace norda::config_toolkit::expressions
