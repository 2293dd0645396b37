#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace norda::config_toolkit::expressions {

// What one evaluation of expressions may produce over all its built-ins,
// operators and placeholders: the characters of the texts they make, and
// the names (list items, wires) they write out. Each built-in keeps its own
// cap per call (a width, a range); the budget bounds their sum, so that a
// few bytes of expression calling them many times, or multiplying one
// capped text by another, cannot ask for gigabytes. A whole template shares
// one budget over all its texts.
//
// A charge past a limit refuses the evaluation: the refusal names the limit
// and the file evaluated, stays, and fails every later charge, so that an
// evaluation refused once fails however its expression handles the error.
class ZvExprBudget
{
public:
    // Far above what a board template's evaluation produces (tens of KB),
    // and at the cap a few milliseconds of copying and 4 MB of text.
    static constexpr qint64 maxCharacters = 2 * 1024 * 1024;
    // As many as the widest range one wire list expands, and a few
    // milliseconds of allocations.
    static constexpr qint64 maxNames = 64 * 1024;

    // `sourceName` names the file whose expressions are evaluated, empty when
    // there is none.
    explicit ZvExprBudget(QString sourceName = {});

    // Add to what the evaluation produced; false when that passes the limit
    // (the budget is then refused) or the budget was refused before. Callers
    // charge what they are about to make, before they make it.
    bool spendCharacters(qint64 count);
    bool spendNames(qint64 count);
    // The same, throwing ZvExprException with the refusal in place of false.
    void chargeCharacters(qint64 count);
    void chargeNames(qint64 count);

    bool refused() const { return !m_refusal.isEmpty(); }
    // Why the evaluation was refused, empty while it was not.
    const QString& refusal() const { return m_refusal; }

    // The budget of the evaluation running on this thread, or null.
    static ZvExprBudget* current();

private:
    bool spend(qint64& spent, qint64 count, qint64 limit, const char* limitText);

    QString m_sourceName;
    qint64 m_characters = 0;
    qint64 m_names = 0;
    QString m_refusal;
};

// Makes the budget of an evaluation current on this thread for its lifetime.
// Inside an evaluation that has a budget already, it joins that one, so that
// the texts of one template and the placeholders of one text share it.
// Evaluations are serialised by the parsed-expression cache; the budget is
// per thread so that a context on another thread never charges it.
class ZvExprBudgetScope
{
public:
    explicit ZvExprBudgetScope(QString sourceName = {});
    ~ZvExprBudgetScope();
    ZvExprBudgetScope(const ZvExprBudgetScope&) = delete;
    ZvExprBudgetScope& operator=(const ZvExprBudgetScope&) = delete;

    ZvExprBudget& budget() { return *m_budget; }
    const ZvExprBudget& budget() const { return *m_budget; }

private:
    std::optional<ZvExprBudget> m_own;
    ZvExprBudget* m_budget = nullptr;
};

// Charge the current evaluation's budget. Outside any evaluation (a built-in
// called directly) the one call is held to the limits alone.
void chargeExprCharacters(qint64 count);
void chargeExprNames(qint64 count);

} // namespace norda::config_toolkit::expressions
