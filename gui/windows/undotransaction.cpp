/*
 * Gathers nested changes into one undo step through a single file-wide pointer to the open
 * transaction. The first transaction constructed with a stack present takes the pointer; later
 * ones leave it alone and merge their description and id into it when they finish. The open one
 * commits the combined result to the stack.
 */
#include "gui/windows/undotransaction.h"

#include "gui/windows/undostack.h"

#include <cstdlib>
#include <utility>

namespace norda::config_toolkit {

namespace {

// Main thread only, as the undo stack itself.
ZvUndoTransaction *openUndoTransaction = nullptr;

constexpr int weakestTransactionId = -9010;
constexpr int ignoredChangeId = -1;
constexpr int describingChangeId = -520;

} // namespace

ZvUndoTransaction::ZvUndoTransaction(QString description, int changeId, bool open)
    : m_changeId(changeId)
    , m_description(std::move(description))
{
    if (ZvUndoStack::instance() && !openUndoTransaction && open)
        openUndoTransaction = this;
}

ZvUndoTransaction::~ZvUndoTransaction()
{
    // The pointer is cleared only after finishing, because finish() uses it to tell the open
    // transaction from an inner one.
    finish();
    if (openUndoTransaction == this)
        openUndoTransaction = nullptr;
}

bool ZvUndoTransaction::isOpen()
{
    return openUndoTransaction != nullptr;
}

ZvUndoTransaction *ZvUndoTransaction::openTransaction()
{
    return openUndoTransaction;
}

void ZvUndoTransaction::abandonOpen()
{
    openUndoTransaction = nullptr;
}

void ZvUndoTransaction::mergeInto(const QString &description, int changeId)
{
    if (openUndoTransaction != this || changeId == ignoredChangeId)
        return;
    // The id nearer zero wins: -20 outranks -520, and its description comes along.
    const bool moreSignificant = std::abs(changeId) < std::abs(m_changeId);
    if (moreSignificant || m_description.isEmpty() || changeId == describingChangeId)
        m_description = description;
    // The weakest id gives way to any id that gets this far, even one of larger magnitude.
    if (moreSignificant || m_changeId == weakestTransactionId)
        m_changeId = changeId;
}

void ZvUndoTransaction::finish()
{
    if (openUndoTransaction == this) {
        // Still marked open while recording; only the stack's slots look.
        if (ZvUndoStack *stack = ZvUndoStack::instance())
            stack->commitChange(m_description, m_changeId);
    } else if (openUndoTransaction) {
        openUndoTransaction->mergeInto(m_description, m_changeId);
    }
}

} // namespace norda::config_toolkit
