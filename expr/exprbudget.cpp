/*
 * Keeps running totals of the characters and names an evaluation makes and refuses the charge that
 * would pass a limit. The outermost scope on a thread owns the budget and publishes it through a
 * per-thread pointer; scopes opened inside it share that budget. The free charge functions find it
 * through the pointer, so built-ins need no budget passed in.
 */
#include "expr/exprbudget.h"

#include "expr/exprexception.h"

namespace norda::config_toolkit::expressions {

namespace {

// A plain pointer per thread: evaluations may run at exit, after the
// thread's objects with destructors are gone.
thread_local ZvExprBudget* currentBudget = nullptr;

} // namespace

ZvExprBudget::ZvExprBudget(QString sourceName)
    : m_sourceName(std::move(sourceName))
{
}

bool ZvExprBudget::spendCharacters(qint64 count)
{
    return spend(m_characters, count, maxCharacters, "produce at most %1 characters");
}

bool ZvExprBudget::spendNames(qint64 count)
{
    return spend(m_names, count, maxNames, "expand at most %1 names");
}

void ZvExprBudget::chargeCharacters(qint64 count)
{
    if (!spendCharacters(count))
        throw ZvExprException(m_refusal);
}

void ZvExprBudget::chargeNames(qint64 count)
{
    if (!spendNames(count))
        throw ZvExprException(m_refusal);
}

bool ZvExprBudget::spend(qint64& spent, qint64 count, qint64 limit, const char* limitText)
{
    if (refused())
        return false;
    // Comparing with what is left keeps a huge count from overflowing the sum. With 65000 of 65536
    // names spent, 536 more pass and 537 are refused, adding nothing to the total.
    if (count > limit - spent) {
        const QString rule = QStringLiteral("The expressions of one evaluation may %1.")
                                 .arg(QString::fromLatin1(limitText).arg(limit));
        m_refusal = m_sourceName.isEmpty() ? rule : QStringLiteral("%1: %2").arg(m_sourceName, rule);
        return false;
    }
    spent += count;
    return true;
}

ZvExprBudget* ZvExprBudget::current()
{
    return currentBudget;
}

ZvExprBudgetScope::ZvExprBudgetScope(QString sourceName)
{
    if (currentBudget) {
        // This scope's source name goes unused: refusals name the file of the outermost scope.
        m_budget = currentBudget;
        return;
    }
    m_own.emplace(std::move(sourceName));
    m_budget = &*m_own;
    currentBudget = m_budget;
}

ZvExprBudgetScope::~ZvExprBudgetScope()
{
    // A joined scope leaves the pointer alone, as the enclosing evaluation still charges through
    // it.
    if (m_own)
        currentBudget = nullptr;
}

void chargeExprCharacters(qint64 count)
{
    if (ZvExprBudget* budget = ZvExprBudget::current())
        budget->chargeCharacters(count);
    else
        ZvExprBudget().chargeCharacters(count);
}

void chargeExprNames(qint64 count)
{
    if (ZvExprBudget* budget = ZvExprBudget::current())
        budget->chargeNames(count);
    else
        ZvExprBudget().chargeNames(count);
}

} // namespace norda::config_toolkit::expressions
